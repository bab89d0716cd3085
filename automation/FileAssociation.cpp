/*
 * Makes *.lbk files open in this program. It writes a shared-mime-info package and a desktop entry
 * under the data folder given to TFileAssociation, then runs update-mime-database and xdg-mime.
 * Register saves both files before any tool runs, so a failed write starts no tool. Unregister
 * deletes the same two paths and rebuilds the database, and IsRegistered only checks that both
 * files exist.
 */
#include "automation/FileAssociation.h"

#include "automation/FileAssociationTexts.h"
#include "platform/DesktopEntry.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"

namespace kiv {

std::string SettingsMimePackage() { return kMimePackageText; }

std::string SettingsDesktopEntry(const std::string& program, bool isAppDataFolder) {
  std::vector<std::string> words{program};
  // The flag follows the program among the Exec words, so a double-clicked file starts in the same
  // data mode.
  if (isAppDataFolder) words.emplace_back("-APPDATAFOLDER");
  // %f stays outside the quoting: it is the field code the desktop replaces.
  return std::string(kDesktopEntryTemplate) + "Exec=" + DesktopExecValue(words) + " %f\n";
}

std::string UserDataHome(TSystemInfo& systemInfo) {
  return systemInfo.SpecialFolder(std::string(SpecialFolderNames()[7]));
}

std::string AssociatedProgram(TSystemInfo& systemInfo) {
  return systemInfo.ProgramFolder() + "/KivBackup";
}

TFileAssociation::TFileAssociation(std::string dataHome, TCommandRunner& runner,
                                   TFileSystem& fileSystem)
    : FDataHome(std::move(dataHome)), FRunner(runner), FFileSystem(fileSystem) {}

std::string TFileAssociation::MimePackagePath() const {
  return FDataHome + "/mime/packages/kivbackup.xml";
}

std::string TFileAssociation::DesktopEntryPath() const {
  return FDataHome + "/applications/" + kDesktopEntryName;
}

void TFileAssociation::RunTool(const std::vector<std::string>& argv) {
  const int status = FRunner.Run(argv);
  // A tool that cannot be started gets its own message naming it, separate from one that ran and
  // failed with a status.
  if (status == kCommandNotStarted) {
    throw TKivError("関連付けに必要なプログラム " + argv[0] + " が見つかりません");
  }
  if (status != 0) {
    throw TKivError("関連付けに失敗しました: " + argv[0] + " [" + std::to_string(status) + "]");
  }
}

void TFileAssociation::Register(const std::string& program, bool isAppDataFolder) {
  if (FDataHome.empty()) throw TKivError("関連付けの保存先フォルダがわかりません");
  const auto save = [this](const std::string& path, const std::string& text) {
    // The folder is everything before the last "/", e.g. DataHome/mime/packages for the package.
    // Both paths are DataHome plus a subpath, so a "/" is always found.
    const std::string folder = path.substr(0, path.rfind('/'));
    // CreateDirs reports failure as a code; a non-zero code becomes TSystemError carrying it.
    const int code = FFileSystem.CreateDirs(folder, 0755);
    if (code != 0) {
      throw TSystemError("フォルダを作成できません: " + folder + " [" + std::to_string(code) + "]",
                         code);
    }
    SaveWholeFile(FFileSystem, path, text);
  };
  // The order matters: the database is rebuilt only after both files are saved, and xdg-mime
  // default runs only if that rebuild succeeded, since RunTool throws.
  save(MimePackagePath(), SettingsMimePackage());
  save(DesktopEntryPath(), SettingsDesktopEntry(program, isAppDataFolder));
  RunTool({"update-mime-database", FDataHome + "/mime"});
  RunTool({"xdg-mime", "default", kDesktopEntryName, kSettingsMimeType});
  // Menus find the entry without it; the refresh only speeds up "open with".
  FRunner.Run({"update-desktop-database", FDataHome + "/applications"});
}

}  // namespace kiv

namespace kiv {

void TFileAssociation::Unregister() {
  if (FDataHome.empty()) throw TKivError("関連付けの保存先フォルダがわかりません");
  for (const std::string& path : {DesktopEntryPath(), MimePackagePath()}) {
    const int code = FFileSystem.DeleteFile(path);
    // Either not-found code is accepted, so Unregister can be repeated after the files are gone.
    if (code != 0 && code != kErrorFileNotFound && code != kErrorPathNotFound) {
      throw TSystemError("ファイルを削除できません: " + path + " [" + std::to_string(code) + "]",
                         code);
    }
  }
  // The mime folder may never have been created; then no database rebuild is run.
  if (FFileSystem.IsDirectory(FDataHome + "/mime")) {
    RunTool({"update-mime-database", FDataHome + "/mime"});
  }
  // Its status is ignored, as in Register.
  FRunner.Run({"update-desktop-database", FDataHome + "/applications"});
}

bool TFileAssociation::IsRegistered() const {
  // Both files must exist; one alone counts as not registered.
  return FFileSystem.Exists(MimePackagePath()) && FFileSystem.Exists(DesktopEntryPath());
}

}  // namespace kiv
