// KivBackup: the backup program. With "-AUTO:file.lbk" (or a power option) it runs the
// settings file unattended and ends, without a display: this program holds no window
// code at all, so it works from cron, a systemd timer or an ssh session, and an
// unattended run pays nothing for the window library (it would triple the memory of a
// small run). Without such an option it hands its command line to the window program
// KivBackupWindow beside it (same process, same arguments). "-ASSOCIATE" registers the
// .lbk type for the user and ends, also without a window. Help, version and mistyped
// options are answered first, the same way in every program (automation/ProgramLauncher).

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
#include "automation/ProgramLauncher.h"
#include "automation/TerminalProgress.h"
#include "engine/run/BackupHistoryDatabase.h"
#include "platform/KivError.h"
#include "platform/SystemInfo.h"
#include "settings/BackupInfoListFile.h"
#include "settings/EnvironData.h"
#include "settings/Func.h"
#include "platform/CommandRunner.h"

namespace {

using namespace kiv;

// Reads the entries of a settings file; throws TKivError with the reader's message.
void ReadSettingsFile(const std::string& path, TBackupInfoList& entries) {
  TBackupInfoListFile file;
  file.FileName = path;
  file.BackupInfoList = &entries;
  file.Read();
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
    // One progress line when a person watches the terminal; none from cron or systemd.
    const std::unique_ptr<TTerminalProgress> progress = MakeTerminalProgress();
    runner.SetProgress(progress.get());
    const TRunResult result = runner.ExecuteBackup(switches);
    if (progress) progress->Finish();  // the line ends before the messages below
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
  try {
    TFileAssociation association(UserDataHome(systemInfo), TCommandRunner::Default());
    association.Register(AssociatedProgram(systemInfo), places.IsAppDataFolder);
  } catch (const TKivError& error) {
    std::cerr << "KivBackup: " << error.what() << "\n";
    return kExitCannotRun;
  }
  return kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const TProgramInfo program = KivBackupProgramInfo(KIV_VERSION);
  if (const std::optional<int> status = HandleLaunchArguments(program, arguments, std::cout, std::cerr)) {
    return *status;
  }
  const TCommandLineOptions options = ParseCommandLine(arguments);
  std::string notice;
  const TProgramPlaces places = ChooseProgramPlaces(options, &notice);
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

  // Interactive use, or a visible run ("BACKUP", "PREVIEW"): the window program.
  return StartWindowProgram(program, "KivBackupWindow", argc, argv, std::cerr);
}
