// Runs the real KivBackup program unattended over temporary folders, as cron or a
// systemd timer would, and checks what it leaves on disk, in the log and in its status.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <regex>

#include "TestSupport.h"
#include "platform/TextCodec.h"
#include "settings/BackupInfoListFile.h"
#include "settings/DateTime.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::At;
using test::MakeTree;
using test::WriteBytes;

// Result of one run of the program: the exit status, or -1 when the program did not exit normally
// (for example, killed by a signal), plus everything it wrote to stdout and stderr.
struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Each test gets a fresh scratch folder FDir. The source folder "src" exists from SetUp on. The
// destination "dst" does not, so a test either fills it with MakeTree or leaves it to the program
// to create. The settings file run.lbk and the env file run.env both lie in FDir, and Run always
// passes both.
class KivBackupRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSource = FDir / "src";
    FDest = FDir / "dst";
    fs::create_directories(FSource);
    // Ten log records are kept unless a test rewrites the env file.
    WriteEnv(10);
  }

  // INI-style env file that turns logging on, puts the log at FDir/Log.txt, and sets HistoryTimes.
  // HistoryTimes is the number of run records the log keeps: with 3, five runs leave three
  // headers.
  void WriteEnv(int historyTimes) {
    WriteBytes(FDir / "run.env", "[Log]\nIsLogWrite=1\nFileName=" + (FDir / "Log.txt") +
                                     "\nHistoryTimes=" + std::to_string(historyTimes) + "\n");
  }

  std::unique_ptr<TBackupInfo> Entry(const std::string& source, const std::string& dest,
                                     bool mirroring = false) {
    // The caller owns the returned entry and moves it into a TBackupInfoList. Mirroring is off
    // unless asked for, and no other condition is set.
    auto info = std::make_unique<TBackupInfo>();
    info->Title = "e2e";
    info->InputSourceFolder = source;
    info->InputDestFolder = dest;
    info->BackupCondition.IsMirroring = mirroring;
    return info;
  }

  void WriteSettings(TBackupInfoList& list) {
    // The file object only points at the list, so the list must stay alive until Write() returns.
    TBackupInfoListFile file;
    file.FileName = FDir / "run.lbk";
    file.BackupInfoList = &list;
    file.Write();
  }
  void WriteSettings(std::unique_ptr<TBackupInfo> info) {
    // The local list outlives the Write() inside the other overload, which is all that overload
    // needs.
    TBackupInfoList list;
    list.Add(std::move(info));
    WriteSettings(list);
  }

  // Prefix: a command that starts the program (see RunWithDiskAt).
  TRun Run(const std::string& extra = "", const std::string& prefix = "") {
    // Output goes to files in FDir rather than pipes. stdin comes from /dev/null, so a prompt
    // reads end-of-file instead of waiting on a terminal.
    const std::string out = FDir / "stdout", err = FDir / "stderr";
    // Every path is wrapped in single quotes for the shell. "extra" goes in as it is, so a caller
    // quotes its own options, as dbOption does. "prefix" goes before the program, for example "env
    // -u ..." or an unshare wrapper.
    const std::string command = prefix + "'" + KIVBACKUP_EXE + "' '-AUTO:" + (FDir / "run.lbk") +
                                "' '-ENV:" + (FDir / "run.env") + "' " + extra + " >'" + out +
                                "' 2>'" + err + "' </dev/null";
    const int raw = std::system(command.c_str());
    TRun run;
    // A run that dies by a signal becomes -1, so it can never match an expected status of 0 or 1.
    run.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.Out = ReadBytes(out);
    run.Err = ReadBytes(err);
    return run;
  }

  std::vector<std::string> LogLines() {
    // The log is decoded with DecodeText before splitting, so tests compare plain UTF-8 lines
    // whatever encoding the program wrote.
    return SplitLines(DecodeText(ReadBytes(FDir / "Log.txt")).Text);
  }
  // The record headers of the log ("【date】<TAB>file<TAB>time<TAB>bytes...").
  std::vector<std::string> RecordHeaders() {
    std::vector<std::string> headers;
    for (const std::string& line : LogLines()) {
      // rfind(x, 0) == 0 is a prefix test: only lines that begin with the 【 bracket count as
      // record headers.
      if (line.rfind("【", 0) == 0) headers.push_back(line);
    }
    return headers;
  }

  static void SetTime(const std::string& path, int64_t seconds, long nanoseconds = 0) {
    // UTIME_OMIT in the first slot leaves the access time alone, and only the modification time is
    // set. An ASSERT inside this helper returns only from the helper, so the test goes on.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  static timespec MTime(const std::string& path) {
    // The stat result is not checked. A missing file leaves st zeroed, so the caller's time
    // comparison fails instead of crashing.
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtim;
  }

  test::TTempDir FDir;
  std::string FSource, FDest;
};

