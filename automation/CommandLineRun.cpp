/*
 * Turns parsed options into the program's file places, the options of every run, the settings of a
 * windowed run, and the sequence of service calls for a run without a window. ExecuteCommandLine
 * resolves the settings file once and walks Actions() in order. It calls only the handed-in
 * services and folds each result into the worst exit status with std::max, so the exit constants
 * must keep their rising order. PowerActionOf maps the five power actions to their TPowerAction.
 */
#include "automation/CommandLineRun.h"

#include <algorithm>
#include <optional>

#include "platform/ErrorCode.h"
#include "platform/KivError.h"

namespace kiv {

namespace {

// Any other action gives nullopt; ExecuteCommandLine dereferences the result only in its five
// power cases.
std::optional<TPowerAction> PowerActionOf(TCommandLineAction action) {
  switch (action) {
    case caWinExit: return paPowerOff;
    case caWinStand: return paSuspend;
    case caWinHiber: return paHibernate;
    case caWinReboot: return paReboot;
    case caWinLogoff: return paLogOff;
    default: return std::nullopt;
  }
}

}  // namespace

TProgramPlaces ChooseProgramPlaces(const TCommandLineOptions& options, bool isAppDataWanted,
                                   TFileSystem& fileSystem, TSystemInfo& systemInfo,
                                   std::string* notice) {
  TProgramPlaces places;
  if (isAppDataWanted) {
    const std::string folder = systemInfo.AppDataFolder();
    // An empty folder is reported as path-not-found without asking the file system; the 0700 mode
    // gives only the owner access to the created folder.
    const int code = folder.empty() ? kErrorPathNotFound : fileSystem.CreateDirs(folder, 0700);
    if (code == 0) {
      places.IsAppDataFolder = true;
      places.AppDataFolder = folder;
      // When the folder cannot be made, places stay in normal mode with an empty work folder, and
      // only the notice records why.
      places.WorkDir = folder;
    } else if (notice != nullptr) {
      *notice = "KivBackup: アプリケーションデータフォルダを作成できません[" +
                std::to_string(code) + "] " + folder;
    }
  }
  // "WORKDIR" overrides the work folder in either mode, including the per-user folder set just
  // above.
  if (options.WorkDir) places.WorkDir = *options.WorkDir;
  return places;
}

bool IsAppDataWanted(const TCommandLineOptions& options, TSystemInfo& systemInfo,
                     TFileSystem& fileSystem) {
  return options.IsAppDataFolder || !fileSystem.IsWritable(systemInfo.ProgramFolder());
}

TProgramPlaces ChooseProgramPlaces(const TCommandLineOptions& options, std::string* notice) {
  return ChooseProgramPlaces(options, IsAppDataWanted(options), TFileSystem::Default(),
                             TSystemInfo::Default(), notice);
}

TRunOptions RunOptionsOf(const TCommandLineOptions& options, const TProgramPlaces& places) {
  TRunOptions runOptions;
  runOptions.IsDestDriveExistNoCheck = options.IsDestDriveExistNoCheck;
  runOptions.IsDestDuplicateNoCheck = options.IsDestDuplicateNoCheck;
  runOptions.IsMirroringOverrideHistory = options.IsMirroringOverrideHistory;
  runOptions.IsFolderAttributeCopy = options.IsFolderAttributeCopy;
  runOptions.IsFileCreationTimeCopy = options.IsFileCreationTimeCopy;
  runOptions.WorkDir = places.WorkDir;
  // An unset "FILELISTDB" and one without a value both pass an empty name.
  runOptions.FileListDBFileName = options.FileListDBFileName.value_or("");
  runOptions.IsAppDataFolder = places.IsAppDataFolder;
  return runOptions;
}

std::vector<std::string> NotCarriedOutOptions(const TCommandLineOptions& options) {
  std::vector<std::string> names;
  // The names come from the table rows, so they match the usage text.
  if (options.IsACLCopy) names.emplace_back(kCommandLineOptions[coACLCopy].Name);
  if (options.IsOfflineFileCheck) names.emplace_back(kCommandLineOptions[coOfflineFileCheck].Name);
  if (options.IsVolumeLockCheck) names.emplace_back(kCommandLineOptions[coVolumeLockCheck].Name);
  return names;
}

int ExecuteCommandLine(const TCommandLineOptions& options, const TCommandLineServices& services,
                       TFileSystem& fileSystem) {
  // Checked before anything else, so a command line that needs a window gets no notices and runs
  // nothing.
  if (!options.IsUnattended()) {
    services.Notice(
        "KivBackup: この版では画面を表示できません。-AUTO:設定ファイル.lbk で無人実行してください");
    return kExitNoWindow;
  }
  for (const std::string& name : NotCarriedOutOptions(options)) {
    services.Notice("KivBackup: オプション「" + name + "」はこの版ではまだ使用できないため無視します");
  }

  // No last-used file is passed, so without RunFileName or a plain settings-file argument the name
  // is empty and every run is skipped.
  const std::string settingsFile = options.RunSettingsFile(std::string(), fileSystem);
  int status = kExitSuccess;
  // Example: a run giving kExitFilesFailed (1) followed by a missing file (kExitCannotRun, 2) ends
  // with 2.
  const auto worst = [&status](int result) { status = std::max(status, result); };
  const auto runOrSkip = [&](const std::function<int(const std::string&)>& action) {
    if (settingsFile.empty()) {
      services.Notice("KivBackup: バックアップ設定ファイルが見つかりません: " +
                      options.RunFileName.value_or(std::string()));
      worst(kExitCannotRun);
    } else {
      worst(action(settingsFile));
    }
  };
  for (const TCommandLineAction action : options.Actions()) {
    switch (action) {
      case caResetFileListDB:
        runOrSkip(services.RebuildFileListDB);
        break;
      case caAuto:
        runOrSkip(services.Run);
        break;
      case caWinExit:
      case caWinStand:
      case caWinHiber:
      case caWinReboot:
      case caWinLogoff:
        runOrSkip(services.Run);
        // The wait and the power action follow even when runOrSkip skipped the run.
        services.Wait(kPowerActionWaitMilliseconds);
        try {
          services.PowerAction(*PowerActionOf(action));
        } catch (const TKivError& error) {
          services.Notice(error.what());
          // A refused power action counts as kExitFilesFailed, and the loop goes on to any later
          // actions.
          worst(kExitFilesFailed);
        }
        break;
      case caTaskTray:  // no window, no notification-area icon
      case caWinMin:
      case caBackup:
      case caPreview:
        break;
    }
  }
  return status;
}

}  // namespace kiv

namespace kiv {

TWindowRun WindowRunOf(const TCommandLineOptions& options, const std::string& lastUsedFileName,
                       TFileSystem& fileSystem) {
  TWindowRun run;
  run.IsRun = options.IsBackup || options.IsPreview;
  run.IsPreview = options.IsPreview;
  // The settings file is resolved only when a visible run is asked; otherwise it stays empty.
  if (run.IsRun) run.SettingsFile = options.RunSettingsFile(lastUsedFileName, fileSystem);
  run.Switches.IsPreview = options.IsPreview;
  run.Switches.IsSilent = false;
  run.Switches.IsMemorySaving = options.IsSilentMemorySavingBackup;
  // "NORESULT" turns the result view off; without it the view is on.
  run.Switches.IsResultView = !options.IsNoResult;
  run.IsSimpleResult = options.IsSimpleResult;
  run.IsWinMin = options.IsWinMin;
  run.IsTaskTray = options.IsTaskTray;
  return run;
}

}  // namespace kiv
