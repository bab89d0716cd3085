#include "log/MemorySavingLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "FaultFileSystem.h"
#include "LogTestSupport.h"

namespace kiv {
namespace {

using test::LogFileLines;
using test::MakeItem;
using test::WriteLogFileLines;

constexpr double kSecond = 1.0 / 86400;

class MemorySavingLogTest : public test::TLogFixture {
 protected:
  // A streamed record as a run writes it, left without its end line as if the process
  // had been killed after its last line: the file as it stood before Close.
  void WriteKilledRun(const std::string& lbkName, int okLines) {
    auto log = NewLog();
    log->SetDataFileName(lbkName);
    log->Open();
    for (int i = 0; i < okLines; ++i) {
      log->WriteCopied(*MakeItem("/src/", "", "f" + std::to_string(i), 10));
    }
    const std::string killed = test::ReadBytes(FLogPath);
    log->Close();
    test::WriteBytes(FLogPath, killed);
    FNow += 1.0 / 24;
  }
};

TEST_F(MemorySavingLogTest, StreamedRecordLinesAndReadBack) {
  auto log = NewLog();
  log->SetDataFileName("/home/u/mem.lbk");
  log->SetErrorNo(beVolumeShadowCopy);
  log->Open();
  log->WriteCopied(*MakeItem("/src/", "", "a.txt", 100));
  log->WriteCopied(*MakeItem("/src/", "sub", "b.txt", 200));
  log->WriteFailed(*MakeItem("/src/", "sub", "c.txt", 40, 5));
  log->WriteDataStr("ERR\t/src/d.txt\t1");  // an error line without its code
  log->WriteDeleted(*MakeItem("/dst/", "", "old.txt", 3));
  FNow += 90 * kSecond;
  log->Close();
  EXPECT_FALSE(log->IsOpen());

  const std::vector<std::string> expected = {
      "KivBackupログファイル\tVer.\t1",
      "【2024/03/05 07:08:09】\tmem.lbk\t00:00:00\t0\t0\t0\t9",
      "<START>\t2024/03/05 07:08:09",
      "OK\t/src/a.txt\t100",
      "OK\t/src/sub/b.txt\t200",
      "ERR\t/src/sub/c.txt\t40\t5",
      "ERR\t/src/d.txt\t1",
      "DEL\t/dst/old.txt\t3",
      "<END>\t2024/03/05 07:09:39",
  };
  EXPECT_EQ(LogFileLines(FLogPath), expected);

  auto reader = NewLog();
  reader->Read(0, "");
  ASSERT_EQ(FCopy.Count(), 2);
  EXPECT_EQ(FCopy[1].FileName(), "/src/sub/b.txt");
  EXPECT_EQ(FCopy[1].Size, 200);
  ASSERT_EQ(FError.Count(), 2);
  EXPECT_EQ(FError[0].Attr, 5);
  EXPECT_EQ(FError[1].Attr, 0);
  ASSERT_EQ(FMirroring.Count(), 1);
  EXPECT_EQ(FMirroring[0].FileName(), "/dst/old.txt");
  EXPECT_EQ(reader->CopyFileSize(), 300);
  EXPECT_EQ(reader->ErrorFileSize(), 41);
  EXPECT_EQ(reader->MirroringFileSize(), 3);
  EXPECT_NEAR(reader->BackupTime(), 90 * kSecond, 1e-9);
  EXPECT_EQ(reader->ErrorNo(), beVolumeShadowCopy);
}

TEST_F(MemorySavingLogTest, DestructorEndsAnOpenRecordAndNewRecordsAppend) {
  WriteSummary("first.lbk");
  {
    auto log = NewLog();
    log->SetDataFileName("mem.lbk");
    log->Open();
    log->WriteCopied(*MakeItem("/src/", "", "a", 1));
  }
  const std::vector<std::string> lines = LogFileLines(FLogPath);
  EXPECT_EQ(lines.back(), "<END>\t2024/03/05 08:08:09");
  EXPECT_EQ(RecordNames(), (std::vector<std::string>{"first.lbk", "mem.lbk"}));
}

TEST_F(MemorySavingLogTest, KilledRunIsClosedByTheNextSummaryWrite) {
  WriteSummary("before.lbk");
  WriteKilledRun("killed.lbk", 3);
  WriteSummary("after.lbk");

  const std::vector<std::string> lines = LogFileLines(FLogPath);
  const std::vector<std::string> killedRecord(lines.begin() + 6, lines.begin() + 12);
  EXPECT_EQ(killedRecord, (std::vector<std::string>{
                              "【2024/03/05 08:08:09】\tkilled.lbk\t00:00:00\t0\t0\t0\t0",
                              "<START>\t2024/03/05 08:08:09", "OK\t/src/f0\t10",
                              "OK\t/src/f1\t10", "OK\t/src/f2\t10",
                              "<END>\t2024/03/05 08:08:09"}));
  EXPECT_EQ(RecordNames(), (std::vector<std::string>{"before.lbk", "killed.lbk", "after.lbk"}));

  auto log = NewLog();
  log->Read(1, "");
  EXPECT_EQ(FCopy.Count(), 3);
  EXPECT_EQ(log->CopyFileSize(), 30);
  EXPECT_EQ(log->BackupTime(), 0);  // nothing tells when it stopped
}

TEST_F(MemorySavingLogTest, KilledRunFollowedByAnotherStreamedRunStaysReadable) {
  WriteKilledRun("killed.lbk", 2);
  WriteStreamed("next.lbk");
  EXPECT_EQ(RecordNames(), (std::vector<std::string>{"killed.lbk", "next.lbk"}));

  auto log = NewLog();
  log->Read(0, "");
  EXPECT_EQ(FCopy.Count(), 2);
  EXPECT_EQ(FError.Count(), 0);
  log->Read(1, "");
  EXPECT_EQ(FCopy.Count(), 1);
  EXPECT_EQ(FError.Count(), 1);
  EXPECT_EQ(FMirroring.Count(), 1);

  // And a later summary write cuts them like any other record.
  WriteSummary("last.lbk", 2);
  EXPECT_EQ(RecordNames(), (std::vector<std::string>{"next.lbk", "last.lbk"}));
}

TEST_F(MemorySavingLogTest, TornLastLineIsDroppedAndTheNextRecordStartsOnItsOwnLine) {
  // Killed in the middle of the last line "OK\t/src/f2\t10" CR LF: cut inside the path
  // (with half a UTF-16 unit left or not) the line has no size and is dropped; with
  // only its line end lost it is whole and stays.
  const struct {
    const char* Name;
    size_t CutBytes;
    int Kept;
  } cases[] = {{"odd byte count", 11, 2}, {"whole units", 12, 2}, {"only the line end", 4, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove(FLogPath);
    WriteKilledRun("killed.lbk", 3);
    std::string bytes = test::ReadBytes(FLogPath);
    bytes.resize(bytes.size() - c.CutBytes);
    test::WriteBytes(FLogPath, bytes);

    WriteStreamed("next.lbk");
    EXPECT_EQ(RecordNames(), (std::vector<std::string>{"killed.lbk", "next.lbk"}));
    std::vector<TLogListRow> rows;
    NewLog()->GetLogListView(rows, "");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].CopyCount, c.Kept);
    NewLog()->Read(0, "");
    EXPECT_EQ(FCopy.Count(), c.Kept);
    EXPECT_EQ(rows[1].CopyCount, 1);
    EXPECT_EQ(rows[1].ErrorCount, 1);
  }
}

TEST_F(MemorySavingLogTest, RecordHeaderAloneAtTheEndIsDropped) {
  WriteSummary("a.lbk");
  std::vector<std::string> lines = LogFileLines(FLogPath);
  lines.push_back("【2024/03/05 09:00:00】\tdead.lbk\t00:00:00\t0\t0\t0\t0");
  WriteLogFileLines(FLogPath, lines);
  EXPECT_EQ(RecordNames(), (std::vector<std::string>{"a.lbk"}));
  WriteSummary("b.lbk");
  EXPECT_EQ(RecordNames(), (std::vector<std::string>{"a.lbk", "b.lbk"}));
}

TEST_F(MemorySavingLogTest, RunThatDiedStartingItsRecordDoesNotBreakTheNextStreamedRun) {
  // Open writes the record header and the start line at once; the run was killed after
  // the header (bare header) or inside the start line. The next memory-saving run appends
  // its record after that, and the log must stay readable and writable.
  const struct {
    const char* Name;
    const char* StartLine;  // nullptr: none
    size_t CutBytes;        // taken off the end of the file
  } cases[] = {
      {"bare header", nullptr, 0},
      {"header line end torn between CR and LF", nullptr, 2},
      {"torn start line", "<STA", 4},                      // its CR LF lost
      {"half a unit of the start line", "<STA", 5},        // half of "A" left
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove(FLogPath);
    WriteSummary("a.lbk");
    std::vector<std::string> lines = LogFileLines(FLogPath);
    lines.push_back("【2024/03/05 09:00:00】\tdead.lbk\t00:00:00\t0\t0\t0\t0");
    if (c.StartLine != nullptr) lines.push_back(c.StartLine);
    std::string bytes = EncodeUtf16LELines(lines);
    bytes.resize(bytes.size() - c.CutBytes);
    test::WriteBytes(FLogPath, bytes);

    WriteStreamed("next.lbk");
    EXPECT_EQ(RecordNames(), (std::vector<std::string>{"a.lbk", "next.lbk"}));
    EXPECT_EQ(NewLog()->GetLogDataCount(), 2);
    NewLog()->Read(1, "");
    EXPECT_EQ(FCopy.Count(), 1);
    WriteSummary("b.lbk");
    EXPECT_EQ(RecordNames(), (std::vector<std::string>{"a.lbk", "next.lbk", "b.lbk"}));
  }
}

TEST_F(MemorySavingLogTest, OpenPreparesMissingEmptyAndOldFiles) {
  // Missing file and existing empty file: both get the file header first.
  for (bool existing : {false, true}) {
    std::filesystem::remove(FLogPath);
    if (existing) {
      test::WriteBytes(FLogPath, "");
    }
    WriteStreamed("mem.lbk");
    const std::vector<std::string> lines = LogFileLines(FLogPath);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "KivBackupログファイル\tVer.\t1");
  }