TEST_F(KivBackupRunTest, CopiesWithTimesThenARerunCopiesNothing) {
  // a.txt gets a nanosecond part and mode 0640, so the checks below prove both survive the copy,
  // not just the seconds.
  MakeTree(FSource, {{"a.txt", "alpha", At(1600000000, 123456789).WithMode(0640)},
                     {"sub/deeper/b.bin", std::string(100000, 'b')}});
  WriteSettings(Entry(FSource, FDest));

  TRun first = Run();
  EXPECT_EQ(first.Status, 0) << first.Err;
  EXPECT_NE(first.Out.find("コピーファイル数： 2"), std::string::npos) << first.Out;
  EXPECT_EQ(ReadBytes(FDest + "/a.txt"), "alpha");
  EXPECT_EQ(ReadBytes(FDest + "/sub/deeper/b.bin"), std::string(100000, 'b'));
  EXPECT_EQ(MTime(FDest + "/a.txt").tv_sec, 1600000000);
  EXPECT_EQ(MTime(FDest + "/a.txt").tv_nsec, 123456789);
  struct stat st {};
  ::stat((FDest + "/a.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // The second run finds every destination file matching its source, so it copies nothing but
  // still writes a log record.
  TRun second = Run();
  EXPECT_EQ(second.Status, 0) << second.Err;
  EXPECT_NE(second.Out.find("コピーファイル数： 0"), std::string::npos) << second.Out;

  // The log holds one record per run with the byte totals and the copied files.
  const std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  // The first line of the log is its header with format version 1, ahead of any record.
  EXPECT_EQ(lines[0], "KivBackupログファイル\tVer.\t1");
  const std::vector<std::string> headers = RecordHeaders();
  ASSERT_EQ(headers.size(), 2u);
  // The header holds 100005 bytes: the 5 of "alpha" plus the 100000 of b.bin. Only the first run
  // copied both files, so this is its record. The settings file's name and three zero counters
  // follow the date.
  EXPECT_TRUE(std::regex_match(headers[0], std::regex("【\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d】\trun\\.lbk\t\\d\\d:\\d\\d:\\d\\d\t100005\t0\t0\t0")))
      << headers[0];
  // Each copied file appears in the record as its own line, holding its full destination path.
  EXPECT_NE(std::find(lines.begin(), lines.end(), FDest + "/a.txt"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "コピーファイル\t0"), lines.end());
}

TEST_F(KivBackupRunTest, TimesWithinThreeSecondsCountAsEqual) {
  // same.txt is 2 s newer than its destination copy and newer.txt is 4 s newer. Only the gap above
  // three seconds triggers a copy, even though both files differ in content.
  MakeTree(FSource, {{"same.txt", "1234", At(1600000002)}, {"newer.txt", "1234", At(1600000004)}});
  MakeTree(FDest, {{"same.txt", "old!", At(1600000000)}, {"newer.txt", "old!", At(1600000000)}});
  WriteSettings(Entry(FSource, FDest));

  EXPECT_EQ(Run().Status, 0);
  EXPECT_EQ(ReadBytes(FDest + "/same.txt"), "old!");
  EXPECT_EQ(ReadBytes(FDest + "/newer.txt"), "1234");
}

TEST_F(KivBackupRunTest, MirroringDeletesWhatTheSourceLostAndKeepsHistoryFolders) {
  MakeTree(FSource, {{"keep.txt", "k"}, {"skip.tmp", "t"}});
  // The destination holds a stray file, a whole stray folder tree, and a file matching the
  // exclusion. It also holds a folder carrying the history marker file, which is not in the
  // source.
  MakeTree(FDest, {{"gone/deeper/x.txt", "x"},
                   {"stray.txt", "s"},
                   {"excluded.tmp", "e"},
                   {"old/history/KivBackup世代管理フォルダ", "marker"},
                   {"old/history/kept.txt", "h"}});
  auto info = Entry(FSource, FDest, true);
  info->SubJectFileCondition.NoConditionList = {"*.tmp"};
  WriteSettings(std::move(info));

  TRun run = Run();
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(fs::exists(FDest + "/keep.txt"));
  // The excluded file is neither copied nor, in the destination, kept: mirroring removes
  // excluded.tmp as well.
  EXPECT_FALSE(fs::exists(FDest + "/skip.tmp"));
  EXPECT_FALSE(fs::exists(FDest + "/stray.txt"));
  EXPECT_FALSE(fs::exists(FDest + "/excluded.tmp"));
  EXPECT_FALSE(fs::exists(FDest + "/gone"));
  // A folder with the marker survives mirroring together with its contents, although the source
  // has no "old" folder.
  EXPECT_EQ(ReadBytes(FDest + "/old/history/kept.txt"), "h");
  const std::vector<std::string> lines = LogLines();
  // A file that mirroring deletes is logged by its full destination path.
  EXPECT_NE(std::find(lines.begin(), lines.end(), FDest + "/stray.txt"), lines.end());
}

TEST_F(KivBackupRunTest, ReadOnlyDestinationIsReplacedAndEmptyFoldersAreCreated) {
  MakeTree(FSource, {{"file.txt", "new contents"}, {"empty/inner/"}});
  // The destination file is read-only (0444) and older than the source. With IsDestFileProtection
  // set, the run must still replace it.
  MakeTree(FDest, {{"file.txt", "old", At(1000000000).WithMode(0444)}});
  auto info = Entry(FSource, FDest);
  info->IsDestFileProtection = true;
  WriteSettings(std::move(info));

  EXPECT_EQ(Run().Status, 0);
  EXPECT_EQ(ReadBytes(FDest + "/file.txt"), "new contents");
  EXPECT_TRUE(fs::is_directory(FDest + "/empty/inner"));
  // Only the top level of the destination is checked: no name beginning with "KivBackup" may be
  // left there after the replacement.
  for (const auto& entry : fs::directory_iterator(FDest)) {
    EXPECT_EQ(entry.path().filename().string().rfind("KivBackup", 0), std::string::npos);
  }
}

TEST_F(KivBackupRunTest, LogKeepsOnlyTheConfiguredNumberOfRecords) {
  WriteBytes(FSource + "/a.txt", "a");
  WriteSettings(Entry(FSource, FDest));
  WriteEnv(3);
  // Each run writes a record even when it copies nothing, so five runs produce five records, and
  // only the newest three are kept.
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(Run().Status, 0);
  }
  EXPECT_EQ(RecordHeaders().size(), 3u);
}

// "SILENTMEMSAVE": the run goes folder by folder and streams its record into the log; a
// normal run afterwards still reads and extends the same log.
TEST_F(KivBackupRunTest, MemorySavingRunStreamsItsRecordAndMirrorsFolders) {
  MakeTree(FSource, {{"a.txt", "alpha"}, {"sub/b.txt", "beta"}});
  MakeTree(FDest, {{"stale/inner/old.txt", "old"}});
  WriteSettings(Entry(FSource, FDest, true));

  TRun run = Run("-SILENTMEMSAVE");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadBytes(FDest + "/a.txt"), "alpha");
  EXPECT_EQ(ReadBytes(FDest + "/sub/b.txt"), "beta");
  EXPECT_FALSE(fs::exists(FDest + "/stale"));

  std::vector<std::string> streamed;
  for (const std::string& line : LogLines()) {
    if (line.rfind("<", 0) == 0 || line.rfind("OK\t", 0) == 0 || line.rfind("DEL\t", 0) == 0) {
      // Keeps a line up to its second tab, for example "OK\t<path>\t..." becomes "OK\t<path>". A
      // line with fewer than two tabs is kept whole, because npos + 1 wraps to 0.
      streamed.push_back(line.substr(0, line.find('\t', line.find('\t') + 1)));
    }
  }
  // Exactly five lines: the start marker, two copies, one deletion and the end marker. Anything
  // more would mean a file was handled twice.
  ASSERT_EQ(streamed.size(), 5u);
  EXPECT_EQ(streamed[0].substr(0, 8), "<START>\t");
  EXPECT_EQ(streamed[1], "OK\t" + FDest + "/sub/b.txt");  // the sub-folder first
  EXPECT_EQ(streamed[2], "OK\t" + FDest + "/a.txt");
  // Mirroring removes the whole stale tree, and the deletion is logged by the file inside it.
  EXPECT_EQ(streamed[3], "DEL\t" + FDest + "/stale/inner/old.txt");
  EXPECT_EQ(streamed[4].substr(0, 6), "<END>\t");

  WriteBytes(FSource + "/c.txt", "gamma");
  EXPECT_EQ(Run().Status, 0);
  // Two headers mean the normal run parsed the streamed record as a record and appended its own
  // after it.
  EXPECT_EQ(RecordHeaders().size(), 2u);

  // Zip entries cannot run folder by folder: refused, the run fails.
  auto zip = Entry(FSource, FDir / "zip");
  zip->IsArchiver = true;
  zip->ArchiverFileName = "a.zip";
  WriteSettings(std::move(zip));
  TRun refused = Run("-SILENTMEMSAVE");
  EXPECT_NE(refused.Status, 0);
  EXPECT_NE(refused.Err.find("省メモリバックアップ時圧縮機能は使用できません"), std::string::npos) << refused.Err;
  // The refusal comes before any work: the archive is never created.
  EXPECT_FALSE(fs::exists(FDir / "zip/a.zip"));
}

