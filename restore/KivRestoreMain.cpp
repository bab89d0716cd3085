// KivRestore: with -RESTORE / -SOURCE a restore from the command line that needs no
// display (a server, a desktop that does not start) and loads no window library; without
// them it hands over to KivRestoreWindow beside it (same process, same arguments). Help,
// version and mistyped options are answered first, the same way in every program
// (automation/ProgramLauncher).

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "automation/CommandLineRun.h"
#include "automation/TerminalProgress.h"
#include "automation/ProgramLauncher.h"
#include "restore/job/RestoreCommandLine.h"
#include "restore/job/RestoreOptions.h"

int main(int argc, char** argv) {
  using namespace kiv;
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const TProgramInfo program = KivRestoreProgramInfo(KIV_VERSION);
  if (const std::optional<int> status = HandleLaunchArguments(program, arguments, std::cout, std::cerr)) {
    return *status;
  }
  const TRestoreCommand command = ParseRestoreCommandLine(arguments);
  if (const std::string problem = RestoreCommandProblem(command); !problem.empty()) {
    return UsageError(program, problem, std::cerr);
  }
  if (!command.IsCommandLine()) return StartWindowProgram(program, "KivRestoreWindow", argc, argv, std::cerr);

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