  // A log of the old layout (no file header, no deleted section) is brought to the
  // current form before anything is appended to it, in CP932 as in UTF-16: a streamed
  // record after old records would make the whole log unreadable.
  const std::string oldLog =
      "【2010/01/02 3:04:05】\told.lbk\r\nコピーファイル\t1\r\n/a/1.txt\r\nエラーファイル\t0\r\n";
  for (const std::string& bytes : {Utf8ToCp932(oldLog), "\xFF\xFE" + Utf8ToUtf16LE(oldLog)}) {
    test::WriteBytes(FLogPath, bytes);
    WriteStreamed("mem.lbk");
    EXPECT_EQ(LogFileLines(FLogPath)[0], "KivBackupログファイル\tVer.\t1");
    EXPECT_EQ(RecordNames(), (std::vector<std::string>{"old.lbk", "mem.lbk"}));
  }
}

// A log kept behind a symbolic link stays behind it: each way the log is written (a new
// file, the conversion of an old one, a summary record, a streamed one) writes where the
// link points.
TEST_F(MemorySavingLogTest, EveryWriterKeepsALinkedLog) {
  std::filesystem::create_directories(FDir / "sync");
  const std::string real = FDir / "sync/Log.txt";
  ASSERT_EQ(::symlink("sync/Log.txt", FLogPath.c_str()), 0);
  const auto expectLinkKept = [&] {
    EXPECT_TRUE(std::filesystem::is_symlink(FLogPath));
    EXPECT_EQ(std::filesystem::read_symlink(FLogPath), "sync/Log.txt");
    size_t entries = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FDir.Path())) {
      (void)entry;
      ++entries;
    }
    EXPECT_EQ(entries, 3u) << "the link, its folder and the log; no temporaries";
  };

  WriteStreamed("a.lbk");  // dangling link: the streamed writer creates the log there
  expectLinkKept();
  WriteSummary("b.lbk");
  expectLinkKept();
  EXPECT_EQ(LogFileLines(real).size(), 7u + 5u);  // the streamed record, then the summary
  EXPECT_EQ(RecordNames(), (std::vector<std::string>{"a.lbk", "b.lbk"}));

  // An old CP932 log behind the link is converted in place before the record is appended.
  test::WriteBytes(real, Utf8ToCp932("【2010/01/02 3:04:05】\told.lbk\r\nコピーファイル\t0\r\n"
                                     "エラーファイル\t0\r\n"));
  WriteStreamed("c.lbk");
  expectLinkKept();
  EXPECT_EQ(RecordNames(), (std::vector<std::string>{"old.lbk", "c.lbk"}));

  std::filesystem::remove(real);
  WriteSummary("d.lbk");  // dangling again: the summary writer creates it too
  expectLinkKept();
  EXPECT_EQ(RecordNames(), std::vector<std::string>{"d.lbk"});
}