// The fast file check: the database, not the destination, says what is there. A file
// deleted from the destination by hand is not copied again until the database is rebuilt.
TEST_F(KivBackupRunTest, FastFileCheckTrustsTheDatabaseUntilItIsRebuilt) {
  MakeTree(FSource, {{"a.txt", "alpha"}, {"sub/b.txt", "beta"}});
  auto entry = Entry(FSource, FDest);
  entry->IsHighSpeedFileCheck = true;
  WriteSettings(std::move(entry));
  const std::string database = FDir / "db.his";
  // Quoted here because Run inserts extra options without quoting them.
  const std::string dbOption = "'-FILELISTDB:" + database + "'";

  TRun first = Run(dbOption);
  EXPECT_EQ(first.Status, 0) << first.Err;
  EXPECT_EQ(ReadBytes(FDest + "/sub/b.txt"), "beta");
  const std::string records = DecodeText(ReadBytes(database)).Text;
  EXPECT_NE(records.find("b.txt"), std::string::npos);

  // The file disappears from the destination only. The database still lists it, so the next run
  // sees nothing to copy.
  fs::remove(FDest + "/sub/b.txt");
  TRun second = Run(dbOption);
  EXPECT_EQ(second.Status, 0) << second.Err;
  EXPECT_NE(second.Out.find("コピーファイル数： 0"), std::string::npos) << second.Out;
  EXPECT_FALSE(fs::exists(FDest + "/sub/b.txt"));

  // The options add up: the database is rebuilt, then the file runs and copies the file.
  TRun rebuild = Run("'-RESETFILELISTDB:" + database + "'");
  EXPECT_EQ(rebuild.Status, 0) << rebuild.Err;
  EXPECT_NE(rebuild.Out.find("コピーファイル数： 1"), std::string::npos) << rebuild.Out;
  EXPECT_EQ(ReadBytes(FDest + "/sub/b.txt"), "beta");
  // The rebuilt database now lists sub/b.txt again, so a normal run copies nothing.
  TRun third = Run(dbOption);
  EXPECT_EQ(third.Status, 0) << third.Err;
  EXPECT_NE(third.Out.find("コピーファイル数： 0"), std::string::npos) << third.Out;

  // A database with a broken date stops the run before anything is copied.
  WriteBytes(database, EncodeUtf16LELines({FDest + "/sub\tb.txt\t4\tnot-a-date\t32"}));
  // The database written above lists only sub/b.txt. a.txt, removed here, would therefore be
  // copied by any run that got as far as copying, so its absence afterwards shows the run stopped
  // first.
  fs::remove(FDest + "/a.txt");
  TRun broken = Run(dbOption);
  EXPECT_NE(broken.Status, 0);
  EXPECT_NE(broken.Err.find("高速ファイルチェックDBのファイル更新日時が壊れています"), std::string::npos)
      << broken.Err;
  EXPECT_FALSE(fs::exists(FDest + "/a.txt"));
}

