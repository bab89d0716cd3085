// The progress line of command-line runs: only on a terminal, at most five lines a second,
// rewritten in place and ended with a newline.

#include "automation/TerminalProgress.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Terminal.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;
using TTime = std::chrono::steady_clock::time_point;

struct TLineCase {
  const char* Title;
  std::string Stage;
  TTerminalCounts Counts;
  int Columns = 0;
  std::string Line;
};

TEST(TerminalProgressLineTest, WhatTheLineShows) {
  const TLineCase cases[] = {
      {"preparing: the stage only", "スキャン中", {}, 0, "スキャン中"},
      {"copying, no rate yet", "コピー中...",
       {.FilesDone = 12, .FilesTotal = 345, .BytesDone = 1536, .BytesTotal = 3LL << 30}, 0,
       "コピー中...  12/345 ファイル  1.5 KB/3.0 GB"},
      {"with rate and time left", "",
       {.FilesDone = 1, .FilesTotal = 2, .BytesDone = 100 << 20, .BytesTotal = 400 << 20,
        .BytesPerSecond = 1 << 20},
       0, "1/2 ファイル  100.0 MB/400.0 MB  1.0 MB/s  残り 0:05:00"},
      {"more done than planned (a file grew)", "",
       {.FilesDone = 2, .FilesTotal = 2, .BytesDone = 20, .BytesTotal = 10, .BytesPerSecond = 5},
       0, "2/2 ファイル  20 B/10 B  5 B/s  残り 0:00:00"},
      // Wide characters take two columns; the last column stays free.
      {"cut to a narrow terminal", "コピー中", {.FilesDone = 1, .FilesTotal = 9, .BytesTotal = 1}, 12,
       "コピー中  1"},
      {"exactly as wide as the terminal allows", "コピー中", {}, 9, "コピー中"},
      {"never cut inside a character", "コピー中", {}, 8, "コピー"},
  };
  for (const TLineCase& c : cases) {
    SCOPED_TRACE(c.Title);
    EXPECT_EQ(TerminalProgressLine(c.Stage, c.Counts, c.Columns), c.Line);
  }
}

class TerminalProgressTest : public ::testing::Test {
 protected:
  TTerminalProgress::TWrite Write() {
    return [this](std::string_view text) { FOutput.emplace_back(text); };
  }
  TTerminalProgress::TNow Now() {
    return [this] { return FNow; };
  }

  TTime FNow{};
  std::vector<std::string> FOutput;
};

// However often the run reports, the line is drawn at most once per 200 ms, each time from
// the start of the line with the rest of it cleared, and the end gives one newline.
TEST_F(TerminalProgressTest, AtMostFiveLinesASecond) {
  TTerminalProgress progress(Write(), Now());
  progress.SetCaption("コピー中...");
  ASSERT_EQ(FOutput.size(), 1u);
  EXPECT_EQ(FOutput[0], "\rコピー中...\x1b[K");
  progress.SetMax(1000);
  progress.SetFileMax(4);
  for (int k = 1; k <= 100; ++k) {
    FNow += 1ms;  // 100 reports in 100 ms
    progress.SetPosition(k * 5);
    progress.SetFilePosition(k % 5);
  }
  EXPECT_EQ(FOutput.size(), 1u);
  FNow += 450ms;  // 550 ms of copying: a rate is worth showing now
  progress.AddFileSize(100);
  ASSERT_EQ(FOutput.size(), 2u);
  EXPECT_EQ(FOutput[1], "\rコピー中...  0/4 ファイル  600 B/1000 B  1.1 KB/s  残り 0:00:00\x1b[K");
  FNow += 199ms;
  progress.SetFilePosition(4);
  EXPECT_EQ(FOutput.size(), 2u);
  progress.Finish();
  ASSERT_EQ(FOutput.size(), 3u);
  EXPECT_EQ(FOutput[2].back(), '\n');
  EXPECT_NE(FOutput[2].find("4/4 ファイル"), std::string::npos) << FOutput[2];
  FNow += 1s;
  progress.SetPosition(1000);
  progress.Finish();
  EXPECT_EQ(FOutput.size(), 3u);  // nothing after the end
}

// A run that never reported anything leaves no empty line behind.
TEST_F(TerminalProgressTest, NothingDrawnNothingEnded) {
  { TTerminalProgress progress(Write(), Now()); }
  EXPECT_TRUE(FOutput.empty());
}

// Where standard error goes decides: a pipe (cron, systemd, a log file) gets no progress at
// all; a terminal does, as wide as it says it is.
TEST(TerminalTest, OnlyATerminalGetsTheLine) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  EXPECT_FALSE(IsTerminal(pipeEnds[1]));
  EXPECT_EQ(TerminalColumns(pipeEnds[1]), 0);

  const int savedError = ::dup(2);
  ::dup2(pipeEnds[1], 2);
  const bool isMade = MakeTerminalProgress() != nullptr;
  ::dup2(savedError, 2);
  ::close(savedError);
  EXPECT_FALSE(isMade);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);

  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = 77;
  size.ws_row = 24;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  EXPECT_TRUE(IsTerminal(slave));
  EXPECT_EQ(TerminalColumns(slave), 77);
  WriteToDescriptor(slave, "\rline\x1b[K");
  char buffer[64] = {};
  const ssize_t count = ::read(master, buffer, sizeof buffer - 1);
  EXPECT_EQ(std::string(buffer, count > 0 ? static_cast<size_t>(count) : 0), "\rline\x1b[K");
  ::close(master);
  ::close(slave);
}

}  // namespace
}  // namespace kiv