TEST_F(MemorySavingLogTest, NamesWithLineBreaksAndTabsStayInTheirFields) {
  auto log = NewLog();
  log->SetDataFileName("mem.lbk");
  log->Open();
  log->WriteCopied(*MakeItem("/src/", "a\tb", "c\r\nd", 1));
  log->WriteDataStr("OK\t/src/raw\nname\t2");  // a caller that forgot to escape
  log->Close();
  const std::vector<std::string> lines = LogFileLines(FLogPath);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "OK\t/src/a[09]b/c[0D][0A]d\t1");
  EXPECT_EQ(lines[4], "OK\t/src/raw[0A]name\t2");

  log->Read(0, "");
  ASSERT_EQ(FCopy.Count(), 2);
  EXPECT_EQ(log->CopyFileSize(), 3);
}

TEST_F(MemorySavingLogTest, PathsThatCouldLeaveTheEntryFoldersAreMarked) {
  auto log = NewLog();
  log->SetDataFileName("mem.lbk");
  log->Open();
  log->WriteDataStr("OK\t/dst/fine.txt\t1");
  log->WriteDataStr("OK\t/dst/../etc/passwd\t1");
  log->WriteDataStr("DEL\trelative/x.txt\t1");
  log->WriteDataStr("ERR\t/dst/./y\t1\t5");
  log->Close();

  log->Read(0, "");
  ASSERT_EQ(FCopy.Count(), 2);
  EXPECT_FALSE(log->IsUntrusted(FCopy.Items(0)));
  EXPECT_TRUE(log->IsUntrusted(FCopy.Items(1)));
  EXPECT_EQ(FCopy[1].FileName(), "/dst/../etc/passwd");  // read as it stands
  EXPECT_TRUE(log->IsUntrusted(FMirroring.Items(0)));
  EXPECT_TRUE(log->IsUntrusted(FError.Items(0)));
  EXPECT_EQ(log->UntrustedCount(), 3);
}

