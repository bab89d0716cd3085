#pragma once
// Keeping the machine awake while a backup works, so that the desktop's idle suspend does
// not cut a long run short. On Linux the request is a logind inhibitor lock (sleep and
// idle), held by a systemd-inhibit child for as long as the guard lives.
//
// Best effort: where systemd-inhibit or logind is missing (a container, a system without
// systemd) nothing is held and nothing fails; the run goes on either way.

#include <sys/types.h>

#include <string>

namespace kiv {

class TKeepAwake {
 public:
  // Asks the system not to sleep or idle-suspend until this guard is destroyed. Why is
  // the reason the desktop shows for the lock. Never throws, never blocks. While another
  // guard of this process is alive, its lock covers this one too and nothing is started.
  explicit TKeepAwake(const std::string& why);
  // Releases the request; the helper process ends by itself and is reaped without waiting.
  ~TKeepAwake();
  TKeepAwake(const TKeepAwake&) = delete;
  TKeepAwake& operator=(const TKeepAwake&) = delete;

  // True when the helper process was started (it may still have failed to take the lock),
  // or when an enclosing guard holds the lock.
  bool IsRequested() const { return FPid > 0 || FIsNested; }

 private:
  pid_t FPid = -1;
  int FPipe = -1;  // the helper holds the lock until this, its standard input, is closed
  bool FIsNested = false;
};

}  // namespace kiv
