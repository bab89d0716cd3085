#include "engine/run/MemorySavingBackup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "TestTree.h"
#include "engine/history/OverrideHistoryFolders.h"
#include "engine/run/Backup.h"
#include "engine/run/BackupPlan.h"
#include "engine/scan/ScanWorker.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Records the streamed lines in order, as the log file would receive them.
class TRecordingLog : public TRunLogStream {
 public:
  void Start() override { Lines.push_back("<START>"); }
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
  void Run(TOverrideHistory* history = nullptr, bool isMirroringHistory = false,
           TProgress* progress = nullptr) {
    TMemorySavingBackup run;
    run.SetIsSilent(IsSilent);
    run.SetLogStream(&Log);
    run.SetOverrideHistory(history);
    run.SetIsMirroringOverrideHistory(isMirroringHistory);
    run.SetProgress(progress);
    run.SetIsFolderAttributeCopy(IsFolderAttributeCopy);
    run.SetClock(Clock);
    run.AddBackupInfo(Info);
    run.Run();
    CopyCount = run.CopyFileCount();
    DeleteCount = run.DeleteFileCount();
  }
  // Index of the first log line that ends with Suffix, or -1.
  int LineOf(const std::string& suffix) const {
    for (size_t i = 0; i < Log.Lines.size(); ++i) {
      if (Log.Lines[i].ends_with(suffix)) return static_cast<int>(i);
    }
    return -1;
  }

  test::TTempDir Temp;
  TBackupInfo Info;
  TRecordingLog Log;
  bool IsSilent = true;
  bool IsFolderAttributeCopy = false;
  TClock Clock;
  int CopyCount = 0;
  int DeleteCount = 0;
};

TEST_F(MemorySavingBackupTest, CopiesFolderByFolderSubFoldersFirstAndStreamsTheLog) {
  test::MakeTree(Temp / "src", {{"top.txt", "top"}, {"a/mid.txt", "mid"}, {"a/b/deep.txt", "deep"}, {"empty/"}});

  Run();

  EXPECT_EQ(test::ReadBytes(Temp / "dst/top.txt"), "top");
  EXPECT_EQ(test::ReadBytes(Temp / "dst/a/mid.txt"), "mid");
  EXPECT_EQ(test::ReadBytes(Temp / "dst/a/b/deep.txt"), "deep");
  EXPECT_TRUE(fs::is_directory(Temp / "dst/empty"));
  EXPECT_EQ(CopyCount, 3);
  ASSERT_GE(Log.Lines.size(), 5u);
  EXPECT_EQ(Log.Lines.front(), "<START>");
  EXPECT_EQ(Log.Lines.back(), "<END>");
  const int deep = LineOf("/a/b/deep.txt"), mid = LineOf("/a/mid.txt"), top = LineOf("/top.txt");
  ASSERT_GE(deep, 0);
  ASSERT_GE(mid, 0);
  ASSERT_GE(top, 0);
  EXPECT_LT(deep, mid);
  EXPECT_LT(mid, top);
  EXPECT_EQ(Log.Lines[top].substr(0, 3), "OK\t");

  // A second run finds nothing to do.
  Log.Lines.clear();
  Run();
  EXPECT_EQ(CopyCount, 0);
  EXPECT_EQ(Log.Lines, (std::vector<std::string>{"<START>", "<END>"}));
}

// With folder-attribute copy, the folders the run creates (those with files and empty
// ones) get their source folders' permission bits exactly, as in a normal run; without it
// they are made with the umask and never more open than their source.
TEST_F(MemorySavingBackupTest, CreatedFoldersGetTheirAttributesWhenAskedFor) {
  test::MakeTree(Temp / "src", {{"open/", {}, test::Mode(0777)},
                                {"open/private/", {}, test::Mode(0750)},
                                {"open/private/f.txt", "f"},
                                {"empty/", {}, test::Mode(0713)}});
  const mode_t oldMask = ::umask(022);
  const auto mode = [this](const char* folder) {
    struct stat st {};
    ::stat((Temp / folder).c_str(), &st);
    return st.st_mode & 07777;
  };
  for (const bool isCopy : {false, true}) {
    SCOPED_TRACE(isCopy ? "copied" : "not copied");
    fs::remove_all(Temp / "dst");
    IsFolderAttributeCopy = isCopy;
    Run();
    EXPECT_EQ(test::ReadBytes(Temp / "dst/open/private/f.txt"), "f");
    EXPECT_EQ(mode("dst/open"), isCopy ? 0777u : 0755u);
    EXPECT_EQ(mode("dst/open/private"), 0750u);
    EXPECT_EQ(mode("dst/empty"), isCopy ? 0713u : 0711u);
  }
  ::umask(oldMask);
}

