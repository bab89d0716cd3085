/*
 * Tests the backup log. Write appends a summary record built from the copied, error and deleted
 * lists, and Open, WriteCopied and Close write a streamed record. Read, GetLogListView and
 * GetLBKNameList read records back. The fixture supplies the three lists, the log path and the
 * clock FNow, so every record header is predictable. NewLog builds a log bound to these, and the
 * tests check line layout, limits, conversion of the old layout and the handling of broken or
 * missing files.
 */
#include "log/BackupLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "LogTestSupport.h"
#include "log/MemorySavingLog.h"

namespace kiv {
namespace {

using test::LogFileLines;
using test::MakeItem;
using test::WriteLogFileLines;

class BackupLogTest : public test::TLogFixture {};

// Times are day fractions, so one second is 1/86400 of a day.
constexpr double kSecond = 1.0 / 86400;

TEST_F(BackupLogTest, SummaryRecordLinesAndByteTotals) {
  FCopy.Add(MakeItem("/data/", "", "root.txt", 100));
  FCopy.Add(MakeItem("/data/", "sub/deep", "a.txt", 200));
  FError.Add(MakeItem("/data/", "sub", "locked.txt", 40, 5));
  FMirroring.Add(MakeItem("/backup/", "old", "gone.txt", 3));
  FMirroring.Add(MakeItem("/backup/", "old", "gone2.txt", 2));
  auto log = NewLog();
  log->SetDataFileName("/home/u/設定.lbk");
  // 3723 seconds, written as 01:02:03.
  log->SetBackupTime((3600 + 2 * 60 + 3) * kSecond);
  log->SetErrorNo(beNoLogin);
  log->Write();

  // Header fields are the time, the settings file name without its folder, the elapsed time,
  // copied bytes 100+200, error bytes 40, deleted bytes 3+2, and the error number, 3 here; the
  // error line carries its Attr after a tab.
  const std::vector<std::string> expected = {
      "KivBackupログファイル\tVer.\t1",
      "【2024/03/05 07:08:09】\t設定.lbk\t01:02:03\t300\t40\t5\t3",
      "コピーファイル\t2",
      "/data/root.txt",
      "/data/sub/deep/a.txt",
      "エラーファイル\t1",
      "/data/sub/locked.txt\t5",
      "削除ファイル\t2",
      "/backup/old/gone.txt",
      "/backup/old/gone2.txt",
  };
  EXPECT_EQ(LogFileLines(FLogPath), expected);

  // A second record goes after the first; the empty one still has its three heads.
  FCopy.Clear();
  FError.Clear();
  FMirroring.Clear();
  // One second later on the fixture clock, so the second header differs in its last digit.
  FNow += kSecond;
  log->SetBackupTime(0);
  log->SetErrorNo(beNoError);
  log->Write();
  std::vector<std::string> twice = expected;
  twice.insert(twice.end(), {"【2024/03/05 07:08:10】\t設定.lbk\t00:00:00\t0\t0\t0\t0",
                             "コピーファイル\t0", "エラーファイル\t0", "削除ファイル\t0"});
  EXPECT_EQ(LogFileLines(FLogPath), twice);
}

TEST_F(BackupLogTest, ReadGivesBackTheRecord) {
  FCopy.Add(MakeItem("/data/", "", "root.txt", 100));
  FCopy.Add(MakeItem("/data/", "sub", "a b.txt", 200));
  FCopy.Add(MakeItem("/", "", "top.txt", 1));
  FError.Add(MakeItem("/data/", "sub", "locked.txt", 40, 32));
  FMirroring.Add(MakeItem("/backup/", "old", "gone.txt", 3));
  auto writer = NewLog();
  writer->SetDataFileName("/home/u/a.lbk");
  writer->SetBackupTime(65 * kSecond);
  writer->SetErrorNo(beCipherAlgorithmDifferent);
  writer->Write();
  const std::vector<std::string> copied = {"/data/root.txt", "/data/sub/a b.txt", "/top.txt"};

  // The reader's own lists start filled: Read empties them first.
  TFileInfoList copy;
  TFileInfoList error;
  TFileInfoList deleted;
  // A stale item shows that Read empties the list before filling it.
  copy.Add(MakeItem("/stale/", "", "x", 1));
  auto reader = std::make_unique<TMemorySavingLog>();
  reader->SetLogFileName(FLogPath);
  reader->SetCopyFileList(&copy);
  reader->SetErrorFileList(&error);
  reader->SetMirroringFileList(&deleted);
  reader->Read(0, "");

  ASSERT_EQ(copy.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copy[i].FileName(), copied[i]);
  }
  EXPECT_EQ(copy[1].Name(), "a b.txt");
  ASSERT_EQ(error.Count(), 1);
  EXPECT_EQ(error[0].FileName(), "/data/sub/locked.txt");
  EXPECT_EQ(error[0].Attr, 32);
  ASSERT_EQ(deleted.Count(), 1);
  EXPECT_EQ(deleted[0].FileName(), "/backup/old/gone.txt");
  // 100 + 200 + 1 from the three copied items.
  EXPECT_EQ(reader->CopyFileSize(), 301);
  EXPECT_EQ(reader->ErrorFileSize(), 40);
  EXPECT_EQ(reader->MirroringFileSize(), 3);
  EXPECT_NEAR(reader->BackupTime(), 65 * kSecond, 1e-9);
  EXPECT_EQ(reader->ErrorNo(), beCipherAlgorithmDifferent);
  // Every path read back is absolute without dot components, so none counts as untrusted.
  EXPECT_EQ(reader->UntrustedCount(), 0);
}

TEST_F(BackupLogTest, ElapsedTimeIsWrittenAndReadBackExactly) {
  const struct {
    double Seconds;
    const char* Text;
  } cases[] = {
      {0, "00:00:00"},
      {59, "00:00:59"},
      {23 * 3600 + 59 * 60 + 59, "23:59:59"},
      {25 * 3600 + 1, "25:00:01"},                   // a whole day and more
      {100 * 3600 + 5 * 60 + 6, "100:05:06"},        // three hour digits
      {1234 * 3600 + 59 * 60 + 58, "1234:59:58"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    std::filesystem::remove(FLogPath);
    auto log = NewLog();
    log->SetDataFileName("a.lbk");
    // Hours are not wrapped at 24 and take as many digits as needed.
    log->SetBackupTime(c.Seconds * kSecond);
    log->Write();
    EXPECT_EQ(LogFileLines(FLogPath)[1], std::string("【2024/03/05 07:08:09】\ta.lbk\t") + c.Text +
                                             "\t0\t0\t0\t0");
    // Reset first so the value compared comes from the file; the tolerance is a tenth of a
    // millisecond.
    log->SetBackupTime(-1);
    log->Read(0, "");
    EXPECT_NEAR(log->BackupTime() / kSecond, c.Seconds, 1e-4);
  }
}

TEST_F(BackupLogTest, HistoryTimesKeepsThatManyRecordsAfterWrite) {
  const struct {
    int32_t HistoryTimes;
    std::vector<std::string> Names;
  } cases[] = {
      {0, {"1", "2", "3", "4", "new"}},  // no limit
      {1, {"new"}},
      {3, {"3", "4", "new"}},
      {4, {"2", "3", "4", "new"}},
      {5, {"1", "2", "3", "4", "new"}},
      {9, {"1", "2", "3", "4", "new"}},
  };
  // Four older records of both kinds, then a fifth written with the limit: 0, or a limit of five
  // or more, keeps all, otherwise only the newest that many stay.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.HistoryTimes);
    std::filesystem::remove(FLogPath);
    // Summary and streamed records count alike.
    WriteSummary("1");
    WriteStreamed("2");
    WriteSummary("3");
    WriteStreamed("4");
    WriteSummary("new", c.HistoryTimes);
    EXPECT_EQ(RecordNames(), c.Names);
    // Trimming keeps the file header line.
    EXPECT_EQ(LogFileLines(FLogPath)[0], "KivBackupログファイル\tVer.\t1");
  }
}

TEST_F(BackupLogTest, ListsRowsNamesAndFiltersBySettingsFile) {
  WriteSummary("a.lbk");
  WriteStreamed("b.lbk");
  WriteSummary("A.lbk");
  WriteSummary("a.lbk");

  std::vector<std::string> names;
  // The list starts with a fixed item, then each settings file once in first-written order; A.lbk
  // does not appear beside a.lbk.
  NewLog()->GetLBKNameList(names);
  EXPECT_EQ(names, (std::vector<std::string>{"すべてを表示", "a.lbk", "b.lbk"}));

  std::vector<TLogListRow> rows;
  auto log = NewLog();
  log->GetLogListView(rows, "");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].DateTime, "2024/03/05 07:08:09");
  EXPECT_EQ(rows[1].LBKName, "b.lbk");
  EXPECT_EQ(rows[1].CopyCount, 1);  // streamed: its OK, DEL and ERR lines
  EXPECT_EQ(rows[1].DeleteCount, 1);
  EXPECT_EQ(rows[1].ErrorCount, 1);
  EXPECT_EQ(log->GetLogDataCount(), 4);

  // The filter compares exactly; row 0 of a filter is that settings file's oldest run.
  log->GetLogListView(rows, "a.lbk");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].DateTime, "2024/03/05 10:08:09");
  // Read takes its index among the records that pass the filter: 1 is the second a.lbk record, and
  // 0 with A.lbk is the only A.lbk one.
  log->Read(1, "a.lbk");
  ASSERT_EQ(FCopy.Count(), 1);
  EXPECT_EQ(FCopy[0].Name(), "a.lbk.txt");
  log->Read(0, "A.lbk");
  ASSERT_EQ(FCopy.Count(), 1);
  EXPECT_EQ(FCopy[0].Name(), "A.lbk.txt");
  // No matching record: nothing is read, the lists are only emptied.
  log->Read(5, "");
  EXPECT_EQ(FCopy.Count(), 0);
}

