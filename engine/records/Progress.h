#pragma once
// What the engine tells the person waiting for it, and how it learns to stop or pause.
// The engine runs without a message loop: a window (or a test) implements the display
// hooks; stop is an atomic flag checked between files and directory entries, and pause
// holds the working thread in WaitWhilePaused until it is released or stopped.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace kiv {

class TProgress {
 public:
  virtual ~TProgress() = default;

  // Display hooks; the defaults show nothing. They may be called from a worker thread.
  virtual void SetMax(int64_t max) {}
  virtual void SetPosition(int64_t position) {}
  virtual void AddFileSize(int64_t bytes) {}
  virtual void SetMarquee(bool marquee) {}
  virtual void SetCaption(const std::string& caption) {}
  virtual void SetText(const std::string& text) {}
  virtual void SetStopEnabled(bool enabled) {}
  // Files of the copy step: how many are planned, and how many are done (copied, failed or
  // skipped). Called beside SetMax / SetPosition, which count bytes.
  virtual void SetFileMax(int64_t files) {}
  virtual void SetFilePosition(int64_t files) {}

  // Any thread may ask for a stop; the engine sees it at its next check.
  void RequestStop();
  bool IsStop() const { return FStop.load(std::memory_order_relaxed); }

  void SetPaused(bool paused);
  bool IsPaused() const;
  // Blocks while paused; returns at once when not paused or when a stop is requested.
  void WaitWhilePaused();
  // How many threads a pause holds in WaitWhilePaused right now: a pause has taken hold
  // once a worker arrived there (a window, or a test, need not guess how long that takes).
  int HeldCount() const;

  // Blocks until Ready() gives true or a stop is requested; true when Ready() did. Ready
  // is tested under the lock that RequestStop takes, so whoever makes it true and then
  // calls Wake() is never missed. For a worker waiting on the person at the screen: a stop
  // asked meanwhile wakes it.
  bool WaitUntil(const std::function<bool()>& ready);
  void Wake();

 private:
  std::atomic<bool> FStop{false};
  mutable std::mutex FMutex;
  std::condition_variable FResume;
  bool FPaused = false;
  int FHeld = 0;
};

// True when a stop was asked for (after waiting out a pause). Null progress never stops.
bool CheckStop(TProgress* progress);

}  // namespace kiv
