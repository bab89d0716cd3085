// KivBackupWindow: the window half of KivBackup. The KivBackup program starts it in its
// own place (same process, same arguments) whenever a window is wanted, so the unattended
// path never loads the window library. It reads the same command line: where the files
// live, the settings files to open, "BACKUP" / "PREVIEW" (a visible run, then end) with
// its ending ("NORESULT", "SIMPLERESULT"), and "WINMIN" / "TASKTRAY".

#include <iostream>
#include <optional>

#include "automation/CommandLine.h"
#include "automation/CommandLineRun.h"
#include "automation/ProgramLauncher.h"
#include "ui/MainWin.h"

int main(int argc, char** argv) {
  using namespace kiv;
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (const std::optional<int> status = HandleLaunchArguments(KivBackupProgramInfo(KIV_VERSION),
                                                               arguments, std::cout, std::cerr)) {
    return *status;
  }
  const TCommandLineOptions options = ParseCommandLine(arguments);
  std::string notice;
  const TProgramPlaces places = ChooseProgramPlaces(options, &notice);
  if (!notice.empty()) std::cerr << notice << "\n";

  TMainFormStart start;
  start.IsAppDataFolder = places.IsAppDataFolder;
  start.SettingsFiles = options.SettingsFiles;
  start.IsRunAndEnd = options.IsBackup || options.IsPreview;
  start.RunFileName = options.RunSettingsFile(std::string());
  start.IsWindowMin = options.IsWinMin;
  const TWindowRun run = WindowRunOf(options, std::string());
  start.IsTaskTray = run.IsTaskTray;
  start.IsNoResult = !run.IsResultView();
  start.IsSimpleResult = run.IsSimpleResult;
  start.IsRunMemorySaving = run.Switches.IsMemorySaving;
  start.IsPreview = run.IsPreview;
  start.RunOptions = RunOptionsOf(options, places);
  return RunKivBackupWindow(argc, argv, start);
}
