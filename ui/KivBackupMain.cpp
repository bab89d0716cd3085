// KivBackup: the backup program. With "-AUTO:file.lbk" (or a power option) it runs the
// settings file unattended and ends, without a display: that path never constructs the
// window application, so it works from cron, a systemd timer or an ssh session. Without
// such an option it opens the main window (ui/MainWin). "-ASSOCIATE" registers the .lbk
// type for the user and ends, also without a window.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

#include "automation/CommandLine.h"
#include "automation/CommandLineRun.h"
#include "automation/ExecuteBackup.h"
#include "automation/FileAssociation.h"
#include "automation/PowerActions.h"
#include "engine/run/BackupHistoryDatabase.h"
#include "platform/KivError.h"
#include "platform/SystemInfo.h"
#include "settings/BackupInfoListFile.h"
#include "settings/EnvironData.h"
#include "settings/Func.h"
#include "ui/MainWin.h"

namespace {

using namespace kiv;

// An installed program (its folder not writable) keeps its files in the per-user
// application-data folder; a portable copy keeps them beside itself.
bool IsAppDataWanted(const TCommandLineOptions& options) {
  return options.IsAppDataFolder ||
         ::access(TSystemInfo::Default().ProgramFolder().c_str(), W_OK) != 0;
}

// Reads the entries of a settings file; throws TKivError with the reader's message.
void ReadSettingsFile(const std::string& path, TBackupInfoList& entries) {
  TBackupInfoListFile file;
  file.FileName = path;
  file.BackupInfoList = &entries;
  file.Read();
}

// What the command line asks of every run.
TRunOptions RunOptionsOf(const TCommandLineOptions& options, const TProgramPlaces& places) {
  TRunOptions runOptions;
  runOptions.IsDestDriveExistNoCheck = options.IsDestDriveExistNoCheck;
  runOptions.IsDestDuplicateNoCheck = options.IsDestDuplicateNoCheck;
  runOptions.IsMirroringOverrideHistory = options.IsMirroringOverrideHistory;
  runOptions.IsFolderAttributeCopy = options.IsFolderAttributeCopy;
  runOptions.IsFileCreationTimeCopy = options.IsFileCreationTimeCopy;
  runOptions.WorkDir = places.WorkDir;
  runOptions.FileListDBFileName = options.FileListDBFileName.value_or("");
  runOptions.IsAppDataFolder = places.IsAppDataFolder;
  return runOptions;
}

// "RESETFILELISTDB": the database records of every entry's destination are replaced by a
// fresh scan of it, without messages. The other records (destinations of other settings
// files) stay.
int RebuildFileListDB(const TCommandLineOptions& options, const TProgramPlaces& places,
                      const std::string& settingsFile) {
  TBackupInfoList entries;
  try {
    ReadSettingsFile(settingsFile, entries);
    TInDirectContext context;
    context.SettingsFileName = settingsFile;
    TBackupHistoryDatabase database;
    database.SetFileName(FileListDBFileName(RunOptionsOf(options, places), context));
    database.Load();
    database.SetIsSilent(true);
    for (int i = 0; i < entries.Count(); ++i) {
      const TBackupInfo& info = entries[i];
      // A destination with tokens is rebuilt where runs resolve it to.
      database.SetFolder(GetInDirectFolder(info.InputDestFolder, context));
      database.SetIsSubFolder(info.IsSubFolder);
      try {
        database.ResetBuilding();
      } catch (const TKivError& error) {
        std::cerr << error.what() << "\n";  // one unreadable destination spoils no other
      }
    }
    database.Save();
  } catch (const TKivError& error) {
    std::cerr << error.what() << "\n";
    return kExitCannotRun;
  }
  return kExitSuccess;
}

// One unattended silent run of the settings file.
int RunUnattended(const TCommandLineOptions& options, const TProgramPlaces& places,
                  const std::string& settingsFile) {
  TEnvironData environ;
  environ.IsAppDataFolder = places.IsAppDataFolder;
  if (options.IsEnv) environ.FileName = options.EnvFileName;
  environ.Read();

  TBackupInfoList entries;
  try {
    ReadSettingsFile(settingsFile, entries);
    TBackupRunner runner(entries, environ);
    runner.SetSettingsFileName(settingsFile);
    runner.SetOptions(RunOptionsOf(options, places));
    TRunSwitches switches;
    switches.IsSilent = true;
    switches.IsMemorySaving = options.IsSilentMemorySavingBackup;
    const TRunResult result = runner.ExecuteBackup(switches);
    for (const std::string& message : result.Messages) std::cerr << message << "\n";
    for (const std::string& line : result.ErrorFiles) std::cerr << "ERR\t" << line << "\n";
    std::cout << "コピーファイル数： " << result.CopyCount << "  エラーファイル数： "
              << result.ErrorCount << "  削除ファイル数： " << result.DeleteCount << "\n";
    return result.IsSuccess() ? kExitSuccess : kExitFilesFailed;
  } catch (const TKivError& error) {
    std::cerr << error.what() << "\n";
    return kExitCannotRun;
  }
}

// "-ASSOCIATE": .lbk files open in this program (in the mode it runs in) by double-click.
int Associate(const TProgramPlaces& places) {
  TSystemInfo& systemInfo = TSystemInfo::Default();
  // The user's data folder ($XDG_DATA_HOME): where desktop entries and MIME packages go.
  const std::string dataHome =
      systemInfo.SpecialFolder(std::string(SpecialFolderNames()[7]));
  try {
    TFileAssociation association(dataHome, TCommandRunner::Default());
    association.Register(systemInfo.ProgramFolder() + "/KivBackup", places.IsAppDataFolder);
  } catch (const TKivError& error) {
    std::cerr << "KivBackup: " << error.what() << "\n";
    return kExitCannotRun;
  }
  return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  const TCommandLineOptions options = ParseCommandLine(argc, argv);
  std::string notice;
  const TProgramPlaces places = ChooseProgramPlaces(
      options, IsAppDataWanted(options), TFileSystem::Default(), TSystemInfo::Default(), &notice);
  if (!notice.empty()) std::cerr << notice << "\n";
  TCommandLineServices services;
  services.RebuildFileListDB = [&](const std::string& file) {
    return RebuildFileListDB(options, places, file);
  };
  services.Run = [&](const std::string& file) { return RunUnattended(options, places, file); };
  services.Wait = [](int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  };
  services.PowerAction = [](TPowerAction action) { TPowerActions().Perform(action); };
  services.Notice = [](const std::string& line) { std::cerr << line << "\n"; };

  int status = kExitSuccess;
  if (options.IsAssociate) {
    status = Associate(places);
    if (!options.IsUnattended() && !options.IsBackup && !options.IsPreview) return status;
  }
  if (options.IsUnattended()) {
    return std::max(status, ExecuteCommandLine(options, services));
  }

  // Interactive use, or a visible run ("BACKUP", "PREVIEW"): the window.
  TMainFormStart start;
  start.IsAppDataFolder = places.IsAppDataFolder;
  start.SettingsFiles = options.SettingsFiles;
  start.IsRunAndEnd = options.IsBackup || options.IsPreview;
  start.RunFileName = options.RunFileName.value_or(std::string());
  start.IsWindowMin = options.IsWinMin;
  start.RunOptions = RunOptionsOf(options, places);
  return std::max(status, RunKivBackupWindow(argc, argv, start));
}
