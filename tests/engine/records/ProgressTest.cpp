#include "engine/records/Progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kiv {
namespace {

TEST(Progress, NullProgressNeverStops) { EXPECT_FALSE(CheckStop(nullptr)); }

TEST(Progress, StopRequestedElsewhereIsSeenAtTheNextCheck) {
  TProgress progress;
  EXPECT_FALSE(CheckStop(&progress));
  std::thread other([&] { progress.RequestStop(); });
  other.join();
  EXPECT_TRUE(progress.IsStop());
  EXPECT_TRUE(CheckStop(&progress));
}

// The worker is held inside its check while paused and goes on when released.
TEST(Progress, PauseHoldsTheWorkerUntilResumed) {
  TProgress progress;
  progress.SetPaused(true);
  EXPECT_TRUE(progress.IsPaused());
  std::atomic<bool> passed{false};
  std::atomic<bool> stopped{true};
  std::thread worker([&] {
    stopped = CheckStop(&progress);
    passed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(passed);
  progress.SetPaused(false);
  worker.join();
  EXPECT_TRUE(passed);
  EXPECT_FALSE(stopped);
}

// Stopping a paused run must not leave the worker waiting for a resume that never comes.
TEST(Progress, StopReleasesAPausedWorker) {
  TProgress progress;
  progress.SetPaused(true);
  std::atomic<bool> stopped{false};
  std::thread worker([&] { stopped = CheckStop(&progress); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  progress.RequestStop();
  worker.join();
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(progress.IsPaused());
}

}  // namespace
}  // namespace kiv
