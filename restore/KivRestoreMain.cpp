// KivRestore: with -RESTORE / -SOURCE a restore from the command line that needs no
// display (a server, a desktop that does not start) and loads no window library; without
// them it hands over to KivRestoreWindow beside it (same process, same arguments).

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "automation/CommandLineRun.h"
#include "automation/TerminalProgress.h"
#include "platform/CommandRunner.h"
#include "platform/SystemInfo.h"
#include "restore/job/RestoreCommandLine.h"

int main(int argc, char** argv) {
  using namespace kiv;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const TRestoreCommand command = ParseRestoreCommandLine(arguments);
  if (!command.IsCommandLine()) {
    const std::string window = TSystemInfo::Default().ProgramFolder() + "/KivRestoreWindow";
    std::vector<std::string> windowArguments(argv, argv + argc);
    windowArguments[0] = window;
    const int code = ReplaceProcess(windowArguments);
    std::cerr << "KivRestore: " << window << " を起動できません [" << code << "]\n";
    return kExitNoWindow;
  }

  std::unique_ptr<TTerminalProgress> progress = MakeTerminalProgress();
  TRestoreCommandServices services;
  services.ReadLine = []() -> std::optional<std::string> {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  };
  services.Notice = [&progress](const std::string& line) {
    if (progress) progress->Finish();  // the progress line ends before a message
    std::cerr << line << "\n";
  };
  services.Progress = progress.get();
  return RunRestoreCommandLine(command, services);
}