TEST_F(MemorySavingLogTest, WriteDataStrWithoutOpenRecordIsAnError) {
  auto log = NewLog();
  EXPECT_THROW(log->WriteDataStr("OK\t/a\t1"), std::logic_error);
  EXPECT_NO_THROW(log->Close());
  EXPECT_FALSE(std::filesystem::exists(FLogPath));
}

TEST_F(MemorySavingLogTest, OpenInAMissingFolderFailsWithTheSystemCode) {
  auto log = NewLog();
  log->SetLogFileName(FDir / "no-such-folder/Log.txt");
  try {
    log->Open();
    ADD_FAILURE() << "no error";
  } catch (const TSystemError& error) {
    // ENOENT: the folder is missing (2 or 3 in the Windows numbering).
    EXPECT_TRUE(error.Code() == 2 || error.Code() == 3) << error.Code();
  }
  EXPECT_FALSE(log->IsOpen());
}

// Counts how often records are walked and the file is read.
class TCountingLog : public TMemorySavingLog {
 public:
  using TMemorySavingLog::TMemorySavingLog;
  int Skips = 0;

 protected:
  TLogRecord SkipLogData(const TLogLines& lines, size_t header) override {
    ++Skips;
    return TMemorySavingLog::SkipLogData(lines, header);
  }
};

