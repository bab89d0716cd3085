#pragma once
// "-ASSOCIATE": settings files (*.lbk) open in this program by double-click. The desktop
// learns a MIME type for *.lbk (a shared-mime-info package in the user's data folder),
// an application entry KivBackup.desktop that starts this program with the file (%f),
// and, through xdg-mime, that this entry is the default for the type. Everything goes to
// the user's own folders, so no privileges are needed and a second call only refreshes.
//
// The texts of the MIME package and the entry are the same that `cmake --install` puts
// under the prefix (desktop/ of the source tree), so both ways register one type.

#include <string>

#include "platform/CommandRunner.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"

namespace kiv {

inline constexpr const char* kSettingsMimeType = "application/x-kivbackup";
inline constexpr const char* kDesktopEntryName = "KivBackup.desktop";

// The shared-mime-info package that describes *.lbk.
std::string SettingsMimePackage();
// The application entry starting Program (absolute) with the file; in application-data
// mode "-APPDATAFOLDER" goes along, so a double-click keeps the files of that mode.
std::string SettingsDesktopEntry(const std::string& program, bool isAppDataFolder);

// The user's data folder ($XDG_DATA_HOME, default ~/.local/share), where both go.
std::string UserDataHome(TSystemInfo& systemInfo);
// The program a double-click starts: KivBackup beside the running program.
std::string AssociatedProgram(TSystemInfo& systemInfo);

class TFileAssociation {
 public:
  // DataHome: $XDG_DATA_HOME (default ~/.local/share), where the package and the entry go.
  TFileAssociation(std::string dataHome, TCommandRunner& runner,
                   TFileSystem& fileSystem = TFileSystem::Default());
  TFileAssociation(const TFileAssociation&) = delete;
  TFileAssociation& operator=(const TFileAssociation&) = delete;

  // Writes DataHome/mime/packages/kivbackup.xml and DataHome/applications/
  // KivBackup.desktop (folders created, each file replaced whole), rebuilds the user's
  // MIME database (update-mime-database) and makes the entry the default for the type
  // (xdg-mime default). The desktop-database refresh afterwards is best effort. Throws
  // TKivError with the message for the user when a file cannot be written or a tool is
  // missing or fails.
  void Register(const std::string& program, bool isAppDataFolder);
  // Removes the package and the entry (one already gone is no failure) and rebuilds the
  // user's MIME database, so *.lbk is no longer this program's type; the desktop-database
  // refresh is best effort. The default that xdg-mime recorded stays in mimeapps.list:
  // it names an entry that no longer exists, which desktops skip, and a later Register
  // makes it true again. Throws TKivError as Register does.
  void Unregister();
  // Both files Register writes are in place.
  bool IsRegistered() const;

  std::string MimePackagePath() const;
  std::string DesktopEntryPath() const;

 private:
  // Runs Argv; throws TKivError naming the tool when it cannot start or fails.
  void RunTool(const std::vector<std::string>& argv);

  std::string FDataHome;
  TCommandRunner& FRunner;
  TFileSystem& FFileSystem;
};

}  // namespace kiv
