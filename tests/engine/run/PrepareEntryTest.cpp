#include "engine/run/PrepareEntry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/EngineTestSupport.h"
#include "engine/history/OverrideHistory.h"
#include "platform/KivError.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

using test::Lines;
using test::SortedRelativeNames;

namespace fs = std::filesystem;
using TNames = std::vector<std::string>;
const std::string kMarker(kHistoryMarkerName);

// Fails opening the sub-folders of one name, as a folder without read permission does
// (the tests run as root, who may read everything).
class TDenyingWalker : public TDirectoryWalkerWrapper {
 public:
  explicit TDenyingWalker(std::string deniedName)
      : TDirectoryWalkerWrapper(TDirectoryWalker::Default()), FDeniedName(std::move(deniedName)) {}
  int OpenSubFolder(TDirectoryHandle& parent, std::string_view name,
                    std::unique_ptr<TDirectoryHandle>& folder) override {
    if (name == FDeniedName) {
      folder.reset();
      return 5;
    }
    return Target().OpenSubFolder(parent, name, folder);
  }

 private:
  std::string FDeniedName;
};

// Counts the folders opened, to see whether a scan happened at all.
class TCountingWalker : public TDirectoryWalkerWrapper {
 public:
  TCountingWalker() : TDirectoryWalkerWrapper(TDirectoryWalker::Default()) {}
  int OpenFolder(const std::string& path, std::unique_ptr<TDirectoryHandle>& folder) override {
    ++FOpened;
    return Target().OpenFolder(path, folder);
  }
  std::atomic<int> FOpened{0};
};

// Reading any entry fails as on a broken disk.
class TBrokenWalker : public TDirectoryWalkerWrapper {
 public:
  TBrokenWalker() : TDirectoryWalkerWrapper(TDirectoryWalker::Default()) {}
  int ReadEntry(TDirectoryHandle& folder, TWalkEntry& entry) override { return 1392; }
};

class PrepareEntryTest : public test::TSourceDestTest {
 protected:
  void SetUp() override {
    FInfo.SourceFolder = FSource;
    FInfo.DestFolder = FDest;
    FEntry = &FPlan.AddBackupInfo(FInfo);
  }

  // Writes Relative under Root with Text (parents created).
  void Write(const std::string& root, const std::string& relative, const std::string& text) {
    const fs::path path = fs::path(root) / relative;
    fs::create_directories(path.parent_path());
    test::WriteBytes(path.string(), text);
  }
  // The same file on both sides, with the same time.
  void WriteBoth(const std::string& relative, const std::string& text) {
    Write(FSource, relative, text);
    Write(FDest, relative, text);
    fs::last_write_time(fs::path(FDest) / relative, fs::last_write_time(fs::path(FSource) / relative));
  }
  void Age(const std::string& root, const std::string& relative, std::chrono::seconds by) {
    const fs::path path = fs::path(root) / relative;
    fs::last_write_time(path, fs::last_write_time(path) - by);
  }

  TBackupInfo FInfo;
  TBackupPlan FPlan;
  TBackupInfoAndFile* FEntry = nullptr;
};

TEST_F(PrepareEntryTest, PlainPlanCopiesNewAndNewerAndPlansMissingFolders) {
  Write(FSource, "new.txt", "n");
  WriteBoth("same.txt", "s");
  WriteBoth("changed.txt", "c");
  Age(FDest, "changed.txt", std::chrono::hours(1));
  WriteBoth("dest-newer.txt", "d");
  Age(FSource, "dest-newer.txt", std::chrono::hours(1));
  Write(FSource, "sub/deep/x.txt", "x");
  fs::create_directories(fs::path(FSource) / "empty");
  Write(FDest, "only-at-dest.txt", "o");

  PrepareEntry(*FEntry, FPlan, {.IsSilent = true});

  EXPECT_FALSE(FPlan.IsStop());
  EXPECT_EQ(SortedRelativeNames(FEntry->CopyFileList),
            (TNames{"changed.txt", "new.txt", "sub/deep/x.txt"}));
  for (const auto& record : FEntry->CopyFileList) {
    EXPECT_EQ(record->BackupInfo, &FInfo);
    EXPECT_EQ(record->BasePath(), FSource + "/");
  }
  EXPECT_EQ(Lines(FPlan.CopyFolderList()),
            (TNames{FDest + "/empty", FDest + "/sub", FDest + "/sub/deep"}));
  // Without mirroring nothing is deleted.
  EXPECT_EQ(FEntry->DeleteFileList.Count(), 0);
  EXPECT_EQ(FPlan.DeleteFolderList().Count(), 0);
  EXPECT_EQ(FPlan.ErrorFileList().Count(), 0);
}

