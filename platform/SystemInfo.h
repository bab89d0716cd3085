#pragma once
// Names and places of the running process and user: environment, user and computer
// names, the program's own folder and the XDG special folders.

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace kiv {

class TSystemInfo {
 public:
  virtual ~TSystemInfo() = default;
  static TSystemInfo& Default();

  // Value of an environment variable; empty when unset.
  virtual std::string EnvironmentValue(const std::string& name) = 0;
  // $USER, else the account name of the real user id; empty when neither is known.
  virtual std::string UserName() = 0;
  // The host name (gethostname); empty on failure.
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
  // The per-user folder for working files that must not be seen by others (plain copies
  // of encrypted archives): $XDG_CACHE_HOME (default ~/.cache) + "/Trellmoor/KivBackup",
  // else $XDG_RUNTIME_DIR + "/KivBackup"; empty when there is neither. Never the program
  // folder, which an installed program cannot write and every user can read. Not created
  // here. Built from EnvironmentValue and HomeFolder, so fakes get it for free.
  virtual std::string WorkFolder();
};

// The 32 special-folder names of "<WIN_...>" tokens in the order the indirect-folder
// dialog lists them (index = position in that list).
const std::array<std::string_view, 32>& SpecialFolderNames();

// The Linux implementation. The environment and the home folder can be injected so that a
// test decides where XDG folders lie without touching the process environment.
class TLinuxSystemInfo : public TSystemInfo {
 public:
  // Returns the value of a variable, empty when unset.
  using TEnvironmentLookup = std::function<std::string(const std::string&)>;

  // The real process environment; home from $HOME, else the password database.
  TLinuxSystemInfo();
  // Every environment read goes through Lookup; HomeFolder() is Home.
  TLinuxSystemInfo(TEnvironmentLookup lookup, std::string home);

  std::string EnvironmentValue(const std::string& name) override;
  std::string UserName() override;
  std::string ComputerName() override;
  std::string ProgramFolder() override;
  std::string HomeFolder() override;
  std::string SpecialFolder(const std::string& name) override;
  std::string AppDataFolder() override;
  long long FreePhysicalMemory() override;

  // $XDG_CONFIG_HOME when it is absolute, else ~/.config (empty without a home folder).
  std::string ConfigHome();
  // $XDG_DATA_HOME when it is absolute, else ~/.local/share (empty without a home folder).
  std::string DataHome();
  // A user directory from ConfigHome()/user-dirs.dirs (Key such as "XDG_DOCUMENTS_DIR");
  // ~/Fallback when the file or the key is missing or its value is unusable.
  std::string UserDirectory(const std::string& key, const std::string& fallback);

 private:
  TEnvironmentLookup FLookup;
  std::string FHome;
};

}  // namespace kiv
