/*
 * Runs posted jobs one at a time on one thread through a single job slot guarded by FLock: Post
 * fills it and sets FIsBusy, Execute runs it and clears FIsBusy, and Wait and the destructor block
 * until it is clear.
 */
#include "engine/scan/ScanWorker.h"

#include <pthread.h>

namespace kiv {

TScanWorker::TScanWorker() : FThread([this] { Execute(); }) {}

TScanWorker::~TScanWorker() {
  {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return !FIsBusy; });
    FIsQuit = true;
  }
  FChanged.notify_all();
  FThread.join();
}

void TScanWorker::Post(std::function<void()> job) {
  {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return !FIsBusy; });
    FJob = std::move(job);
    FIsBusy = true;
  }
  FChanged.notify_all();
}

void TScanWorker::Wait() {
  std::unique_lock lock(FLock);
  FChanged.wait(lock, [this] { return !FIsBusy; });
}

void TScanWorker::Execute() {
  pthread_setname_np(pthread_self(), "ScanWorker");
  std::unique_lock lock(FLock);
  for (;;) {
    FChanged.wait(lock, [this] { return FIsBusy || FIsQuit; });
    if (FIsBusy) {
      std::function<void()> job = std::move(FJob);
      // Unlocked while the job runs, so callers of Post and Wait can block on FChanged meanwhile.
      lock.unlock();
      job();
      lock.lock();
      FIsBusy = false;
      FChanged.notify_all();
    } else {
      return;
    }
  }
}

}  // namespace kiv