// A killed run's half-written temporary is no file of the backup: deleted, never listed
// or mirrored. One of a run still going is left alone, not deleted under its writer.
TEST_F(PrepareEntryTest, TemporariesOfOtherRunsAreNeverBackedUpFiles) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = "KivBackup123." + std::to_string(child) + ".tmp";
  const std::string live = "KivBackup456." + std::to_string(::getppid()) + ".tmp";
  Write(FDest, "sub/" + dead, "half");
  Write(FDest, live, "being written");
  Write(FDest, "gone.txt", "g");
  Write(FSource, "sub/a.txt", "a");
  FInfo.BackupCondition.IsMirroring = true;

  PrepareEntry(*FEntry, FPlan, {.IsSilent = true});

  EXPECT_FALSE(fs::exists(fs::path(FDest) / "sub" / dead));
  EXPECT_TRUE(fs::exists(fs::path(FDest) / live));
  EXPECT_EQ(SortedRelativeNames(FEntry->DeleteFileList), (TNames{"gone.txt"}));
}

TEST_F(PrepareEntryTest, MissingDestinationRootIsPlannedToo) {
  fs::remove_all(FDest);
  Write(FSource, "a.txt", "a");
  PrepareEntry(*FEntry, FPlan, {.IsSilent = true});
  EXPECT_EQ(SortedRelativeNames(FEntry->CopyFileList), (TNames{"a.txt"}));
  EXPECT_EQ(Lines(FPlan.CopyFolderList()), (TNames{FDest + "/"}));
}

// Mirroring deletes what the filtered source lacks: removed files, excluded patterns and
// excluded folders alike; a history folder with its marker stays.
TEST_F(PrepareEntryTest, MirroringPlanHonoursFiltersAndHistory) {
  FInfo.BackupCondition.IsMirroring = true;
  FInfo.SubJectFileCondition.NoConditionList = {"*.tmp"};
  FInfo.SubJectFolderCondition.NoConditionList = {"cache"};
  WriteBoth("keep.txt", "k");
  WriteBoth("junk.tmp", "j");
  WriteBoth("sub/x.txt", "x");
  WriteBoth("cache/y.txt", "y");
  Write(FDest, "old.txt", "o");
  Write(FDest, "gone/z.txt", "z");
  const std::string history = "世代 2024-01-01";
  Write(FDest, history + "/" + kMarker, "marker");
  Write(FDest, history + "/keep.txt", "old k");
  Write(FDest, history + "/sub/x.txt", "old x");

  PrepareEntry(*FEntry, FPlan, {.IsSilent = true});

  EXPECT_EQ(FEntry->CopyFileList.Count(), 0);
  EXPECT_EQ(SortedRelativeNames(FEntry->DeleteFileList),
            (TNames{"cache/y.txt", "gone/z.txt", "junk.tmp", "old.txt"}));
  EXPECT_EQ(FEntry->DeleteFileList[0].BasePath(), FDest + "/");
  EXPECT_EQ(Lines(FPlan.DeleteFolderList()),
            (TNames{FDest + "/cache", FDest + "/gone", FDest + "/" + history + "/sub"}));
  EXPECT_EQ(FPlan.CopyFolderList().Count(), 0);
}

TEST_F(PrepareEntryTest, HistoryMirroringDeletesHistoryFolders) {
  FInfo.BackupCondition.IsMirroring = true;
  FPlan.SetIsMirroringOverrideHistory(true);
  Write(FDest, "h/" + kMarker, "marker");
  Write(FDest, "h/a.txt", "a");
  PrepareEntry(*FEntry, FPlan, {.IsSilent = true});
  EXPECT_EQ(SortedRelativeNames(FEntry->DeleteFileList), (TNames{"h/" + kMarker, "h/a.txt"}));
  EXPECT_EQ(Lines(FPlan.DeleteFolderList()), (TNames{FDest + "/h"}));
}

// A source folder that cannot be read is an error, not an empty folder: its destination
// sub-tree is not mirrored away.
TEST_F(PrepareEntryTest, UnreadableSourceFolderKeepsItsDestinationSubtree) {
  FInfo.BackupCondition.IsMirroring = true;
  WriteBoth("locked/a.txt", "a");
  Write(FSource, "locked/new.txt", "n");
  Write(FDest, "locked/old.txt", "o");
  Write(FDest, "locked/deep/c.txt", "c");
  WriteBoth("open/b.txt", "b");
  Write(FDest, "open/stale.txt", "s");
  Write(FDest, "lockedX/d.txt", "d");

  TDenyingWalker walker("locked");
  PrepareEntry(*FEntry, FPlan, {.IsSilent = true, .SourceWalker = &walker});

  EXPECT_EQ(SortedRelativeNames(FEntry->DeleteFileList), (TNames{"lockedX/d.txt", "open/stale.txt"}));
  EXPECT_EQ(Lines(FPlan.DeleteFolderList()), (TNames{FDest + "/lockedX"}));
  EXPECT_EQ(FEntry->CopyFileList.Count(), 0);
  ASSERT_EQ(FPlan.ErrorFileList().Count(), 1);
  EXPECT_EQ(FPlan.ErrorFileList()[0].Attr, 5);
  EXPECT_EQ(FPlan.ErrorFileList()[0].Name(), "locked");
}