TEST_F(KivBackupRunTest, RunLevelErrorsOfASilentRun) {
  struct Case {
    const char* name;
    // Fills the settings list for one case.
    std::function<void(TBackupInfoList&)> make;
    // The number that must end the single record header, after a tab.
    int errorNo;
    // Whether the entry backing up "other" into FDest/2 still runs.
    bool copiesOther;
  };
  const std::string other = FDir / "other";
  MakeTree(other, {{"o.txt", "o"}});
  MakeTree(FSource, {{"s.txt", "s"}});
  const Case cases[] = {
      {"duplicate destinations stop the whole run",
       [&](TBackupInfoList& list) {
         list.Add(Entry(FSource, FDest));
         // The trailing slash does not make the second destination distinct: the two count as
         // duplicates, and nothing is copied.
         list.Add(Entry(other, FDest + "/"));
       },
       7, false},
      {"a missing source leaves only that entry out",
       [&](TBackupInfoList& list) {
         list.Add(Entry(FDir / "missing", FDest + "/1"));
         list.Add(Entry(other, FDest + "/2"));
       },
       1, true},
      {"an <INP> folder cannot be asked for",
       [&](TBackupInfoList& list) {
         // A silent run cannot ask for a folder, so this entry fails with 14 while the next entry
         // still runs.
         list.Add(Entry("<INP>", FDest + "/1"));
         list.Add(Entry(other, FDest + "/2"));
       },
       14, true},
      {"nested destinations where the outer one mirrors stop the whole run",
       [&](TBackupInfoList& list) {
         // The nested entry comes first. The mirroring outer destination that contains it still
         // stops the whole run, whatever the order.
         list.Add(Entry(other, FDest + "/2"));
         list.Add(Entry(FSource, FDest, true));
       },
       7, false},
      {"nested source and destination are refused",
       [&](TBackupInfoList& list) {
         list.Add(Entry(FSource, FSource + "/backup", true));
         list.Add(Entry(other, FDest + "/2"));
       },
       7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting the destination and the log lets each case expect exactly one record header of its
    // own.
    fs::remove_all(FDest);
    fs::remove(FDir / "Log.txt");
    TBackupInfoList list;
    c.make(list);
    WriteSettings(list);
    TRun run = Run();
    EXPECT_EQ(run.Status, 1) << run.Out << run.Err;
    EXPECT_FALSE(run.Err.empty());
    const std::vector<std::string> headers = RecordHeaders();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_TRUE(headers[0].ends_with("\t" + std::to_string(c.errorNo))) << headers[0];
    EXPECT_EQ(fs::exists(FDest + "/2/o.txt"), c.copiesOther);
    EXPECT_FALSE(fs::exists(FSource + "/backup"));
  }
}

TEST_F(KivBackupRunTest, ZipEntryKeepsItsFolderAsOneArchive) {
  MakeTree(FSource, {{"a.txt", "alpha"}, {"sub/b.txt", "bravo"}});
  auto info = Entry(FSource, FDest, true);
  info->IsArchiver = true;
  info->ArchiverMode = amIncrement;
  // A non-ASCII archive name checks that the name survives into the destination unchanged.
  info->ArchiverFileName = "写真.zip";
  WriteSettings(std::move(info));

  TRun first = Run();
  EXPECT_EQ(first.Status, 0) << first.Err;
  const std::string archive = FDest + "/写真.zip";
  // Python's zipfile testzip() reads every member and checks its CRC, returning None when all are
  // sound. The sorted names go to a file for comparison, so python3 must be on PATH.
  const std::string check = "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                            "assert z.testzip() is None; print(sorted(z.namelist()))\" '" +
                            archive + "' > '" + (FDir / "names") + "'";
  ASSERT_EQ(std::system(check.c_str()), 0);
  // The folder member "sub/" is stored alongside the files.
  EXPECT_EQ(ReadBytes(FDir / "names"), "['a.txt', 'sub/', 'sub/b.txt']\n");
  const std::string before = ReadBytes(archive);
  EXPECT_EQ(Run().Status, 0);
  EXPECT_EQ(ReadBytes(archive), before);  // an unchanged run leaves the archive as it was
}

TEST_F(KivBackupRunTest, MissingSettingsFileIsAnErrorStatus) {
  // Built by hand rather than with Run, which always passes -ENV. Status 2 keeps a missing
  // settings file apart from the status 1 of failed runs.
  const std::string command = std::string("'") + KIVBACKUP_EXE + "' '-AUTO:" + (FDir / "none.lbk") +
                              "' >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 2);
}

// History in place: the second run keeps the version it replaces, and the one mirroring
// removes, in the dated folder of the run with its marker; before the run, history older
// than the period goes, while a folder holding a copied marker stays.
TEST_F(KivBackupRunTest, HistoryKeepsReplacedVersionsAndExpiresOldHistory) {
  const std::string marker = "KivBackup世代管理フォルダ";
  MakeTree(FSource, {{"docs/a.txt", "version 1", At(1600000000)}, {"docs/b.txt", "b"}});
  auto info = Entry(FSource, FDest, true);
  info->IsOverrideHistory = true;
  info->OverrideHistoryPeriod = 7;
  WriteSettings(std::move(info));
  TRun first = Run();
  ASSERT_EQ(first.Status, 0) << first.Err;

  // A dated history folder whose marker gives an old time and, on its second line, the folder's
  // own path. The marker is UTF-16LE with its byte order mark, as the program's markers are.
  const std::string expired = FDest + "/docs/世代 2000-01-01";
  const std::string copied = FDest + "/docs/copied";
  fs::create_directories(expired);
  fs::create_directories(copied);
  WriteBytes(expired + "/" + marker,
             std::string("\xFF\xFE", 2) + Utf8ToUtf16LE("2000/01/01 10:00:00\r\n" + expired + "\r\n"));
  WriteBytes(expired + "/x.txt", "x");
  // Same old time, but the marker names a path other than where it lies, as a marker copied from
  // elsewhere would.
  WriteBytes(copied + "/" + marker,
             std::string("\xFF\xFE", 2) + Utf8ToUtf16LE("2000/01/01 10:00:00\r\n/elsewhere\r\n"));
  WriteBytes(FSource + "/docs/a.txt", "version 2");
  SetTime(FSource + "/docs/a.txt", 1600000100);
  fs::remove(FSource + "/docs/b.txt");

  // The date is taken both before and after the run, so a run that crosses midnight still finds
  // its dated folder.
  const TDateTime before = Now();
  TRun second = Run();
  ASSERT_EQ(second.Status, 0) << second.Err;
  std::string dated = FDest + "/docs/" + FormatDateTime("'世代' yyyy-mm-dd", before);
  if (!fs::exists(dated)) dated = FDest + "/docs/" + FormatDateTime("'世代' yyyy-mm-dd", Now());
  EXPECT_EQ(ReadBytes(FDest + "/docs/a.txt"), "version 2");
  // The version the run replaced, and the file mirroring removed, both land in the dated folder of
  // this run.
  EXPECT_EQ(ReadBytes(dated + "/a.txt"), "version 1");
  EXPECT_EQ(ReadBytes(dated + "/b.txt"), "b");
  EXPECT_FALSE(fs::exists(FDest + "/docs/b.txt"));
  const std::vector<std::string> lines =
      SplitLines(DecodeText(ReadBytes(dated + "/" + marker)).Text);
  // The marker holds two lines: when the history was made, and the folder's own path.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d")))
      << lines[0];
  EXPECT_EQ(lines[1], dated);
  // The expired folder is gone because its marker date is far past the 7-day period. The copied
  // one stays because its marker names another path.
  EXPECT_FALSE(fs::exists(expired));
  EXPECT_TRUE(fs::exists(copied + "/" + marker));
}

// As an installed program or with "-APPDATAFOLDER", the per-user folder is made and
// holds the fast-check database; a plain settings file is the file "-AUTO" runs.
TEST_F(KivBackupRunTest, AppDataFolderHoldsTheDatabaseAndAPlainFileRuns) {
  WriteBytes(FSource + "/a.txt", "alpha");
  auto entry = Entry(FSource, FDest);
  entry->IsHighSpeedFileCheck = true;
  WriteSettings(std::move(entry));
  const std::string config = FDir / "config";
  // The settings file is given as a plain argument with a bare -AUTO. XDG_CONFIG_HOME moves the
  // per-user folder into the test folder, so no real configuration is touched.
  const std::string command = "XDG_CONFIG_HOME='" + config + "' '" + KIVBACKUP_EXE + "' '" +
                              (FDir / "run.lbk") + "' -WINMIN -TASKTRAY -AUTO -APPDATAFOLDER '-ENV:" +
                              (FDir / "run.env") + "' >/dev/null 2>'" + (FDir / "stderr") + "'";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0) << ReadBytes(FDir / "stderr");
  EXPECT_EQ(ReadBytes(FDest + "/a.txt"), "alpha");
  // The fast-check database lies below the redirected XDG_CONFIG_HOME and records the copied file.
  const std::string database = config + "/Trellmoor/KivBackup/FileList.his";
  EXPECT_NE(DecodeText(ReadBytes(database)).Text.find("a.txt"), std::string::npos);
}