TEST_F(MemorySavingBackupTest, MirroringDeletesPerFolderAndLogsDelLines) {
  test::MakeTree(Temp.Path(), {{"src/a/keep.txt", "k"},
                               {"dst/a/keep.txt", "k"},
                               {"dst/a/gone.txt", "g"},
                               {"dst/gone-top.txt", "g"}});
  Info.BackupCondition.IsMirroring = true;

  Run();

  EXPECT_FALSE(fs::exists(Temp / "dst/a/gone.txt"));
  EXPECT_FALSE(fs::exists(Temp / "dst/gone-top.txt"));
  EXPECT_TRUE(fs::exists(Temp / "dst/a/keep.txt"));
  EXPECT_EQ(DeleteCount, 2);
  const int del = LineOf("/a/gone.txt");
  ASSERT_GE(del, 0);
  EXPECT_EQ(Log.Lines[del].substr(0, 4), "DEL\t");
  EXPECT_EQ(Log.Lines.back(), "<END>");
}

TEST_F(MemorySavingBackupTest, ExcludedFoldersAreNeitherWalkedNorCopied) {
  test::MakeTree(Temp / "src", {{"skip/inner/x.txt", "x"}, {"take/y.txt", "y"}});
  Info.SubJectFolderCondition.NoConditionList = {"sk*"};

  Run();

  EXPECT_FALSE(fs::exists(Temp / "dst/skip"));
  EXPECT_TRUE(fs::exists(Temp / "dst/take/y.txt"));
}

TEST_F(MemorySavingBackupTest, LinkBackUpTheTreeIsWalkedOnce) {
  test::MakeTree(Temp / "src", {{"a/f.txt", "f"}, {"a/loop", test::Link(Temp / "src")}});

  Run();

  EXPECT_EQ(test::ReadBytes(Temp / "dst/a/f.txt"), "f");
  EXPECT_EQ(Log.Lines.back(), "<END>");
}

// Source folder links are followed as by the normal run: a linked folder's files are
// backed up where the link stands, a link back up the tree ends there, a link into the
// destination is never walked, and a link standing at the destination is replaced, not
// written through. Both runs leave the same tree.
TEST_F(MemorySavingBackupTest, SourceFolderLinksAreFollowedLikeTheNormalRun) {
  test::MakeTree(Temp.Path(), {{"outside/photo.jpg", "p"},
                               {"outside/inner/deep.txt", "d"},
                               {"other/untouched.txt", "u"},
                               {"src/own.txt", "o"},
                               {"src/linked", test::Link(Temp / "outside")},
                               {"src/a/loop", test::Link(Temp / "src")},
                               {"src/a/into-backup", test::Link(Temp / "dst")}});
  Info.BackupCondition.IsMirroring = true;
  const test::TTree expected{{"own.txt", "o"},
                             {"linked/photo.jpg", "p"},
                             {"linked/inner/deep.txt", "d"},
                             {"a/"}};
  const auto freshDestination = [&] {
    fs::remove_all(Temp / "dst");
    test::MakeTree(Temp.Path(), {{"dst/linked", test::Link(Temp / "other")}});
  };

  // The normal run first, over the same tree and destination.
  freshDestination();
  {
    TBackup backup;
    backup.SetIsSilent(true);
    backup.AddBackupInfo(Info);
    backup.Prepare();
    backup.Backup();
    EXPECT_EQ(test::ReadTree(Temp / "dst"), expected);
    EXPECT_EQ(backup.ErrorFileList().Count(), 1);  // the link into the destination
  }

  freshDestination();
  Run();

  EXPECT_EQ(test::ReadTree(Temp / "dst"), expected);
  EXPECT_EQ(test::ReadTree(Temp / "other"), (test::TTree{{"untouched.txt", "u"}}));
  EXPECT_EQ(test::ReadTree(Temp / "outside"),
            (test::TTree{{"photo.jpg", "p"}, {"inner/deep.txt", "d"}}));
  EXPECT_EQ(Log.Lines.back(), "<END>");
  // The link into the destination is reported once, as the normal run reports it.
  EXPECT_EQ(std::count_if(Log.Lines.begin(), Log.Lines.end(),
                          [](const std::string& line) { return line.starts_with("ERR"); }),
            1);
  EXPECT_GE(LineOf("/a/into-backup"), 0);

  // A second run finds everything in place.
  Log.Lines.clear();
  Run();
  EXPECT_EQ(CopyCount, 0);
  EXPECT_EQ(DeleteCount, 0);
  EXPECT_EQ(test::ReadTree(Temp / "dst"), expected);
}

