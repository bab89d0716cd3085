// KivRestoreWindow: the window half of KivRestore, started by it in its own place when no
// command-line restore was asked for.

#include <iostream>
#include <optional>

#include "automation/ProgramLauncher.h"
#include "restore/MainWin.h"
#include "restore/job/RestoreCommandLine.h"
#include "restore/job/RestoreOptions.h"

int main(int argc, char** argv) {
  using namespace kiv;
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (const std::optional<int> status = HandleLaunchArguments(KivRestoreProgramInfo(KIV_VERSION),
                                                               arguments, std::cout, std::cerr)) {
    return *status;
  }
  return RunKivRestoreWindow(argc, argv, ParseRestoreCommandLine(arguments).IsACLCopy);
}
