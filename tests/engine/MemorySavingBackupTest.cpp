/*
 * Tests a backup run that copies the source tree into the destination folder by folder, checking
 * the copied files, the run's counters and the order of the lines streamed to a log. The fixture
 * makes src and dst folders under a temporary folder and points one backup entry at them. Run
 * builds a fresh silent run each time, hands it the recording log and the entry, runs it and keeps
 * its copy and delete counts. The recording log turns each callback into a tagged line, so tests
 * can compare positions through LineOf. Calling Run a second time checks that an up-to-date
 * destination produces only the start and end lines.
 */
#include "engine/MemorySavingBackup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Records the streamed lines in order, as the log file would receive them.
class TRecordingLog : public TRunLogStream {
 public:
  // Start and end markers let tests check that the stream is bracketed: the first line is
  // "<START>" and the last is "<END>".
  void Start() override { Lines.push_back("<START>"); }
  // Each line is a tag, a tab and the full file name; the name holds the temporary path, so LineOf
  // matches by suffix.
  void Copied(const TBackupFileInfo& item) override { Lines.push_back("OK\t" + item.FileName()); }
  void Failed(const TBackupFileInfo& item) override { Lines.push_back("ERR\t" + item.FileName()); }
  void Deleted(const TBackupFileInfo& item) override { Lines.push_back("DEL\t" + item.FileName()); }
  void End() override { Lines.push_back("<END>"); }
  std::vector<std::string> Lines;
};

class MemorySavingBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Temp / "src");
    fs::create_directories(Temp / "dst");
    Info.SourceFolder = Temp / "src";
    Info.DestFolder = Temp / "dst";
  }
  // A new run per call starts its counters at zero, but Log is shared, so a test clears Log.Lines
  // before comparing a whole second sequence.
  void Run() {
    TMemorySavingBackup run;
    run.SetIsSilent(true);
    run.SetLogStream(&Log);
    run.AddBackupInfo(Info);
    run.Run();
    CopyCount = run.CopyFileCount();
    DeleteCount = run.DeleteFileCount();
  }
  // Index of the first log line that ends with Suffix, or -1.
  int LineOf(const std::string& suffix) const {
    // A linear scan returns the first match; the -1 for no match fails the ASSERT_GE checks in the
    // tests.
    for (size_t i = 0; i < Log.Lines.size(); ++i) {
      if (Log.Lines[i].ends_with(suffix)) return static_cast<int>(i);
    }
    return -1;
  }

  test::TTempDir Temp;
  TBackupInfo Info;
  TRecordingLog Log;
  int CopyCount = 0;
  int DeleteCount = 0;
};

TEST_F(MemorySavingBackupTest, CopiesFolderByFolderSubFoldersFirstAndStreamsTheLog) {
  fs::create_directories(Temp / "src/a/b");
  test::WriteBytes(Temp / "src/top.txt", "top");
  test::WriteBytes(Temp / "src/a/mid.txt", "mid");
  test::WriteBytes(Temp / "src/a/b/deep.txt", "deep");
  fs::create_directories(Temp / "src/empty");

  Run();

  EXPECT_EQ(test::ReadBytes(Temp / "dst/top.txt"), "top");
  EXPECT_EQ(test::ReadBytes(Temp / "dst/a/mid.txt"), "mid");
  EXPECT_EQ(test::ReadBytes(Temp / "dst/a/b/deep.txt"), "deep");
  EXPECT_TRUE(fs::is_directory(Temp / "dst/empty"));
  // Only the three files count; the empty folder is created in dst but adds nothing to the copy
  // count.
  EXPECT_EQ(CopyCount, 3);
  ASSERT_GE(Log.Lines.size(), 5u);
  EXPECT_EQ(Log.Lines.front(), "<START>");
  EXPECT_EQ(Log.Lines.back(), "<END>");
  // The leading slash keeps a suffix from matching a longer name that merely ends the same way.
  const int deep = LineOf("/a/b/deep.txt"), mid = LineOf("/a/mid.txt"), top = LineOf("/top.txt");
  ASSERT_GE(deep, 0);
  ASSERT_GE(mid, 0);
  ASSERT_GE(top, 0);
  // Subfolders come before their parent's own files, so the deepest file is logged first: deep <
  // mid < top.
  EXPECT_LT(deep, mid);
  EXPECT_LT(mid, top);
  EXPECT_EQ(Log.Lines[top].substr(0, 3), "OK\t");

  // A second run finds nothing to do.
  Log.Lines.clear();
  Run();
  EXPECT_EQ(CopyCount, 0);
  EXPECT_EQ(Log.Lines, (std::vector<std::string>{"<START>", "<END>"}));
}

TEST_F(MemorySavingBackupTest, MirroringDeletesPerFolderAndLogsDelLines) {
  fs::create_directories(Temp / "src/a");
  fs::create_directories(Temp / "dst/a");
  test::WriteBytes(Temp / "src/a/keep.txt", "k");
  test::WriteBytes(Temp / "dst/a/keep.txt", "k");
  test::WriteBytes(Temp / "dst/a/gone.txt", "g");
  test::WriteBytes(Temp / "dst/gone-top.txt", "g");
  // With mirroring, files present only in dst are deleted, both in a subfolder and at the top.
  Info.BackupCondition.IsMirroring = true;

  Run();

  EXPECT_FALSE(fs::exists(Temp / "dst/a/gone.txt"));
  EXPECT_FALSE(fs::exists(Temp / "dst/gone-top.txt"));
  EXPECT_TRUE(fs::exists(Temp / "dst/a/keep.txt"));
  // One extra file in a/ and one at the top gives 2.
  EXPECT_EQ(DeleteCount, 2);
  const int del = LineOf("/a/gone.txt");
  ASSERT_GE(del, 0);
  EXPECT_EQ(Log.Lines[del].substr(0, 4), "DEL\t");
  EXPECT_EQ(Log.Lines.back(), "<END>");
}

TEST_F(MemorySavingBackupTest, ExcludedFoldersAreNeitherWalkedNorCopied) {
  fs::create_directories(Temp / "src/skip/inner");
  fs::create_directories(Temp / "src/take");
  test::WriteBytes(Temp / "src/skip/inner/x.txt", "x");
  test::WriteBytes(Temp / "src/take/y.txt", "y");
  // The folder pattern "sk*" matches "skip", so neither it nor its inner folder is walked or
  // created in dst.
  Info.SubJectFolderCondition.NoConditionList = {"sk*"};

  Run();

  EXPECT_FALSE(fs::exists(Temp / "dst/skip"));
  EXPECT_TRUE(fs::exists(Temp / "dst/take/y.txt"));
}

TEST_F(MemorySavingBackupTest, LinkBackUpTheTreeIsWalkedOnce) {
  fs::create_directories(Temp / "src/a");
  test::WriteBytes(Temp / "src/a/f.txt", "f");
  // The link points back at src, making a loop; the test passes only if the run still finishes and
  // writes its end line.
  fs::create_directory_symlink(Temp / "src", Temp / "src/a/loop");

  Run();

  EXPECT_EQ(test::ReadBytes(Temp / "dst/a/f.txt"), "f");
  EXPECT_EQ(Log.Lines.back(), "<END>");
}

}  // namespace
}  // namespace kiv
