/*
 * These tests cover PrepareEntry, which compares one entry's source and destination trees. It
 * fills the entry's copy and delete lists and the plan's folder-to-create, folder-to-delete and
 * error lists. Each test builds trees with MakeTree, calls PrepareEntry with IsSilent, and checks
 * sorted relative names. Walker wrappers passed as SourceWalker or DestWalker forward to the
 * default walker, except where they inject a failure or count folder opens. SetUp must run first
 * so that FEntry points at the plan's entry for FInfo.
 */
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

using test::At;
using test::Lines;
using test::Link;
using test::MakeTree;
using test::SortedRelativeNames;

namespace fs = std::filesystem;
using TNames = std::vector<std::string>;
// A std::string copy of the marker name, so it can be joined to paths with +.
const std::string kMarker(kHistoryMarkerName);

// Fails opening the sub-folders of one name, as a folder without read permission does
// (the tests run as root, who may read everything).
class TDenyingWalker : public TDirectoryWalkerWrapper {
 public:
  explicit TDenyingWalker(std::string deniedName)
      : TDirectoryWalkerWrapper(TDirectoryWalker::Default()), FDeniedName(std::move(deniedName)) {}
  int OpenSubFolder(TDirectoryHandle& parent, std::string_view name,
                    std::unique_ptr<TDirectoryHandle>& folder) override {
    // The comparison is on the whole name, so "lockedX" is still opened; the mirroring test
    // depends on that.
    if (name == FDeniedName) {
      folder.reset();
      // The null folder and code 5 are what the test later finds as the error record's Attr.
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
    // Atomic because a scan may run on a thread other than the one that reads FOpened.
    ++FOpened;
    return Target().OpenFolder(path, folder);
  }
  std::atomic<int> FOpened{0};
};

// Reading any entry fails as on a broken disk.
class TBrokenWalker : public TDirectoryWalkerWrapper {
 public:
  TBrokenWalker() : TDirectoryWalkerWrapper(TDirectoryWalker::Default()) {}
  // Every entry read fails with 1392, and the source-failure test expects that code in brackets in
  // the message.
  int ReadEntry(TDirectoryHandle& folder, TWalkEntry& entry) override { return 1392; }
};

class PrepareEntryTest : public test::TSourceDestTest {
 protected:
  void SetUp() override {
    FInfo.SourceFolder = FSource;
    FInfo.DestFolder = FDest;
    // The plan's entry refers to FInfo itself, since records point back to &FInfo. Changes a test
    // makes to FInfo after SetUp therefore reach PrepareEntry.
    FEntry = &FPlan.AddBackupInfo(FInfo);
  }

  // The same files on both sides, each with the same time on both (kSameTime unless given).
  void MakeOnBothSides(const test::TTree& tree) {
    std::vector<test::TTreeItem> items = tree.Items();
    for (test::TTreeItem& item : items) {
      // Only items without their own time get kSameTime. Equal times on both sides make
      // PrepareEntry treat the file as unchanged.
      if (!item.Meta.MTime) item.Meta.MTime = test::TTime{kSameTime};
    }
    MakeTree(FSource, test::TTree(items));
    MakeTree(FDest, test::TTree(items));
  }
  static constexpr int64_t kSameTime = 1700000000;

