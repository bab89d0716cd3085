/*
 * Tests the texts made from run results: elapsed days as hours, minutes and seconds, and free
 * space in B, KB, MB and GB with varying precision. It also checks the title and text of the
 * completion notice, and which switch and result combinations show a result. Each table row runs
 * under SCOPED_TRACE, so a failure names its row.
 */
#include "ui/model/ResultTexts.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(ResultTexts, ElapsedTimeCountsWholeHoursPastADay) {
  struct TCase {
    double Days;
    const char* Text;
  } cases[] = {
      {0, "00:00:00"},
      {1.0 / 86400 * 59.9, "00:00:59"},  // seconds are cut, not rounded
      {1.0 / 24 + 1.0 / 1440 * 2 + 3.0 / 86400, "01:02:03"},
      {25.0 / 24 + 1.0 / 86400, "25:00:01"},
      {-1, "00:00:00"},
  };
  // The 25-hour case shows that hours do not wrap at a day, and -1 days gives all zeros.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ElapsedTimeText(c.Days), c.Text);
  }
}

// The boundaries belong to the lower row.
TEST(ResultTexts, FreeSizeRowsAndTheirBoundaries) {
  struct TCase {
    double Bytes;
    const char* Text;
  } cases[] = {
      {0, "0B"},
      {1024, "1,024B"},
      {1025, "1.00 KB "},
      {10240, "10.00 KB "},
      {10241, "10.0 KB "},
      {1048576, "1,024 KB "},
      {1048577, "1.00 MB "},
      {1073741824, "1,024 MB "},
      {1.5 * 1073741824, "1.50 GB "},
      {200.0 * 1073741824, "200 GB "},
      {5000.0 * 1073741824, "5,000 GB "},
  };
  // Two decimals are used up to 10 of a unit, one just above it, and none at 1,024 KB or MB or at
  // 200 and 5,000 GB, with thousands separators. Every unit text except plain bytes ends with a
  // space.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(FreeSizeText(c.Bytes), c.Text);
  }
}

TEST(ResultTexts, CompletionNoticeOfSuccessAndOfARunError) {
  TRunResult result;
  result.CopyCount = 12;
  result.ErrorCount = 1;
  result.DeleteCount = 3;
  TCompletionNotice notice = CompletionNoticeOf(result);
  EXPECT_EQ(notice.Title, "バックアップ終了");
  EXPECT_EQ(notice.Text,
            "コピーファイル数： 12\r\nエラーファイル数： 1\r\n削除ファイル数： 3");
  // Once ErrorNo is set the counts are no longer shown: the title changes, and the text is the one
  // ErrorNoBeforBackupText gives for that error.
  result.ErrorNo = beNotSourceFolder;
  notice = CompletionNoticeOf(result);
  EXPECT_EQ(notice.Title, "バックアップエラー");
  EXPECT_EQ(notice.Text, ErrorNoBeforBackupText(beNotSourceFolder));
  EXPECT_FALSE(notice.Text.empty());
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

TEST(ResultTexts, WhichEndingsShowAResult) {
  TRunSwitches visible;
  visible.IsSilent = false;
  visible.IsResultView = true;
  TRunSwitches silent;
  TRunSwitches noResult = visible;
  noResult.IsResultView = false;
  TRunResult done;
  done.IsRun = true;
  done.CopyCount = 1;
  TRunResult checkFailed;  // the engine never ran
  checkFailed.ErrorNo = beNotSourceFolder;
  TRunResult stoppedPreparing;
  stoppedPreparing.IsRun = true;
  stoppedPreparing.IsStop = true;
  TRunResult stoppedCopying = stoppedPreparing;
  stoppedCopying.CopyCount = 3;
  struct TCase {
    const char* Name;
    const TRunSwitches& Switches;
    const TRunResult& Result;
    bool IsShown;
  } cases[] = {
      {"done", visible, done, true},
      {"silent", silent, done, false},
      {"no result view", noResult, done, false},
      {"check failed", visible, checkFailed, false},
      {"stopped preparing", visible, stoppedPreparing, false},
      {"stopped copying", visible, stoppedCopying, true},
  };
  // A result shows only for a visible run with the result view on. It is not shown when the checks
  // failed or when the run stopped before copying anything, while a stop after copies still shows
  // it.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(IsResultShown(c.Switches, c.Result), c.IsShown);
  }
}

}  // namespace
}  // namespace kiv
