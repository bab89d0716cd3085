#pragma once
// Keeping the machine awake while a backup works, so that the desktop's idle suspend does
// not cut a long run short. On Linux the request is a logind inhibitor lock (sleep and
// idle), held by a systemd-inhibit child for as long as the guard lives.
//
// Best effort: where systemd-inhibit or logind is missing (a container, a system without
// systemd) nothing is held and nothing fails; the run goes on either way.
//
// The lock is asked for only once the guard has lived a moment (Delay): idle suspend
// takes minutes to come, and a run that ends in a second should not start a process.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kiv {

class TKeepAwake {
 public:
  static constexpr std::chrono::milliseconds kDefaultDelay{2000};

  // Asks the system not to sleep or idle-suspend from Delay after now until this guard is
  // destroyed. Why is the reason the desktop shows for the lock. Never throws, never
  // blocks. While another guard of this process is alive, its lock covers this one too
  // and nothing is started.
  explicit TKeepAwake(const std::string& why, std::chrono::milliseconds delay = kDefaultDelay);
  // Releases the request; the helper process ends by itself and is reaped without waiting.
  ~TKeepAwake();
  TKeepAwake(const TKeepAwake&) = delete;
  TKeepAwake& operator=(const TKeepAwake&) = delete;

  // True when the helper process was started (it may still have failed to take the lock),
  // or when an enclosing guard holds the lock.
  bool IsRequested();

 private:
  void Request(const std::string& why);

  std::mutex FLock;
  std::condition_variable FCancelled;
  bool FIsCancelled = false;
  pid_t FPid = -1;
  int FPipe = -1;  // the helper holds the lock until this, its standard input, is closed
  bool FIsNested = false;
  std::thread FStarter;  // waits out the delay, then starts the helper
};

}  // namespace kiv
