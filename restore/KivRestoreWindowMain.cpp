// KivRestoreWindow: the window half of KivRestore, started by it in its own place when no
// command-line restore was asked for.

#include "restore/MainWin.h"
#include "restore/job/RestoreCommandLine.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return kiv::RunKivRestoreWindow(argc, argv, kiv::ParseRestoreCommandLine(arguments).IsACLCopy);
}