TEST_F(PrepareEntryTest, SymlinkLoopInTheSourceEnds) {
  Write(FSource, "a/b/file.txt", "f");
  fs::create_directory_symlink("../..", fs::path(FSource) / "a" / "b" / "up");
  fs::create_directory_symlink(FSource, fs::path(FSource) / "self");

  PrepareEntry(*FEntry, FPlan, {.IsSilent = true});

  EXPECT_EQ(SortedRelativeNames(FEntry->CopyFileList), (TNames{"a/b/file.txt"}));
  EXPECT_FALSE(FPlan.IsStop());
}

TEST_F(PrepareEntryTest, AlwaysWithoutMirroringSkipsTheDestinationScan) {
  FInfo.BackupCondition.BackupType = btAlways;
  WriteBoth("same.txt", "s");
  Write(FSource, "sub/new.txt", "n");
  TCountingWalker destWalker;
  PrepareEntry(*FEntry, FPlan, {.IsSilent = true, .DestWalker = &destWalker});
  EXPECT_EQ(destWalker.FOpened, 0);
  EXPECT_EQ(SortedRelativeNames(FEntry->CopyFileList), (TNames{"same.txt", "sub/new.txt"}));
  // With no destination listing every source folder is planned; creating an existing
  // folder costs nothing.
  EXPECT_EQ(Lines(FPlan.CopyFolderList()), (TNames{FDest + "/", FDest + "/sub"}));
}

TEST_F(PrepareEntryTest, StopLeavesThePlanEmptyAndTheThreadEnded) {
  FInfo.BackupCondition.IsMirroring = true;
  Write(FSource, "a.txt", "a");
  Write(FDest, "b.txt", "b");
  TProgress progress;
  progress.RequestStop();
  FPlan.SetProgress(&progress);
  PrepareEntry(*FEntry, FPlan, {.IsSilent = true});
  EXPECT_TRUE(FPlan.IsStop());
  EXPECT_EQ(FEntry->CopyFileList.Count(), 0);
  EXPECT_EQ(FEntry->DeleteFileList.Count(), 0);

  // A later entry of a stopped run does nothing.
  FPlan.SetProgress(nullptr);
  PrepareEntry(*FEntry, FPlan, {.IsSilent = true});
  EXPECT_EQ(FEntry->CopyFileList.Count(), 0);
}

TEST_F(PrepareEntryTest, SourceFailuresRaiseTheirMessages) {
  {
    SCOPED_TRACE("empty source folder name");
    FInfo.SourceFolder.clear();
    try {
      PrepareEntry(*FEntry, FPlan, {.IsSilent = true});
      ADD_FAILURE() << "no error";
    } catch (const TKivError& error) {
      EXPECT_STREQ(error.what(), "バックアップ元のフォルダ名が設定されていません");
    }
  }
  {
    SCOPED_TRACE("broken source medium");
    FInfo.SourceFolder = FSource;
    Write(FSource, "a.txt", "a");
    TBrokenWalker walker;
    try {
      PrepareEntry(*FEntry, FPlan, {.IsSilent = true, .SourceWalker = &walker});
      ADD_FAILURE() << "no error";
    } catch (const TKivError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("バックアップ元のフォルダのチェックに失敗しました[1392]", 0), 0u)
          << error.what();
    }
  }
  EXPECT_EQ(FEntry->CopyFileList.Count(), 0);
}

// A destination scan that fails while the source thread runs passes its error on after
// the thread has ended.
TEST_F(PrepareEntryTest, DestinationFailureEndsTheSourceThreadFirst) {
  FInfo.BackupCondition.IsMirroring = true;
  for (int i = 0; i < 200; ++i) {
    Write(FSource, "d" + std::to_string(i % 20) + "/f" + std::to_string(i), "x");
  }
  Write(FDest, "a.txt", "a");
  TBrokenWalker walker;
  EXPECT_THROW(PrepareEntry(*FEntry, FPlan, {.IsSilent = true, .DestWalker = &walker}), TKivError);
  EXPECT_EQ(FEntry->CopyFileList.Count(), 0);
}

}  // namespace
}  // namespace kiv
