// KivBackup: the backup program. With "-AUTO:file.lbk" (or a power option) it runs the
// settings file unattended and ends, without a display: that path never touches the
// window library, so it works from cron, a systemd timer or an ssh session.

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "automation/CommandLine.h"
#include "automation/ExecuteBackup.h"
#include "automation/ExitWin32.h"
#include "engine/BackupHistoryDatabase.h"
#include "platform/KivError.h"
#include "platform/SystemInfo.h"
#include "settings/BackupInfoListFile.h"
#include "settings/EnvironData.h"
#include "settings/Func.h"

namespace {

using namespace kiv;

// Exit statuses of an unattended run, for cron and systemd.
constexpr int kExitSuccess = 0;
constexpr int kExitFilesFailed = 1;     // the run recorded failed files or refused entries
constexpr int kExitCannotRun = 2;       // no settings file, or it cannot be read
constexpr int kExitNoWindow = 3;        // asked for a window this build cannot show

std::optional<TPowerAction> PowerActionOf(const TCommandLineOptions& options) {
  if (options.IsWinExit) return paPowerOff;
  if (options.IsWinStand) return paSuspend;
  if (options.IsWinHiber) return paHibernate;
  if (options.IsWinReboot) return paReboot;
  if (options.IsWinLogoff) return paLogOff;
  return std::nullopt;
}

// An installed program (its folder not writable) keeps its files in the per-user
// application-data folder; a portable copy keeps them beside itself.
bool IsAppDataMode(const TCommandLineOptions& options) {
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
TRunOptions RunOptionsOf(const TCommandLineOptions& options) {
  TRunOptions runOptions;
  runOptions.IsDestDriveExistNoCheck = options.IsDestDriveExistNoCheck;
  runOptions.IsDestDuplicateNoCheck = options.IsDestDuplicateNoCheck;
  runOptions.IsMirroringOverrideHistory = options.IsMirroringOverrideHistory;
  runOptions.IsFolderAttributeCopy = options.IsFolderAttributeCopy;
  runOptions.IsFileCreationTimeCopy = options.IsFileCreationTimeCopy;
  runOptions.WorkDir = options.WorkDir.value_or("");
  runOptions.FileListDBFileName = options.FileListDBFileName.value_or("");
  runOptions.IsAppDataFolder = IsAppDataMode(options);
  return runOptions;
}

// "RESETFILELISTDB": the database records of every entry's destination are replaced by a
// fresh scan of it, without messages. The other records (destinations of other settings
// files) stay.
int RebuildFileListDB(const TCommandLineOptions& options) {
  // Its value names the database; the settings file is the one the command line opens.
  const std::string settingsFile =
      options.RunSettingsFile(options.SettingsFiles.empty() ? "" : options.SettingsFiles.back());
  if (settingsFile.empty()) {
    std::cerr << "KivBackup: バックアップ設定ファイルが見つかりません\n";
    return kExitCannotRun;
  }
  TBackupInfoList entries;
  try {
    ReadSettingsFile(settingsFile, entries);
    TInDirectContext context;
    context.SettingsFileName = settingsFile;
    TBackupHistoryDatabase database;
    database.SetFileName(FileListDBFileName(RunOptionsOf(options), context));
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

int RunUnattended(const TCommandLineOptions& options) {
  TEnvironData environ;
  environ.IsAppDataFolder = IsAppDataMode(options);
  if (options.IsEnv) environ.FileName = options.EnvFileName;
  environ.Read();

  int status = kExitSuccess;
  const std::string settingsFile = options.RunSettingsFile("");
  if (settingsFile.empty()) {
    std::cerr << "KivBackup: バックアップ設定ファイルが見つかりません: "
              << options.RunFileName.value_or("") << "\n";
    status = kExitCannotRun;
  } else {
    TBackupInfoList entries;
    try {
      ReadSettingsFile(settingsFile, entries);
      TBackupRunner runner(entries, environ);
      runner.SetSettingsFileName(settingsFile);
      runner.SetOptions(RunOptionsOf(options));
      TRunSwitches switches;
      switches.IsSilent = true;
      switches.IsMemorySaving = options.IsSilentMemorySavingBackup;
      const TRunResult result = runner.ExecuteBackup(switches);
      for (const std::string& message : result.Messages) std::cerr << message << "\n";
      for (const std::string& line : result.ErrorFiles) std::cerr << "ERR\t" << line << "\n";
      std::cout << "コピーファイル数： " << result.CopyCount << "  エラーファイル数： "
                << result.ErrorCount << "  削除ファイル数： " << result.DeleteCount << "\n";
      if (!result.IsSuccess()) status = kExitFilesFailed;
    } catch (const TKivError& error) {
      std::cerr << error.what() << "\n";
      status = kExitCannotRun;
    }
  }

  // A power option acts even when the run could not start: the machine was meant to go
  // down after the scheduled backup, and leaving it up is the surprise.
  if (const auto action = PowerActionOf(options)) {
    if (*action != paSuspend) std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    try {
      TExitWin().Perform(*action);
    } catch (const TKivError& error) {
      std::cerr << error.what() << "\n";
      if (status == kExitSuccess) status = kExitFilesFailed;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const TCommandLineOptions options = ParseCommandLine(argc, argv);
  if (options.IsResetFileListDB) {
    return RebuildFileListDB(options);
  }
  if (options.IsUnattended()) {
    return RunUnattended(options);
  }
  std::cerr << "KivBackup: この版では画面を表示できません。-AUTO:設定ファイル.lbk で無人実行してください\n";
  return kExitNoWindow;
}
