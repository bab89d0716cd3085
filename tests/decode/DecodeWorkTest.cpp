// The decode of KivDecode's window runs on the suite's one background work: a stop or a
// pause asked of the work reaches the decode.

#include <gtest/gtest.h>

#include "DecodeTestSupport.h"
#include "decode/job/DecodeJob.h"
#include "engine/records/BackgroundWork.h"

namespace kiv::decode {
namespace {

using test::DecodeTest;
using test::kDecodeKey;
using test::ReadTree;
using test::TTree;

TEST_F(DecodeTest, TheWindowsDecodeStopsAndPausesThroughTheBackgroundWork) {
  MakeEncrypted("", {{"a.txt", "alpha"}, {"b.txt", "beta"}});
  TDecodeSettings settings;
  settings.DestFolder = Dest();
  settings.Key = kDecodeKey;
  const std::vector<std::string> paths = {Source("a.txt"), Source("b.txt")};
  const auto decode = [&](TPolledProgress& progress) {
    return TDecodeJob(settings, &progress).Run(paths);
  };
  TBackgroundWork<TDecodeResult> work("復号中です");

  // Stopped before it began: nothing decoded, and the result says so.
  work.Start(decode, [](TPolledProgress& progress) { progress.RequestStop(); });
  const TDecodeResult stopped = work.Finish();
  EXPECT_TRUE(stopped.IsStopped);
  EXPECT_EQ(stopped.FileCount, 0);
  EXPECT_EQ(ReadTree(Dest()), TTree());

  // Paused from its start: held before its first file until resumed.
  work.Start(decode, [](TPolledProgress& progress) { progress.SetPaused(true); });
  EXPECT_TRUE(test::WaitUntil([&] { return work.Snapshot().Caption == "復号中"; }));
  const TWorkSnapshot paused = work.Snapshot();
  EXPECT_EQ(paused.Caption, "復号中");
  EXPECT_TRUE(paused.IsPaused);
  EXPECT_FALSE(paused.IsDone);
  EXPECT_EQ(ReadTree(Dest()), TTree());
  work.SetPaused(false);
  const TDecodeResult done = work.Finish();
  EXPECT_TRUE(done.IsSuccess());
  EXPECT_EQ(ReadTree(Dest()), (TTree{{"a.txt", "alpha"}, {"b.txt", "beta"}}));
}

}  // namespace
}  // namespace kiv::decode