class TCountingReads : public TFileSystemWrapper {
 public:
  using TFileSystemWrapper::TFileSystemWrapper;
  int Reads = 0;
  std::string ReadWholeFile(const std::string& path) override {
    ++Reads;
    return TFileSystemWrapper::ReadWholeFile(path);
  }
};

TEST_F(MemorySavingLogTest, HugeLogIsCutInOnePass) {
  // Ten runs of 20,000 lines, streamed and summary alternating, one run killed.
  constexpr int kRuns = 10;
  constexpr int kLines = 20000;
  std::vector<std::string> lines = {"KivBackupログファイル\tVer.\t1"};
  lines.reserve(kRuns * (kLines + 5));
  for (int run = 0; run < kRuns; ++run) {
    const std::string time = "2024/01/" + std::string(run < 9 ? "0" : "") +
                             std::to_string(run + 1) + " 10:00:00";
    lines.push_back("【" + time + "】\trun" + std::to_string(run) + "\t00:00:00\t0\t0\t0\t0");
    if (run % 2 == 0) {
      lines.push_back("<START>\t" + time);
      for (int i = 0; i < kLines; ++i) {
        lines.push_back("OK\t/src/folder" + std::to_string(i / 100) + "/file" +
                        std::to_string(i) + ".dat\t" + std::to_string(i));
      }
      if (run != 4) {
        lines.push_back("<END>\t" + time);
      }
    } else {
      lines.push_back("コピーファイル\t" + std::to_string(kLines));
      for (int i = 0; i < kLines; ++i) {
        lines.push_back("/src/file" + std::to_string(i) + ".dat");
      }
      lines.push_back("エラーファイル\t0");
      lines.push_back("削除ファイル\t0");
    }
  }
  WriteLogFileLines(FLogPath, lines);

  TCountingReads counting(TFileSystem::Default());
  TCountingLog log(counting);
  log.SetLogFileName(FLogPath);
  log.SetClock([this] { return FNow; });
  log.SetDataFileName("new.lbk");
  log.SetHistoryTimes(5);
  log.Write();
  EXPECT_EQ(log.Skips, kRuns) << "each record walked once";
  EXPECT_EQ(counting.Reads, 1);

  EXPECT_EQ(RecordNames(), (std::vector<std::string>{"run6", "run7", "run8", "run9", "new.lbk"}));
  TFileInfoList copy;
  log.SetCopyFileList(&copy);
  log.Read(0, "run6");
  ASSERT_EQ(copy.Count(), kLines);
  EXPECT_EQ(copy[kLines - 1].FileName(), "/src/folder199/file19999.dat");
  EXPECT_EQ(log.CopyFileSize(), int64_t{kLines} * (kLines - 1) / 2);
  // Records of one folder share their folder object.
  EXPECT_EQ(copy[0].Folder(), copy[99].Folder());
}

// An append the disk refuses ends the write with the error and leaves the log as it was.
TEST_F(MemorySavingLogTest, RefusedAppendIsReportedAndKeepsTheLog) {
  test::TFullFolderFileSystem full(std::filesystem::path(FLogPath).parent_path().string());
  full.IsFull = false;
  auto log = NewLog(full);
  log->SetDataFileName("/home/u/full.lbk");
  log->Open();
  const std::string before = test::ReadBytes(FLogPath);
  full.IsFull = true;
  try {
    log->WriteCopied(*MakeItem("/src/", "", "f", 10));
    ADD_FAILURE() << "the refused append was not reported";
  } catch (const TSystemError& error) {
    EXPECT_EQ(error.Code(), kErrorDiskFull);
  }
  EXPECT_EQ(test::ReadBytes(FLogPath), before);
}

}  // namespace
}  // namespace kiv
