#pragma once
// Running another program and waiting for it: power actions, session log-off and the other
// system tools the suite drives. Programs are always started from an argument vector,
// never through a shell, so a file or session name can never be read as shell syntax.
// Tests swap in TRecordingCommandRunner so that nothing that affects the machine runs.

#include <string>
#include <vector>

namespace kiv {

class TCommandRunner {
 public:
  virtual ~TCommandRunner() = default;

  // The process-wide Linux implementation.
  static TCommandRunner& Default();

  // Starts Argv[0] (looked up on PATH when it holds no "/") with Argv[1..] as its
  // arguments, inheriting environment and standard streams, and waits until it ends.
  // Returns its exit status (0-255), 128 + the signal number when a signal ended it, or
  // kCommandNotStarted when it could not be started (empty Argv, missing program).
  virtual int Run(const std::vector<std::string>& argv) = 0;
};

// Result of Run when the program never started.
constexpr int kCommandNotStarted = -1;

// Replaces the running process by Argv[0] (a path) with Argv as its arguments and the
// same environment, open files and process id (execv). Returns only on failure, with the
// Windows-numbered error code.
int ReplaceProcess(const std::vector<std::string>& argv);

// posix_spawnp + waitpid.
class TLinuxCommandRunner : public TCommandRunner {
 public:
  TLinuxCommandRunner() = default;
  TLinuxCommandRunner(const TLinuxCommandRunner&) = delete;
  TLinuxCommandRunner& operator=(const TLinuxCommandRunner&) = delete;

  int Run(const std::vector<std::string>& argv) override;
};

// Records every command instead of running it and answers with a preset status, so that
// a test can check which commands a component would run.
class TRecordingCommandRunner : public TCommandRunner {
 public:
  explicit TRecordingCommandRunner(int result = 0) : FResult(result) {}

  int Run(const std::vector<std::string>& argv) override {
    FCommands.push_back(argv);
    return FResult;
  }

  // Status that later calls of Run return.
  void SetResult(int result) { FResult = result; }
  // Every command given to Run, oldest first.
  const std::vector<std::vector<std::string>>& Commands() const { return FCommands; }

 private:
  int FResult;
  std::vector<std::vector<std::string>> FCommands;
};

}  // namespace kiv