TEST_F(BackupLogTest, MissingLogFileIsReportedWithItsPath) {
  auto log = NewLog();
  std::vector<TLogListRow> rows;
  std::vector<std::string> names;
  // Each of the three reading calls must throw a TKivError with this same text built on the log
  // path.
  const std::string message = FLogPath + "が開けません";
  for (int call = 0; call < 3; ++call) {
    try {
      if (call == 0) log->Read(0, "");
      if (call == 1) log->GetLogListView(rows, "");
      if (call == 2) log->GetLBKNameList(names);
      ADD_FAILURE() << "call " << call << " did not throw";
    } catch (const TKivError& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
}

TEST_F(BackupLogTest, FileWithoutHeaderLineIsReadAndGetsItOnTheNextWrite) {
  // Writing into an existing empty file leaves the record as its first line.
  test::WriteBytes(FLogPath, "");
  FCopy.Add(MakeItem("/s/", "", "f", 5));
  auto log = NewLog();
  log->SetDataFileName("a.lbk");
  log->Write();
  ASSERT_EQ(LogFileLines(FLogPath)[0], "【2024/03/05 07:08:09】\ta.lbk\t00:00:00\t5\t0\t0\t0");

  log->Read(0, "");
  ASSERT_EQ(FCopy.Count(), 1);
  EXPECT_EQ(FCopy[0].FileName(), "/s/f");
  EXPECT_EQ(log->CopyFileSize(), 5);

  // The next Write puts the file header in front and keeps both records.
  log->Write();
  const std::vector<std::string> lines = LogFileLines(FLogPath);
  EXPECT_EQ(lines[0], "KivBackupログファイル\tVer.\t1");
  EXPECT_EQ(log->GetLogDataCount(), 2);
}

TEST_F(BackupLogTest, HeaderThatCannotHoldTheElapsedTimeKeepsTwoFields) {
  // Not a duration: the header keeps date-time and settings file; readers take 0. In an
  // empty file that header is the first line, and it must not pass for the old layout.
  test::WriteBytes(FLogPath, "");
  FCopy.Add(MakeItem("/s/", "", "f", 5));
  auto log = NewLog();
  log->SetDataFileName("a.lbk");
  log->SetErrorNo(beNoDestDrive);
  // NaN cannot be written as a duration.
  log->SetBackupTime(std::numeric_limits<double>::quiet_NaN());
  log->Write();
  const std::string before = test::ReadBytes(FLogPath);
  // Without the other fields the error number is lost, so Read reports beNoError and zero sizes.
  EXPECT_EQ(LogFileLines(FLogPath)[0], "【2024/03/05 07:08:09】\ta.lbk");

  log->Read(0, "");
  // The bytes stay the same: a two-field first line is not taken for the old layout and converted.
  EXPECT_EQ(test::ReadBytes(FLogPath), before) << "not converted as an old log";
  EXPECT_EQ(log->BackupTime(), 0);
  EXPECT_EQ(log->CopyFileSize(), 0);
  EXPECT_EQ(log->ErrorNo(), beNoError);
  ASSERT_EQ(FCopy.Count(), 1);
  EXPECT_EQ(FCopy[0].FileName(), "/s/f");
}

TEST_F(BackupLogTest, OldLayoutIsConvertedOnFirstLoad) {
  // Older versions: CP932 without a byte-order mark, no file header, two-field record
  // headers, no deleted section.
  const std::vector<std::string> old = {
      "【2010/01/02 3:04:05】\told.lbk", "コピーファイル\t2", "/a/1.txt", "/a/2.txt",
      "エラーファイル\t1", "/a/3.txt\t5",
      "【2010/01/03 3:04:05】\told.lbk", "コピーファイル\t0", "エラーファイル\t0",
  };
  std::string text;
  for (const std::string& line : old) {
    // Old files use CRLF line ends and are stored in CP932.
    text += line + "\r\n";
  }
  test::WriteBytes(FLogPath, Utf8ToCp932(text));

  auto log = NewLog();
  // The first Read also converts the file in place.
  log->Read(0, "");
  ASSERT_EQ(FCopy.Count(), 2);
  EXPECT_EQ(FCopy[1].FileName(), "/a/2.txt");
  ASSERT_EQ(FError.Count(), 1);
  EXPECT_EQ(FError[0].Attr, 5);
  EXPECT_EQ(FMirroring.Count(), 0);

  // Conversion adds the file header and a deleted section with count 0 after each record; old
  // headers keep their two fields and their time format.
  const std::vector<std::string> converted = {
      "KivBackupログファイル\tVer.\t1",
      "【2010/01/02 3:04:05】\told.lbk", "コピーファイル\t2", "/a/1.txt", "/a/2.txt",
      "エラーファイル\t1", "/a/3.txt\t5", "削除ファイル\t0",
      "【2010/01/03 3:04:05】\told.lbk", "コピーファイル\t0", "エラーファイル\t0",
      "削除ファイル\t0",
  };
  EXPECT_EQ(LogFileLines(FLogPath), converted);
  EXPECT_EQ(log->GetLogDataCount(), 2);
}

TEST_F(BackupLogTest, CorruptLogIsReportedAndLeftAsItWas) {
  // A count that does not match its lines.
  const std::vector<std::string> cases[] = {
      {"KivBackupログファイル\tVer.\t1", "【2024/01/01 00:00:00】\ta.lbk\t00:00:00\t0\t0\t0\t0",
       "コピーファイル\t3", "/a", "エラーファイル\t0", "削除ファイル\t0"},
      {"KivBackupログファイル\tVer.\t1", "【2024/01/01 00:00:00】\ta.lbk\t00:00:00\t0\t0\t0\t0",
       "コピーファイル\tx", "エラーファイル\t0", "削除ファイル\t0"},
  };
  for (const auto& lines : cases) {
    // The cases are a copy count of 3 with only one path, and a count that is not a number.
    WriteLogFileLines(FLogPath, lines);
    const std::string before = test::ReadBytes(FLogPath);
    auto log = NewLog();
    log->SetDataFileName("b.lbk");
    try {
      // Write refuses to add to the broken log, and neither Write nor Read changes its bytes.
      log->Write();
      ADD_FAILURE() << "Write accepted a broken log";
    } catch (const TKivError& error) {
      EXPECT_STREQ(error.what(), "ログファイルが壊れている可能性があります");
    }
    EXPECT_THROW(log->Read(0, ""), ELogFormatError);
    EXPECT_EQ(test::ReadBytes(FLogPath), before);
  }
}

// Saving fails at the last step: the old log must survive whole.
class TFailingWrite : public TFileSystemWrapper {
 public:
  using TFileSystemWrapper::TFileSystemWrapper;
  // Every whole-file write throws a system error with code 112, which Write must pass on
  // unchanged.
  void WriteWholeFile(const std::string& path, const std::string&) override {
    throw TSystemError("disk full", 112);
  }
};

TEST_F(BackupLogTest, FailedSaveLeavesTheOldLog) {
  WriteSummary("a.lbk");
  const std::string before = test::ReadBytes(FLogPath);
  TFailingWrite failing(TFileSystem::Default());
  auto log = NewLog(failing);
  log->SetDataFileName("b.lbk");
  // A limit of 1 would drop the earlier record, so any partial save would show in the bytes.
  log->SetHistoryTimes(1);
  try {
    log->Write();
    ADD_FAILURE() << "no error";
  } catch (const TSystemError& error) {
    EXPECT_EQ(error.Code(), 112);
  }
  // The earlier file must stay byte for byte.
  EXPECT_EQ(test::ReadBytes(FLogPath), before);
}

TEST_F(BackupLogTest, NamesWithTabAndLineBreaksStayOnOneLine) {
  // Tab, CR and LF in names would break the line and field layout.
  FCopy.Add(MakeItem("/d/", "x\ty", "a\tb\rc\nd.txt", 1));
  FError.Add(MakeItem("/d/", "", "e\tf", 2, 123));
  auto log = NewLog();
  log->SetDataFileName("/s/my\tsettings.lbk");
  log->Write();
  const std::vector<std::string> lines = LogFileLines(FLogPath);
  // Seven lines: file header, record header, three section heads, one copy line and one error
  // line.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "【2024/03/05 07:08:09】\tmy[09]settings.lbk\t00:00:00\t1\t2\t0\t0");
  EXPECT_EQ(lines[3], "/d/x[09]y/a[09]b[0D]c[0A]d.txt");
  // The tab before 123 is the field separator; the one in the name is escaped.
  EXPECT_EQ(lines[5], "/d/e[09]f\t123");

  log->Read(0, "");
  ASSERT_EQ(FError.Count(), 1);
  // Read does not undo the escaping; the name comes back with [09].
  EXPECT_EQ(FError[0].FileName(), "/d/e[09]f");
  EXPECT_EQ(FError[0].Attr, 123);
}

TEST(LogTextTest, TrustedPathsAreAbsoluteWithoutDotComponents) {
  const struct {
    const char* Path;
    bool Trusted;
  } cases[] = {
      {"/home/u/a.txt", true},
      {"/a..b/c.", true},  // dots inside a name are fine
      {"/", true},
      {"", false},
      {"relative/a.txt", false},
      {"C:\\data\\a.txt", false},
      {"/data/../etc/passwd", false},
      {"/data/..", false},
      {"/data/./a", false},
      {"/../a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTrustedLogFileName(c.Path), c.Trusted) << c.Path;
  }
  // The explicit length 4 keeps the embedded NUL, which makes the path untrusted.
  EXPECT_FALSE(IsTrustedLogFileName(std::string("/a\0b", 4)));
}

// A run that an error ended keeps the number and the message in its record, in both
// record kinds, where readers that know seven header fields pass over it; the next
// record, without an error, reads back without a message.
TEST_F(BackupLogTest, ErrorThatEndedTheRunIsKeptWithItsMessage) {
  // The CRLF and the tab each become one space in the stored field.
  const std::string message = "フォルダのチェックに失敗しました[1392]\r\nフォルダが\t壊れています";
  const std::string field = "フォルダのチェックに失敗しました[1392] フォルダが 壊れています";
  const TDateTime start = FNow;
  for (const bool isStreamed : {false, true}) {
    SCOPED_TRACE(isStreamed ? "streamed" : "summary");
    FNow = start;
    std::filesystem::remove(FLogPath);
    FCopy.Clear();
    FCopy.Add(MakeItem("/data/", "", "a.txt", 7));
    auto log = NewLog();
    log->SetDataFileName("a.lbk");
    log->SetErrorMessage(message);
    log->SetErrorNo(beBackupFailed);
    if (isStreamed) {
      // The streamed header takes the number set before Open, and the END line the one set before
      // Close.
      log->SetErrorNo(beNotSourceFolder);  // a check before the run began
      log->Open();
      log->WriteCopied(FCopy[0]);
      log->SetErrorNo(beBackupFailed);
      log->Close();
    } else {
      log->Write();
    }
    const std::vector<std::string> lines = LogFileLines(FLogPath);
    if (isStreamed) {
      ASSERT_EQ(lines.size(), 5u);
      // Written at Open: 0 copied bytes and error number 1.
      EXPECT_EQ(lines[1], "【2024/03/05 07:08:09】\ta.lbk\t00:00:00\t0\t0\t0\t1");
      // The END line adds the time, the number set before Close, 19, and the message.
      EXPECT_EQ(lines[4], "<END>\t2024/03/05 07:08:09\t19\t" + field);
    } else {
      ASSERT_GE(lines.size(), 2u);
      // The summary header carries the message as an eighth field after error number 19.
      EXPECT_EQ(lines[1], "【2024/03/05 07:08:09】\ta.lbk\t00:00:00\t7\t0\t0\t19\t" + field);
    }

    auto reader = NewLog();
    reader->Read(0, "");
    // Both kinds give back the number and the message from wherever they were stored.
    EXPECT_EQ(reader->ErrorNo(), beBackupFailed);
    EXPECT_EQ(reader->ErrorMessage(), field);
    EXPECT_EQ(FCopy.Count(), 1);
    std::vector<TLogListRow> rows;
    reader->GetLogListView(rows, "");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].CopyCount, 1);

    FNow += kSecond;
    // A second record without an error, read at index 1, has no message.
    auto clean = NewLog();
    clean->SetDataFileName("a.lbk");
    clean->Write();
    reader->Read(1, "");
    EXPECT_EQ(reader->ErrorNo(), beNoError);
    EXPECT_EQ(reader->ErrorMessage(), "");
  }
}

TEST(LogTextTest, ErrorNumberMessages) {
  // Twenty messages indexed by error number; a number past the table gives an empty text.
  EXPECT_EQ(ErrorNoBeforBackupMessage.size(), 20u);
  EXPECT_STREQ(ErrorNoBeforBackupMessage[beNoError], "エラーなし");
  EXPECT_STREQ(ErrorNoBeforBackupMessage[beWpdDeviceOpen], "間接指定のWPD機能でデバイスが開けません");
  EXPECT_EQ(ErrorNoBeforBackupText(beCipherAlgorithmDifferent),
            "バックアップ先ファイルと暗号化アルゴリズムが異なる可能性があります");
  EXPECT_EQ(ErrorNoBeforBackupText(beBackupFailed), "バックアップ中にエラーが発生しました");
  EXPECT_EQ(ErrorNoBeforBackupText(static_cast<TErrorNoBeforBackup>(20)), "");
  // Error numbers are written into log headers, so their values must not shift.
  EXPECT_EQ(static_cast<int>(beOverrideHistoryFolder), 17);
}

}  // namespace
}  // namespace kiv
