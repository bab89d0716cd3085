#include "engine/records/PolledProgress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>

namespace kiv {
namespace {

TEST(PolledProgress, PercentDropsTheFractionAndStaysInRange) {
  constexpr int64_t kHuge = std::numeric_limits<int64_t>::max() / 2;
  struct TCase {
    const char* Name;
    int64_t Max, Position, FileBytes;
    int Percent;
  } cases[] = {
      {.Name = "no total keeps 0", .Max = 0, .Position = 500, .FileBytes = 0, .Percent = 0},
      {.Name = "negative total", .Max = -1, .Position = 5, .FileBytes = 0, .Percent = 0},
      {.Name = "99.9 shows 99", .Max = 1000, .Position = 999, .FileBytes = 0, .Percent = 99},
      {.Name = "current file counts", .Max = 200, .Position = 100, .FileBytes = 50, .Percent = 75},
      {.Name = "done", .Max = 10, .Position = 10, .FileBytes = 0, .Percent = 100},
      {.Name = "over the total", .Max = 10, .Position = 10, .FileBytes = 90, .Percent = 100},
      {.Name = "no overflow", .Max = kHuge, .Position = kHuge / 2, .FileBytes = 0, .Percent = 50},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ProgressPercent(c.Max, c.Position, c.FileBytes), c.Percent);
  }
}

// The window redraws only when the counter moved: a setter that changes nothing must not
// bump it, and every real change must.
TEST(PolledProgress, GenerationMovesOnlyOnChange) {
  TPolledProgress progress;
  uint64_t last = progress.Generation();
  const auto changed = [&] {
    const uint64_t now = progress.Generation();
    const bool moved = now != last;
    last = now;
    return moved;
  };
  progress.SetMax(100);
  EXPECT_TRUE(changed());
  progress.SetMax(100);
  EXPECT_FALSE(changed());
  progress.AddFileSize(10);
  EXPECT_TRUE(changed());
  // A new position starts the next file: the file's bytes go back to 0.
  progress.SetPosition(40);
  EXPECT_TRUE(changed());
  EXPECT_EQ(progress.State().FileBytes, 0);
  EXPECT_EQ(progress.State().Percent(), 40);
  progress.SetPosition(40);
  EXPECT_FALSE(changed());
  progress.SetText("/a/b");
  EXPECT_TRUE(changed());
  progress.SetText("/a/b");
  EXPECT_FALSE(changed());
  progress.SetCaption("コピー中...");
  progress.SetMarquee(true);
  progress.SetStopEnabled(false);
  EXPECT_TRUE(changed());
  const TPolledProgress::TState state = progress.State();
  EXPECT_EQ(state.Generation, last);
  EXPECT_EQ(state.Caption, "コピー中...");
  EXPECT_EQ(state.Text, "/a/b");
  EXPECT_TRUE(state.IsMarquee);
  EXPECT_FALSE(state.IsStopEnabled);
}

// Written by several copying threads at once while a reader polls: the last values win
// and nothing tears (run under the sanitizer build as well).
TEST(PolledProgress, WritersAndAPollerShareItSafely) {
  TPolledProgress progress;
  progress.SetMax(4000);
  {
    std::jthread reader([&](std::stop_token stop) {
      while (!stop.stop_requested()) {
        const TPolledProgress::TState state = progress.State();
        ASSERT_GE(state.Percent(), 0);
        ASSERT_LE(state.Percent(), 100);
      }
    });
    std::vector<std::jthread> writers;
    for (int t = 0; t < 4; ++t) {
      writers.emplace_back([&progress, t] {
        for (int i = 0; i < 1000; ++i) {
          progress.SetText("file " + std::to_string(t));
          progress.SetPosition(t * 1000 + i);
          progress.AddFileSize(1);
        }
      });
    }
  }
  progress.SetPosition(4000);
  EXPECT_EQ(progress.State().Percent(), 100);
}

}  // namespace
}  // namespace kiv