// A damaged archive ends the run: the log record carries error 19 and the reader's
// message, and the exit status is not 0.
TEST_F(KivBackupRunTest, RunEndedByADamagedArchiveSaysSoInLogAndStatus) {
  WriteBytes(FSource + "/a.txt", "alpha");
  fs::create_directories(FDest);
  // The file only begins like a zip file, so the archive reader fails on it.
  WriteBytes(FDest + "/a.zip", "PK\x03\x04 this is no archive");
  auto info = Entry(FSource, FDest);
  info->IsArchiver = true;
  info->ArchiverMode = amIncrement;
  info->ArchiverFileName = "a.zip";
  WriteSettings(std::move(info));

  TRun run = Run();
  EXPECT_EQ(run.Status, 1) << run.Err;
  EXPECT_NE(run.Err.find(FDest + "/a.zip"), std::string::npos) << run.Err;
  const std::vector<std::string> headers = RecordHeaders();
  ASSERT_EQ(headers.size(), 1u);
  // The header ends with error 19, a tab, then the reader's message, which ends with a space and
  // the archive's path.
  EXPECT_TRUE(std::regex_match(headers[0], std::regex(".*\t19\t[^\t]+ " + FDest + "/a\\.zip")))
      << headers[0];
  // The damaged archive is left byte for byte as it was.
  EXPECT_EQ(ReadBytes(FDest + "/a.zip"), "PK\x03\x04 this is no archive");
}