// The destination's sub-folders that the source lacks: a folder-level plan sees only
// their names, so they go with everything below them; history folders stay.
TEST_F(MemorySavingBackupTest, MirroringDeletesDestinationSubFoldersTheSourceLacks) {
  test::MakeTree(Temp.Path(), {{"src/a/keep.txt", "k"},
                               {"dst/a/old/x.txt", "x"},
                               {"dst/a/old/deeper/y.txt", "y"},
                               {"dst/hist/" + std::string(kHistoryMarkerName), "m"},
                               {"dst/hist/inner/h.txt", "h"},
                               {"outside/precious.txt", "p"},
                               {"dst/a/link", test::Link(Temp / "outside")}});
  Info.BackupCondition.IsMirroring = true;

  Run();

  EXPECT_FALSE(fs::exists(Temp / "dst/a/old"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Temp / "dst/a/link")));
  EXPECT_EQ(test::ReadBytes(Temp / "outside/precious.txt"), "p");
  EXPECT_EQ(test::ReadBytes(Temp / "dst/hist/inner/h.txt"), "h");
  EXPECT_EQ(test::ReadBytes(Temp / "dst/a/keep.txt"), "k");
  EXPECT_GE(LineOf("/a/old/x.txt"), 0);
  EXPECT_GE(LineOf("/a/old/deeper/y.txt"), 0);
  EXPECT_EQ(LineOf("/hist/inner/h.txt"), -1);

  // Mirroring history folders as well (asked for explicitly) takes the marked one too.
  Run(nullptr, true);
  EXPECT_FALSE(fs::exists(Temp / "dst/hist"));
}

TEST_F(MemorySavingBackupTest, HistoryEntryKeepsReplacedAndMirroredFiles) {
  test::MakeTree(Temp.Path(), {{"src/a/f.txt", "new", test::At(2'000'000'000)},
                               {"dst/a/f.txt", "old", test::At(1'000'000'000)},
                               {"dst/a/gone/g.txt", "g"}});
  Info.BackupCondition.IsMirroring = true;
  Info.IsOverrideHistory = true;
  Info.OverrideHistoryFormat = "'H'";
  TOverrideHistoryFolders history;

  Run(&history);

  EXPECT_EQ(test::ReadBytes(Temp / "dst/a/f.txt"), "new");
  EXPECT_EQ(test::ReadBytes(Temp / "dst/a/H/f.txt"), "old");
  EXPECT_EQ(test::ReadBytes(Temp / "dst/a/gone/H/g.txt"), "g");
  EXPECT_TRUE(fs::exists(Temp / ("dst/a/H/" + std::string(kHistoryMarkerName))));

  // The next run leaves the history folders alone although the source lacks them.
  Run(&history);
  EXPECT_EQ(test::ReadBytes(Temp / "dst/a/H/f.txt"), "old");
  EXPECT_EQ(test::ReadBytes(Temp / "dst/a/gone/H/g.txt"), "g");
}

TEST_F(MemorySavingBackupTest, EveryFolderOfOneRunKeepsHistoryInTheSameDatedFolder) {
  for (const std::string folder : {"a", "b", "c"}) {
    test::MakeTree(Temp.Path(), {{"src/" + folder + "/f.txt", "new", test::At(2'000'000'000)},
                                 {"dst/" + folder + "/f.txt", "old", test::At(1'000'000'000)}});
  }
  Info.IsOverrideHistory = true;
  Info.OverrideHistoryFormat = "yyyymmdd";
  // A run long enough to cross midnight between folders: each reading is a day later.
  TDateTime day = EncodeDateTime(2031, 5, 31, 23, 59, 59);
  Clock = [&day] { return day++; };
  TOverrideHistoryFolders history;

  Run(&history);

  for (const char* folder : {"a", "b", "c"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(test::ReadBytes(Temp.Path() / "dst" / folder / "20310531/f.txt"), "old");
  }
}

// Asks to stop once the first file has been copied, when the run names the next one.
class TStopAfterFirstCopy : public TProgress {
 public:
  void AddFileSize(int64_t bytes) override { FIsCopied = true; }
  void SetText(const std::string& text) override {
    if (FIsCopied) RequestStop();
  }

 private:
  bool FIsCopied = false;
};

TEST_F(MemorySavingBackupTest, StopEndsTheRecordAndProcessesNoLaterFolder) {
  for (const char* folder : {"a", "b", "c"}) {
    fs::create_directories(Temp / ("src/" + std::string(folder)));
    test::WriteBytes(Temp / ("src/" + std::string(folder) + "/f.txt"), folder);
  }
  TStopAfterFirstCopy progress;
  IsSilent = false;  // the progress hears of the copy only in a visible run

  Run(nullptr, false, &progress);

  int copied = 0;
  for (const char* folder : {"a", "b", "c"}) {
    copied += fs::exists(Temp / ("dst/" + std::string(folder) + "/f.txt"));
  }
  EXPECT_EQ(copied, 1);
  EXPECT_EQ(Log.Lines.back(), "<END>");
  EXPECT_EQ(Log.Lines.size(), 3u);  // start, the one file, end
}

TEST(ScanWorkerTest, RunsEveryJobInOrderOnOneThread) {
  TScanWorker worker;
  std::vector<std::thread::id> ids;
  for (int i = 0; i < 5; ++i) {
    worker.Post([&ids] { ids.push_back(std::this_thread::get_id()); });
    worker.Wait();
  }
  ASSERT_EQ(ids.size(), 5u);
  EXPECT_NE(ids[0], std::this_thread::get_id());
  EXPECT_TRUE(std::all_of(ids.begin(), ids.end(), [&](auto id) { return id == ids[0]; }));
}

}  // namespace
}  // namespace kiv
