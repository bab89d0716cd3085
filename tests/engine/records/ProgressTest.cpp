#include "engine/records/Progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TestSupport.h"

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
  EXPECT_TRUE(test::WaitUntil([&] { return progress.HeldCount() == 1; }));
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
  EXPECT_TRUE(test::WaitUntil([&] { return progress.HeldCount() == 1; }));
  progress.RequestStop();
  worker.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(progress.HeldCount(), 0);
  EXPECT_TRUE(progress.IsPaused());
}

}  // namespace
}  // namespace kiv
