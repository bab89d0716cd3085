#include "platform/KeepAwake.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <vector>

extern char** environ;

namespace kiv {

namespace {

// Helpers whose end the destructor did not wait for. A helper that cannot reach logind
// takes a moment to give up, and a run must not wait for that; it is reaped later instead.
// Its process id stays ours (a zombie) until then, so no other process is ever waited for.
std::mutex gPendingMutex;
std::vector<pid_t> gPending;
// Guards alive in this process. One lock covers every step of a run: a guard made while
// another is held (a folder inside a memory-saving run, a step inside a run) starts no
// helper of its own.
int gHeld = 0;

void ReapPending() {
  std::lock_guard<std::mutex> lock(gPendingMutex);
  std::erase_if(gPending, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace

TKeepAwake::TKeepAwake(const std::string& why, std::chrono::milliseconds delay) {
  ReapPending();
  {
    std::lock_guard<std::mutex> lock(gPendingMutex);
    FIsNested = gHeld++ > 0;
  }
  if (FIsNested) {
    return;
  }
  FStarter = std::thread([this, why, delay] {
    std::unique_lock<std::mutex> lock(FLock);
    if (FCancelled.wait_for(lock, delay, [this] { return FIsCancelled; })) return;
    Request(why);
  });
}

bool TKeepAwake::IsRequested() {
  std::lock_guard<std::mutex> lock(FLock);
  return FPid > 0 || FIsNested;
}

// The helper runs "cat" under the inhibitor: cat ends when its standard input (our pipe)
// is closed, by the destructor or by the end of this process, crash included, and the lock
// goes with it. The helper's own messages (no logind here) go to /dev/null. Called with
// FLock held.
void TKeepAwake::Request(const std::string& why) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  std::string whyArg = "--why=" + why;
  std::vector<std::string> args = {
      "systemd-inhibit", "--what=sleep:idle", "--who=KivBackup", whyArg, "--mode=block", "cat"};
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int result =
      ::posix_spawnp(&pid, "systemd-inhibit", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (result != 0) {
    ::close(fds[1]);
    return;
  }
  FPid = pid;
  FPipe = fds[1];
}

TKeepAwake::~TKeepAwake() {
  if (FStarter.joinable()) {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FIsCancelled = true;
    }
    FCancelled.notify_all();
    FStarter.join();
  }
  {
    std::lock_guard<std::mutex> lock(gPendingMutex);
    --gHeld;
  }
  if (FPipe >= 0) {
    ::close(FPipe);
  }
  if (FPid > 0 && ::waitpid(FPid, nullptr, WNOHANG) == 0) {
    std::lock_guard<std::mutex> lock(gPendingMutex);
    gPending.push_back(FPid);
  }
  ReapPending();
}

}  // namespace kiv
