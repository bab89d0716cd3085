/*
 * Starts other programs from argument vectors without a shell. Run spawns a child with
 * posix_spawnp, waits for it and turns its end into one int, while ReplaceProcess hands the
 * current process over to the program through execv. Default gives one runner, built on its first
 * call, shared by the whole process.
 */
#include "platform/CommandRunner.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cerrno>

#include "platform/ErrorCode.h"

extern char** environ;

namespace kiv {

// Unlike Run, this uses execv, which does not search PATH, so Argv[0] must be a path.
int ReplaceProcess(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) return WindowsErrorCode(ENOENT);
  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const std::string& argument : argv) {
    // The exec interfaces take char* but do not write through them, and the pointers stay valid
    // because Argv outlives the call.
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  arguments.push_back(nullptr);
  ::execv(arguments.front(), arguments.data());
  return WindowsErrorCode(errno);
}

TCommandRunner& TCommandRunner::Default() {
  static TLinuxCommandRunner runner;
  return runner;
}

int TLinuxCommandRunner::Run(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) return kCommandNotStarted;

  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const std::string& argument : argv) {
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  arguments.push_back(nullptr);

  // glibc reports a failed exec (missing program, no execute permission) as the result
  // of posix_spawnp itself, so no child is left to reap in that case.
  pid_t child = 0;
  if (::posix_spawnp(&child, arguments.front(), nullptr, nullptr, arguments.data(),
                     environ) != 0) {
    return kCommandNotStarted;
  }

  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(child, &status, 0);
    if (done == child) break;
    // A waitpid failure other than an interrupted call gives kCommandNotStarted, although the
    // child did start.
    if (done < 0 && errno != EINTR) return kCommandNotStarted;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // For example, a child ended by signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kCommandNotStarted;
}

}  // namespace kiv
