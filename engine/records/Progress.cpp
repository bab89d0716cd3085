#include "engine/records/Progress.h"

namespace kiv {

// The flag is set under the mutex so that a thread about to wait in WaitWhilePaused either
// sees it or is woken by the notification.
void TProgress::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStop.store(true, std::memory_order_relaxed);
  }
  FResume.notify_all();
}

void TProgress::SetPaused(bool paused) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FPaused = paused;
  }
  if (!paused) {
    FResume.notify_all();
  }
}

bool TProgress::IsPaused() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FPaused;
}

void TProgress::WaitWhilePaused() {
  std::unique_lock<std::mutex> lock(FMutex);
  ++FHeld;
  FResume.wait(lock, [this] { return !FPaused || FStop.load(std::memory_order_relaxed); });
  --FHeld;
}

int TProgress::HeldCount() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FHeld;
}

bool TProgress::WaitUntil(const std::function<bool()>& ready) {
  std::unique_lock<std::mutex> lock(FMutex);
  FResume.wait(lock, [&] { return ready() || FStop.load(std::memory_order_relaxed); });
  return ready();
}

void TProgress::Wake() {
  { std::lock_guard<std::mutex> lock(FMutex); }
  FResume.notify_all();
}

bool CheckStop(TProgress* progress) {
  if (progress == nullptr) {
    return false;
  }
  progress->WaitWhilePaused();
  return progress->IsStop();
}

}  // namespace kiv