// The backup disk mounted at another place keeps its history: a separate history folder
// on the disk holds the destination's tree below the disk's mount point, and history
// made while the disk was mounted at one place expires when it is mounted at another.
// Each run sees the disk (a folder) bind-mounted in a mount namespace of its own.
TEST_F(KivBackupRunTest, HistoryOfABackupDiskMountedElsewhereKeepsExpiring) {
  const std::string disk = FDir / "disk";
  fs::create_directories(disk);
  fs::create_directories(FDir / "mnt/OLD");
  fs::create_directories(FDir / "mnt/NEW");
  // The script bind-mounts $1 onto $2, exits 99 if that fails, and then execs the rest of its
  // arguments, so the program runs with the disk at the mount point.
  WriteBytes(FDir / "in-namespace.sh", "mount --bind \"$1\" \"$2\" || exit 99\nshift 2\nexec \"$@\"\n");
  const auto prefix = [&](const std::string& mountPoint) {
    // Private propagation keeps the bind mount inside the new namespace, where it ends with the
    // run.
    return "unshare -m --propagation private sh '" + (FDir / "in-namespace.sh") + "' '" + disk +
           "' '" + mountPoint + "' ";
  };
  // A probe with "true" shows whether this process may unshare and mount. Without that permission,
  // the test is skipped.
  if (std::system((prefix(FDir / "mnt/OLD") + "true >/dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "no mount namespace here";
  }
  const auto runAt = [&](const std::string& mountPoint) {
    // The settings are rewritten for each mount point, so one disk folder is reached through
    // different paths.
    auto info = Entry(FSource, mountPoint + "/bk");
    info->IsOverrideHistory = true;
    info->IsOverrideHistoryFolder = true;
    info->InputOverrideHistoryFolder = mountPoint + "/hist";
    info->OverrideHistoryPeriod = 7;
    WriteSettings(std::move(info));
    return Run("", prefix(mountPoint));
  };
  fs::create_directories(FSource + "/docs");
  WriteBytes(FSource + "/docs/a.txt", "version 1");
  SetTime(FSource + "/docs/a.txt", 1600000000);
  const std::string old = FDir / "mnt/OLD";
  TRun first = runAt(old);
  ASSERT_EQ(first.Status, 0) << first.Err;
  WriteBytes(FSource + "/docs/a.txt", "version 2");
  SetTime(FSource + "/docs/a.txt", 1600000100);
  TRun second = runAt(old);
  ASSERT_EQ(second.Status, 0) << second.Err;
  // Read through the disk folder itself: outside the namespace, the mount points stay empty.
  ASSERT_EQ(ReadBytes(disk + "/bk/docs/a.txt"), "version 2");

  // The history copy lies below the dated folder as the disk itself holds the tree.
  std::vector<fs::path> dated;
  for (const auto& item : fs::directory_iterator(disk + "/hist")) dated.push_back(item.path());
  ASSERT_EQ(dated.size(), 1u);
  // The copy lies at bk/docs below the dated folder, which is the destination's path below the
  // mount point.
  EXPECT_EQ(ReadBytes(dated[0] / "bk/docs/a.txt"), "version 1");
  const std::string marker = "KivBackup世代管理フォルダ";
  const std::vector<std::string> lines =
      SplitLines(DecodeText(ReadBytes(dated[0] / marker)).Text);
  ASSERT_EQ(lines.size(), 2u);
  // The marker records the dated folder's path as seen through the OLD mount point.
  EXPECT_EQ(lines[1], old + "/hist/" + dated[0].filename().string());

  // Made long ago, as far as the markers tell.
  for (const fs::path& folder : {dated[0], dated[0] / "bk/docs"}) {
    const std::string path = (folder / marker).string();
    std::vector<std::string> aged = SplitLines(DecodeText(ReadBytes(path)).Text);
    aged[0] = "2000/01/01 10:00:00";
    WriteBytes(path, EncodeUtf16LELines(aged));
  }
  TRun moved = runAt(FDir / "mnt/NEW");
  ASSERT_EQ(moved.Status, 0) << moved.Err;
  // Although the markers name the OLD path, the history expires when the disk is reached through
  // NEW.
  EXPECT_FALSE(fs::exists(dated[0]));
  EXPECT_EQ(ReadBytes(disk + "/bk/docs/a.txt"), "version 2");
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// The program links the window library, but its unattended path and -ASSOCIATE never
// construct the window application: both must work with no display at all (cron, ssh).
TEST_F(KivBackupRunTest, UnattendedRunAndAssociateNeedNoDisplay) {
  // env -u removes the display variables for the child only.
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
  WriteBytes(FSource + "/a.txt", "alpha");
  WriteSettings(Entry(FSource, FDest));
  TRun run = Run("", noDisplay);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadBytes(FDest + "/a.txt"), "alpha");
  // Looks for the word in any message about a missing display platform.
  EXPECT_EQ(run.Err.find("platform"), std::string::npos) << run.Err;

  // Skipping here still keeps the results of the unattended run above.
  if (std::system("command -v xdg-mime >/dev/null && command -v update-mime-database "
                  ">/dev/null") != 0) {
    GTEST_SKIP() << "xdg-mime or update-mime-database missing";
  }
  // Every place the tools write lies in the test's own folder.
  const std::string home = FDir / "home";
  // HOME and both XDG folders point into FDir, so the association writes nothing outside the test.
  const std::string command =
      noDisplay + "HOME='" + home + "' XDG_DATA_HOME='" + home + "/data' XDG_CONFIG_HOME='" +
      home + "/config' '" + KIVBACKUP_EXE + "' -ASSOCIATE >'" + (FDir / "out") + "' 2>&1";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << ReadBytes(FDir / "out");
  // The desktop file's Exec line ends with the %f field code, which passes one file to the
  // program.
  EXPECT_NE(ReadBytes(home + "/data/applications/KivBackup.desktop").find(" %f\n"),
            std::string::npos);
  EXPECT_NE(ReadBytes(home + "/data/mime/packages/kivbackup.xml").find("*.lbk"),
            std::string::npos);
  // The user's default application list maps the program's MIME type to its desktop file.
  EXPECT_NE(ReadBytes(home + "/config/mimeapps.list").find("application/x-kivbackup=KivBackup.desktop"),
            std::string::npos);
}

}  // namespace
}  // namespace kiv