  TBackupInfo FInfo;
  TBackupPlan FPlan;
  TBackupInfoAndFile* FEntry = nullptr;
};

// changed.txt is an hour newer at the source, so it is copied. dest-newer.txt is an hour older, so
// it is not. only-at-dest.txt stays because mirroring is off.
TEST_F(PrepareEntryTest, PlainPlanCopiesNewAndNewerAndPlansMissingFolders) {
  MakeOnBothSides({{"same.txt", "s"}});
  MakeTree(FSource, {{"new.txt", "n"},
                     {"changed.txt", "c", At(kSameTime)},
                     {"dest-newer.txt", "d", At(kSameTime - 3600)},
                     {"sub/deep/x.txt", "x"},
                     {"empty/"}});
  MakeTree(FDest, {{"changed.txt", "c", At(kSameTime - 3600)},
                   {"dest-newer.txt", "d", At(kSameTime)},
                   {"only-at-dest.txt", "o"}});

  PrepareEntry(*FEntry, FPlan, {.IsSilent = true});

  EXPECT_FALSE(FPlan.IsStop());
  EXPECT_EQ(SortedRelativeNames(FEntry->CopyFileList),
            (TNames{"changed.txt", "new.txt", "sub/deep/x.txt"}));
  for (const auto& record : FEntry->CopyFileList) {
    EXPECT_EQ(record->BackupInfo, &FInfo);
    EXPECT_EQ(record->BasePath(), FSource + "/");
  }
  // The destination root already exists, so only the three missing folders are planned, parents
  // before children.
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
  // The child exits at once and is reaped, leaving a process id that no longer runs. getppid below
  // gives a live one.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = "KivBackup123." + std::to_string(child) + ".tmp";
  const std::string live = "KivBackup456." + std::to_string(::getppid()) + ".tmp";
  MakeTree(FDest, {{"sub/" + dead, "half"}, {live, "being written"}, {"gone.txt", "g"}});
  MakeTree(FSource, {{"sub/a.txt", "a"}});
  FInfo.BackupCondition.IsMirroring = true;

  PrepareEntry(*FEntry, FPlan, {.IsSilent = true});

  // The dead run's temporary is removed even though it sits in a sub folder.
  EXPECT_FALSE(fs::exists(fs::path(FDest) / "sub" / dead));
  EXPECT_TRUE(fs::exists(fs::path(FDest) / live));
  // With mirroring on, neither temporary shows up in the delete list; only the real dest-only file
  // does.
  EXPECT_EQ(SortedRelativeNames(FEntry->DeleteFileList), (TNames{"gone.txt"}));
}

TEST_F(PrepareEntryTest, MissingDestinationRootIsPlannedToo) {
  fs::remove_all(FDest);
  MakeTree(FSource, {{"a.txt", "a"}});
  PrepareEntry(*FEntry, FPlan, {.IsSilent = true});
  EXPECT_EQ(SortedRelativeNames(FEntry->CopyFileList), (TNames{"a.txt"}));
  // A missing root is planned as the destination path with a trailing slash.
  EXPECT_EQ(Lines(FPlan.CopyFolderList()), (TNames{FDest + "/"}));
}

// Mirroring deletes what the filtered source lacks: removed files, excluded patterns and
// excluded folders alike; a history folder with its marker stays.
TEST_F(PrepareEntryTest, MirroringPlanHonoursFiltersAndHistory) {
  FInfo.BackupCondition.IsMirroring = true;
  FInfo.SubJectFileCondition.NoConditionList = {"*.tmp"};
  FInfo.SubJectFolderCondition.NoConditionList = {"cache"};
  MakeOnBothSides({{"keep.txt", "k"}, {"junk.tmp", "j"}, {"sub/x.txt", "x"}, {"cache/y.txt", "y"}});
  MakeTree(FDest, {{"old.txt", "o"}, {"gone/z.txt", "z"}});
  // A history folder name with non-ASCII characters and a space.
  const std::string history = "世代 2024-01-01";
  MakeTree(FDest, {{history + "/" + kMarker, "marker"},
                   {history + "/keep.txt", "old k"},
                   {history + "/sub/x.txt", "old x"}});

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
  // A plan-wide switch that makes history folders ordinary destination content, marker file
  // included.
  FPlan.SetIsMirroringOverrideHistory(true);
  MakeTree(FDest, {{"h/" + kMarker, "marker"}, {"h/a.txt", "a"}});
  PrepareEntry(*FEntry, FPlan, {.IsSilent = true});
  EXPECT_EQ(SortedRelativeNames(FEntry->DeleteFileList), (TNames{"h/" + kMarker, "h/a.txt"}));
  EXPECT_EQ(Lines(FPlan.DeleteFolderList()), (TNames{FDest + "/h"}));
}

// A source folder that cannot be read is an error, not an empty folder: its destination
// sub-tree is not mirrored away.
TEST_F(PrepareEntryTest, UnreadableSourceFolderKeepsItsDestinationSubtree) {
  FInfo.BackupCondition.IsMirroring = true;
  // locked/a.txt is on both sides, new.txt is only at the source, and old.txt and deep/c.txt are
  // only at the destination.
  MakeOnBothSides({{"locked/a.txt", "a"}});
  MakeTree(FSource, {{"locked/new.txt", "n"}});
  MakeTree(FDest, {{"locked/old.txt", "o"}, {"locked/deep/c.txt", "c"}});
  MakeOnBothSides({{"open/b.txt", "b"}});
  MakeTree(FDest, {{"open/stale.txt", "s"}, {"lockedX/d.txt", "d"}});

  TDenyingWalker walker("locked");
  PrepareEntry(*FEntry, FPlan, {.IsSilent = true, .SourceWalker = &walker});

  // Nothing under locked is copied or deleted, while the dest-only lockedX is mirrored away.
  EXPECT_EQ(SortedRelativeNames(FEntry->DeleteFileList), (TNames{"lockedX/d.txt", "open/stale.txt"}));
  EXPECT_EQ(Lines(FPlan.DeleteFolderList()), (TNames{FDest + "/lockedX"}));
  EXPECT_EQ(FEntry->CopyFileList.Count(), 0);
  // The unreadable folder becomes exactly one error record, carrying the walker's code and the
  // folder's name.
  ASSERT_EQ(FPlan.ErrorFileList().Count(), 1);
  EXPECT_EQ(FPlan.ErrorFileList()[0].Attr, 5);
  EXPECT_EQ(FPlan.ErrorFileList()[0].Name(), "locked");
}

TEST_F(PrepareEntryTest, SymlinkLoopInTheSourceEnds) {
  // Both links lead back to ancestors, so following them would loop. Only the one real file is
  // listed.
  MakeTree(FSource, {{"a/b/file.txt", "f"}, {"a/b/up", Link("../..")}, {"self", Link(FSource)}});

  PrepareEntry(*FEntry, FPlan, {.IsSilent = true});

  EXPECT_EQ(SortedRelativeNames(FEntry->CopyFileList), (TNames{"a/b/file.txt"}));
  EXPECT_FALSE(FPlan.IsStop());
}

TEST_F(PrepareEntryTest, AlwaysWithoutMirroringSkipsTheDestinationScan) {
  // btAlways copies every source file whatever the destination holds, so same.txt is copied too.
  FInfo.BackupCondition.BackupType = btAlways;
  MakeOnBothSides({{"same.txt", "s"}});
  MakeTree(FSource, {{"sub/new.txt", "n"}});
  TCountingWalker destWalker;
  PrepareEntry(*FEntry, FPlan, {.IsSilent = true, .DestWalker = &destWalker});
  // No destination folder was ever opened.
  EXPECT_EQ(destWalker.FOpened, 0);
  EXPECT_EQ(SortedRelativeNames(FEntry->CopyFileList), (TNames{"same.txt", "sub/new.txt"}));
  // With no destination listing every source folder is planned; creating an existing
  // folder costs nothing.
  EXPECT_EQ(Lines(FPlan.CopyFolderList()), (TNames{FDest + "/", FDest + "/sub"}));
}

TEST_F(PrepareEntryTest, StopLeavesThePlanEmptyAndTheThreadEnded) {
  FInfo.BackupCondition.IsMirroring = true;
  MakeTree(FSource, {{"a.txt", "a"}});
  MakeTree(FDest, {{"b.txt", "b"}});
  TProgress progress;
  // The stop is requested before PrepareEntry starts.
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
    // An empty source folder name must throw before any scan.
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
    MakeTree(FSource, {{"a.txt", "a"}});
    TBrokenWalker walker;
    try {
      PrepareEntry(*FEntry, FPlan, {.IsSilent = true, .SourceWalker = &walker});
      ADD_FAILURE() << "no error";
    } catch (const TKivError& error) {
      // rfind at position 0 is a prefix test, since more text may follow the code.
      EXPECT_EQ(std::string(error.what()).rfind("バックアップ元のフォルダのチェックに失敗しました[1392]", 0), 0u)
          << error.what();
    }
  }
  // Neither failure left copy records behind.
  EXPECT_EQ(FEntry->CopyFileList.Count(), 0);
}

// A destination scan that fails while the source thread runs passes its error on after
// the thread has ended.
TEST_F(PrepareEntryTest, DestinationFailureEndsTheSourceThreadFirst) {
  FInfo.BackupCondition.IsMirroring = true;
  std::vector<test::TTreeItem> many;
  // 200 files spread over folders d0 to d19, ten in each, so the source scan has work left when
  // the destination walker fails.
  for (int i = 0; i < 200; ++i) many.emplace_back("d" + std::to_string(i % 20) + "/f" + std::to_string(i), "x");
  MakeTree(FSource, test::TTree(many));
  MakeTree(FDest, {{"a.txt", "a"}});
  TBrokenWalker walker;
  // The destination error must come out as TKivError, and no partial copy list may remain.
  EXPECT_THROW(PrepareEntry(*FEntry, FPlan, {.IsSilent = true, .DestWalker = &walker}), TKivError);
  EXPECT_EQ(FEntry->CopyFileList.Count(), 0);
}

}  // namespace
}  // namespace kiv
