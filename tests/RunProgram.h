#pragma once
// Runs a real program of the suite as a user's shell would, for the tests that check what
// a person sees: its exact environment (nothing inherited, so no display leaks in), no
// standard input, and what it printed.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace kiv::test {

struct TProgramExit {
  bool IsExited = false;  // false: a signal ended it (an abort, a core dump)
  int Status = -1;        // the exit status, or minus the signal
  std::string Out;
  std::string Err;
};

// Runs Arguments (the program's path first) with exactly Environment ("NAME=value") and
// standard input empty; standard output and error go through OutputBase + ".out" / ".err".
inline TProgramExit RunProgram(std::vector<std::string> arguments,
                               std::vector<std::string> environment,
                               const std::string& outputBase) {
  const std::string out = outputBase + ".out";
  const std::string err = outputBase + ".err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int nullFd = ::open("/dev/null", O_RDONLY);
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(nullFd, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    std::vector<char*> argv, envp;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    for (std::string& variable : environment) envp.push_back(variable.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  TProgramExit exit;
  exit.IsExited = WIFEXITED(status);
  exit.Status = exit.IsExited ? WEXITSTATUS(status) : -WTERMSIG(status);
  exit.Out = ReadBytes(out);
  exit.Err = ReadBytes(err);
  return exit;
}

}  // namespace kiv::test
