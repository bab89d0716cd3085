#pragma once
// Names and places of the running process and user: environment, user and computer
// names, the program's own folder and the XDG special folders.

#include <string>

namespace kiv {

class TSystemInfo {
 public:
  virtual ~TSystemInfo() = default;
  static TSystemInfo& Default();

  // Value of an environment variable; empty when unset.
  virtual std::string EnvironmentValue(const std::string& name) = 0;
  virtual std::string UserName() = 0;
  virtual std::string ComputerName() = 0;
  // Folder of the running executable, without trailing separator.
  virtual std::string ProgramFolder() = 0;
  // $HOME.
  virtual std::string HomeFolder() = 0;
  // Path of a special folder by its "<WIN_...>" name (the Japanese names stay exactly as
  // the suite lists them); empty when Linux has no counterpart.
  virtual std::string SpecialFolder(const std::string& name) = 0;
  // $XDG_CONFIG_HOME (default ~/.config) + "/Trellmoor/KivBackup": the per-user
  // application-data folder of the suite.
  virtual std::string AppDataFolder() = 0;
  // Physical memory currently available (MemAvailable), in bytes; 0 when unknown.
  virtual long long FreePhysicalMemory() = 0;
};

}  // namespace kiv
