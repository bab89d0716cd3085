// KivRestore: the window, or with -RESTORE / -SOURCE a restore from the command line that
// needs no display (a server, a desktop that does not start): that path never creates the
// window application.

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "automation/TerminalProgress.h"
#include "restore/MainWin.h"
#include "restore/job/RestoreCommandLine.h"

int main(int argc, char** argv) {
  using namespace kiv;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const TRestoreCommand command = ParseRestoreCommandLine(arguments);
  if (!command.IsCommandLine()) return RunKivRestoreWindow(argc, argv, command.IsACLCopy);

  std::unique_ptr<TTerminalProgress> progress = MakeTerminalProgress();
  TRestoreCommandServices services;
  services.ReadLine = []() -> std::optional<std::string> {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  };
  services.Notice = [&progress](const std::string& line) {
    if (progress) progress->Finish();  // the line ends before a message is printed
    std::cerr << line << "\n";
  };
  services.Progress = progress.get();
  return RunRestoreCommandLine(command, services);
}
