/*
 * Tests drive TBackgroundWork<T> through its whole life. Start runs a callable in the background,
 * which reports through TPolledProgress; the test thread reads that state back with Snapshot, and
 * Finish hands over the result or the error text. Pause and stop requests reach the callable
 * through the same progress object, which it polls with CheckStop or waits on with WaitUntil.
 * TGate holds a callable at a known point so a snapshot can be read mid-run.
 */
#include "engine/records/BackgroundWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "TestSupport.h"

namespace kiv {
namespace {

using test::WaitUntil;

// A work that does its steps only when the test lets it: Gate opens a step.
struct TGate {
  // Atomic because the test thread writes it and the work's thread reads it; it is set before Wake
  // so the woken predicate sees true.
  std::atomic<bool> Open{false};
  void Release(TProgress& progress) {
    Open = true;
    progress.Wake();
  }
  void Wait(TProgress& progress) {
    // Blocks inside the progress object's wait, so Release must call Wake on this same progress
    // for the predicate to be checked again.
    progress.WaitUntil([this] { return Open.load(); });
  }
};

TEST(BackgroundWork, TheSnapshotShowsTheWorkWhileItRunsAndItsEnd) {
  TBackgroundWork<int> work("作業中です");
  EXPECT_FALSE(work.Snapshot().IsDone);
  EXPECT_FALSE(work.IsActive());
  TGate gate;
  work.Start([&gate](TPolledProgress& progress) {
    progress.SetCaption("コピー中");
    progress.SetMax(200);
    progress.SetPosition(100);
    progress.AddFileSize(50);
    progress.SetFileMax(4);
    progress.SetFilePosition(2);
    progress.SetText("a.txt");
    gate.Wait(progress);
    return 7;
  });
  // Text is the last setter before the gate, so once it shows, every earlier setter is visible in
  // the snapshot.
  ASSERT_TRUE(WaitUntil([&] { return work.Snapshot().Text == "a.txt"; }));
  const TWorkSnapshot snapshot = work.Snapshot();
  EXPECT_FALSE(snapshot.IsDone);
  EXPECT_EQ(snapshot.Caption, "コピー中");
  EXPECT_EQ(snapshot.Max, 200);
  EXPECT_EQ(snapshot.Position, 100);
  EXPECT_EQ(snapshot.BytesDone, 150);
  // Percent comes from bytes done, not from Position: 100 plus the 50 from AddFileSize is 150, and
  // 150 of the 200 max is 75, where Position alone would give 50.
  EXPECT_EQ(snapshot.Percent, 75);
  EXPECT_EQ(snapshot.FilesDone, 2);
  EXPECT_EQ(snapshot.FilesTotal, 4);
  EXPECT_TRUE(work.IsRunning());

  // One at a time: a second start while it works is refused with the work's own words.
  try {
    work.Start([](TPolledProgress&) { return 0; });
    ADD_FAILURE() << "started twice";
  } catch (const TKivError& error) {
    EXPECT_STREQ(error.what(), "作業中です");
  }

  gate.Release(work.Progress());
  ASSERT_TRUE(WaitUntil([&] { return work.Snapshot().IsDone; }));
  EXPECT_FALSE(work.IsRunning());
  EXPECT_TRUE(work.IsActive());  // its result is not taken yet
  // Seeded with text so the check below proves that a successful Finish overwrites it with an
  // empty string.
  std::string error = "stale";
  EXPECT_EQ(work.Finish(&error), 7);
  EXPECT_EQ(error, "");
  EXPECT_FALSE(work.IsActive());
  EXPECT_TRUE(work.Snapshot().IsDone);  // a late poll still sees the end
}

TEST(BackgroundWork, AStopEndsTheWorkAndNeverReachesTheNext) {
  TBackgroundWork<int> work("作業中です");
  work.Start([](TPolledProgress& progress) {
    int steps = 0;
    while (!CheckStop(&progress)) progress.SetPosition(++steps);
    return steps;
  });
  ASSERT_TRUE(WaitUntil([&] { return work.Snapshot().Position > 0; }));
  work.RequestStop();
  // Finish waits for the callable to return, which here happens after CheckStop sees the request.
  EXPECT_GT(work.Finish(), 0);
  EXPECT_TRUE(work.Snapshot().IsStopRequested);

  // A new Start clears the earlier stop request, so IsStop is false and the snapshot no longer
  // reports it.
  work.Start([](TPolledProgress& progress) { return progress.IsStop() ? 1 : 0; });
  EXPECT_EQ(work.Finish(), 0);
  EXPECT_FALSE(work.Snapshot().IsStopRequested);
}

TEST(BackgroundWork, APauseHoldsTheWorkUntilResumedOrStopped) {
  TBackgroundWork<std::string> work("作業中です");
  for (const bool isStopped : {false, true}) {
    SCOPED_TRACE(isStopped ? "stopped while paused" : "resumed");
    TGate gate;
    work.Start([&gate](TPolledProgress& progress) {
      gate.Wait(progress);
      // The work's next check: held here while paused.
      const bool stop = CheckStop(&progress);
      progress.SetText(stop ? "stopped" : "resumed");
      return std::string(stop ? "stopped" : "resumed");
    });
    // The pause is set before the gate opens, so it is already in force when the callable reaches
    // CheckStop.
    work.SetPaused(true);
    EXPECT_TRUE(work.IsPaused());
    EXPECT_TRUE(work.Snapshot().IsPaused);
    gate.Release(work.Progress());
    EXPECT_FALSE(work.Snapshot().IsDone);
    if (isStopped) {
      // A stop releases the check held by the pause, and that check then returns true.
      work.RequestStop();
    } else {
      work.SetPaused(false);
    }
    ASSERT_TRUE(WaitUntil([&] { return work.Snapshot().IsDone; }));
    EXPECT_EQ(work.Finish(), isStopped ? "stopped" : "resumed");
  }
}

TEST(BackgroundWork, AnErrorThatEndsTheWorkIsItsMessage) {
  TBackgroundWork<std::unique_ptr<int>> work("作業中です");  // results may be move-only
  // A thrown TKivError becomes the error text, and Finish returns an empty result, null here.
  work.Start([](TPolledProgress&) -> std::unique_ptr<int> { throw TKivError("読めません"); });
  std::string error;
  EXPECT_EQ(work.Finish(&error), nullptr);
  EXPECT_EQ(error, "読めません");
  // The same object starts again after a failed run, and a success clears the previous error text.
  work.Start([](TPolledProgress&) { return std::make_unique<int>(3); });
  EXPECT_EQ(*work.Finish(&error), 3);
  EXPECT_EQ(error, "");
}

TEST(BackgroundWork, ClosingTheWindowStopsTheWorkAndWaitsForIt) {
  std::atomic<bool> isEnded{false};
  {
    TBackgroundWork<int> work("作業中です");
    work.Start([&isEnded](TPolledProgress& progress) {
      while (!CheckStop(&progress)) progress.SetPosition(1);
      isEnded = true;
      return 0;
    });
    ASSERT_TRUE(WaitUntil([&] { return work.Snapshot().Position == 1; }));
    work.SetPaused(true);  // a paused work is released by the stop
  }
  // Holds only if destroying the work made the callable see a stop and return before the
  // destructor finished.
  EXPECT_TRUE(isEnded);
}

}  // namespace
}  // namespace kiv
