/*
 * Tests the backup plan: planning folder creation, planning mirroring deletions with skipped
 * folders and history markers, stopping, and the run-wide views over each entry's copy and delete
 * lists. Each test builds file and folder lists by hand with the helpers below and gets an entry
 * from AddBackupInfo. It then calls PlanFolderCreation or PlanMirroring with that entry and checks
 * the entry's DeleteFileList and the plan's CopyFolderList and DeleteFolderList. The view tests
 * check that views follow later changes to the entry lists, and that removing records through the
 * plan updates both the views and the entry lists.
 */
#include "engine/run/BackupPlan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/EngineTestSupport.h"
#include "engine/history/OverrideHistory.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

using test::Lines;

using test::RelativeNames;

// One fixed modification time for every record AddFiles makes, so source and destination records
// never differ by time.
const TDateTime kTime = EncodeDateTime(2024, 5, 1, 12, 0, 0);
// Held as std::string so tests can build paths with + ("h/" + kMarker).
const std::string kMarker(kHistoryMarkerName);

// Adds records given as relative names ("sub/x.txt") under Base.
void AddFiles(TFileInfoList& list, const std::string& base, const std::vector<std::string>& names) {
  for (const std::string& relativeName : names) {
    // The last slash splits folder from name: "sub/deep/x" gives folder "sub/deep" and name "x";
    // with no slash the record sits in the base folder itself ("").
    const size_t slash = relativeName.rfind('/');
    auto record = std::make_unique<TBackupFileInfo>();
    if (slash == std::string::npos) {
      record->SetFileName(base, "", relativeName);
    } else {
      record->SetFileName(base, relativeName.substr(0, slash), relativeName.substr(slash + 1));
    }
    record->MTime = FileTimeFromLocal(kTime);
    record->Size = 1;
    list.Add(std::move(record));
  }
}

// Each line is a folder path relative to the entry root, with "" for the root. Every line is
// attached to Info so tests can compare BackupInfo pointers.
void AddLines(TFolderList& list, const std::vector<std::string>& lines, const TBackupInfo* info) {
  for (const std::string& line : lines) {
    list.Add(line, info);
  }
}

using TNames = std::vector<std::string>;

// An empty relative line keeps a separator after a base like "/dst", but a base that is "/" is
// never doubled.
TEST(JoinFolderLineTest, RootLineKeepsOneSeparator) {
  EXPECT_EQ(JoinFolderLine("/dst", ""), "/dst/");
  EXPECT_EQ(JoinFolderLine("/dst", "a/b"), "/dst/a/b");
  EXPECT_EQ(JoinFolderLine("/", "a"), "/a");
  EXPECT_EQ(JoinFolderLine("/", ""), "/");
}

class BackupPlanTest : public ::testing::Test {
 protected:
  // Mirroring is on by default; tests that need it off change FInfo before calling Mirror.
  void SetUp() override {
    FInfo.SourceFolder = "/src";
    FInfo.DestFolder = "/dst";
    FInfo.BackupCondition.IsMirroring = true;
    // Kept as a pointer to the entry inside FPlan, so it is used only while FPlan lives.
    FEntry = &FPlan.AddBackupInfo(FInfo);
  }

  // A null Skipped means no source folder was left unread.
  void Mirror(TFolderList* skipped = nullptr) {
    FPlan.PlanMirroring(*FEntry, FSourceFiles, FDestFiles, FSourceFolders, FDestFolders, skipped);
  }

  TBackupInfo FInfo;
  TBackupPlan FPlan;
  TBackupInfoAndFile* FEntry = nullptr;
  TFileInfoList FSourceFiles, FDestFiles;
  TFolderList FSourceFolders, FDestFolders;
};

struct TFolderCreationCase {
  const char* Title;
  bool IsHighSpeedFileCheck;
  bool IsArchiver;
  TNames DestLines;
  TNames Expected;
};

// The source always has "", "a", "a/b" and "C". In the first case the destination's "A" counts as
// "a", so only "a/b" and "C" remain, and "C" keeps its source spelling.
TEST_F(BackupPlanTest, FolderCreationTable) {
  const TFolderCreationCase cases[] = {
      {"missing sub-folders; ASCII case is the same folder", false, false, {"", "A"},
       {"/dst/a/b", "/dst/C"}},
      {"missing root planned with a trailing separator", false, false, {},
       {"/dst/", "/dst/a", "/dst/a/b", "/dst/C"}},
      {"fast file check plans no folders", true, false, {}, {}},
      {"zip archive plans no folders", false, true, {}, {}},
  };
  for (const TFolderCreationCase& c : cases) {
    SCOPED_TRACE(c.Title);
    TBackupInfo info;
    info.DestFolder = "/dst";
    info.IsHighSpeedFileCheck = c.IsHighSpeedFileCheck;
    info.IsArchiver = c.IsArchiver;
    // A fresh plan per case, so CopyFolderList starts empty each time.
    TBackupPlan plan;
    TBackupInfoAndFile& entry = plan.AddBackupInfo(info);
    TFolderList source, dest;
    AddLines(source, {"", "a", "a/b", "C"}, &info);
    AddLines(dest, c.DestLines, &info);
    plan.PlanFolderCreation(entry, source, dest);
    EXPECT_EQ(Lines(plan.CopyFolderList()), c.Expected);
    // Every planned line carries the entry's info, not a copy of it.
    for (const TFolderLine& line : plan.CopyFolderList().Lines()) {
      EXPECT_EQ(line.BackupInfo, &info);
    }
  }
}

// The source list the mirror compares against is the filtered one, so a file the
// patterns exclude (*.tmp here) is deleted at the destination.
TEST_F(BackupPlanTest, MirroringDeletesWhatTheFilteredSourceLacks) {
  // Source "Sub/Y.txt" and destination "sub/y.txt" differ only in ASCII case, so that file is
  // kept.
  AddFiles(FSourceFiles, "/src/", {"keep.txt", "Sub/Y.txt"});
  AddFiles(FDestFiles, "/dst/", {"keep.txt", "sub/y.txt", "gone.txt", "a.tmp", "old/deep/z"});
  AddLines(FSourceFolders, {"", "Sub"}, &FInfo);
  AddLines(FDestFolders, {"", "sub", "old", "old/deep"}, &FInfo);
  Mirror();

  EXPECT_EQ(RelativeNames(FEntry->DeleteFileList), (TNames{"gone.txt", "a.tmp", "old/deep/z"}));
  for (const auto& record : FEntry->DeleteFileList) {
    EXPECT_EQ(record->BackupInfo, &FInfo);
  }
  EXPECT_EQ(FEntry->DeleteFileList[0].FileName(), "/dst/gone.txt");
  // "sub" survives because the source has "Sub"; the parent "old" is listed before its child
  // "old/deep".
  EXPECT_EQ(Lines(FPlan.DeleteFolderList()), (TNames{"/dst/old", "/dst/old/deep"}));
  // The destination records stay where they were; the plan holds copies.
  EXPECT_EQ(FDestFiles.Count(), 5);
  EXPECT_FALSE(FPlan.IsStop());
}

TEST_F(BackupPlanTest, MirroringOffOrFastCheckLimitsThePlan) {
  AddFiles(FDestFiles, "/dst/", {"gone.txt"});
  AddLines(FDestFolders, {"", "old"}, &FInfo);
  AddLines(FSourceFolders, {""}, &FInfo);

  // With mirroring off, neither files nor folders are planned for deletion.
  FInfo.BackupCondition.IsMirroring = false;
  Mirror();
  EXPECT_EQ(FEntry->DeleteFileList.Count(), 0);
  EXPECT_EQ(FPlan.DeleteFolderList().Count(), 0);

  // The database's folder lines say nothing about the disk: files only.
  FInfo.BackupCondition.IsMirroring = true;
  FInfo.IsHighSpeedFileCheck = true;
  // With fast check on, "gone.txt" is still deleted, but the "old" folder line is not.
  Mirror();
  EXPECT_EQ(RelativeNames(FEntry->DeleteFileList), (TNames{"gone.txt"}));
  EXPECT_EQ(FPlan.DeleteFolderList().Count(), 0);
}

struct TSkippedCase {
  const char* Title;
  TNames Skipped;
  TNames ExpectedFiles;
  TNames ExpectedFolders;
};

// A source folder the scan could not read looks empty; its destination must not be
// emptied because of that.
TEST_F(BackupPlanTest, SkippedSourceFoldersAreLeftAlone) {
  // "Locked/deep/b.txt" falls under a skipped "locked" despite its case. "lockedX" shares the
  // prefix but is a separate folder, so it is never covered by "locked".
  AddFiles(FDestFiles, "/dst/",
           {"top.txt", "locked/a.txt", "Locked/deep/b.txt", "lockedX/c.txt", "other/d.txt"});
  AddLines(FSourceFolders, {""}, &FInfo);
  AddLines(FDestFolders, {"", "locked", "locked/deep", "lockedX", "other"}, &FInfo);
  const TSkippedCase cases[] = {
      {"one sub-tree", {"locked"}, {"top.txt", "lockedX/c.txt", "other/d.txt"},
       {"/dst/lockedX", "/dst/other"}},
      {"two sub-trees, one deep", {"other", "locked/deep"},
       {"top.txt", "locked/a.txt", "lockedX/c.txt"}, {"/dst/locked", "/dst/lockedX"}},
      {"the root", {""}, {}, {}},
      {"nothing skipped", {}, {"top.txt", "locked/a.txt", "Locked/deep/b.txt", "lockedX/c.txt",
                               "other/d.txt"},
       {"/dst/locked", "/dst/locked/deep", "/dst/lockedX", "/dst/other"}},
  };
  for (const TSkippedCase& c : cases) {
    SCOPED_TRACE(c.Title);
    // The fixture's entry and plan are shared across cases and Mirror appends to them, so both
    // lists are emptied first.
    FEntry->DeleteFileList.Clear();
    FPlan.DeleteFolderList().Clear();
    TFolderList skipped;
    // Skipped lines use the same relative form as the folder lists; "" means the root itself,
    // which leaves nothing to delete at all.
    AddLines(skipped, c.Skipped, &FInfo);
    Mirror(&skipped);
    EXPECT_EQ(RelativeNames(FEntry->DeleteFileList), c.ExpectedFiles);
    EXPECT_EQ(Lines(FPlan.DeleteFolderList()), c.ExpectedFolders);
  }
}

struct THistoryCase {
  const char* Title;
  TNames DestFiles;
  TNames DestFolders;
  bool IsMirroringOverrideHistory;
  TNames ExpectedFiles;
  TNames ExpectedFolders;
};

TEST_F(BackupPlanTest, HistoryFoldersSurviveMirroring) {
  // h + "x" starts with the same characters as h but names another folder.
  const std::string h = "世代 2024-01-01";
  const THistoryCase cases[] = {
      {"marker protects its folder; sub-folder lines stay; a name sharing the prefix does not",
       {h + "/" + kMarker, h + "/a.txt", h + "/sub/b.txt", "gone.txt", h + "x/c.txt"},
       {"", h, h + "/sub", h + "x"},
       false,
       {"gone.txt", h + "x/c.txt"},
       {"/dst/" + h + "/sub", "/dst/" + h + "x"}},
      {"history mirroring deletes everything",
       {h + "/" + kMarker, h + "/a.txt", h + "/sub/b.txt", "gone.txt"},
       {"", h, h + "/sub"},
       true,
       {h + "/" + kMarker, h + "/a.txt", h + "/sub/b.txt", "gone.txt"},
       {"/dst/" + h, "/dst/" + h + "/sub"}},
      {"nested and separate markers; the prefix test ignores ASCII case",
       {"a/" + kMarker, "a/x", "a/b/" + kMarker, "a/b/y", "b/z", "c/" + kMarker, "C/w", "cc/v",
        "a0/u"},
       {"", "a", "a/b", "b", "c", "cc", "a0"},
       false,
       {"b/z", "cc/v", "a0/u"},
       {"/dst/a0", "/dst/b", "/dst/cc"}},
      {"the marker name must match exactly",
       {"h/kivbackup世代管理フォルダ", "h/x", "g/" + kMarker + ".txt"},
       {"", "h", "g"},
       false,
       {"h/kivbackup世代管理フォルダ", "h/x", "g/" + kMarker + ".txt"},
       {"/dst/g", "/dst/h"}},
      {"a marker at the destination root keeps every file",
       {kMarker, "x", "s/y"},
       {"", "s"},
       false,
       {},
       {"/dst/s"}},
  };
  // The source file list stays empty, so every destination file is a deletion candidate until
  // history protection removes some.
  for (const THistoryCase& c : cases) {
    SCOPED_TRACE(c.Title);
    TBackupPlan plan;
    // Setting this to true makes planning delete history folders and their markers like any other
    // file.
    plan.SetIsMirroringOverrideHistory(c.IsMirroringOverrideHistory);
    // The flag is set before the entry is added and planned.
    TBackupInfoAndFile& entry = plan.AddBackupInfo(FInfo);
    TFileInfoList source, dest;
    TFolderList sourceFolders, destFolders;
    AddFiles(dest, "/dst/", c.DestFiles);
    AddLines(sourceFolders, {""}, &FInfo);
    AddLines(destFolders, c.DestFolders, &FInfo);
    // In the nested-markers case, "a" protects "a/b" too, and "c" protects "C/w" despite the case.
    // The surviving folder lines come out sorted ("/dst/a0", "/dst/b", "/dst/cc") rather than in
    // input order.
    plan.PlanMirroring(entry, source, dest, sourceFolders, destFolders);
    EXPECT_EQ(RelativeNames(entry.DeleteFileList), c.ExpectedFiles);
    EXPECT_EQ(Lines(plan.DeleteFolderList()), c.ExpectedFolders);
  }
}

// Only the entry being planned loses its history records; the folder lines of other
// entries (attached to them) stay in the run's list.
TEST_F(BackupPlanTest, ProtectingHistoryLeavesOtherEntriesLines) {
  TBackupInfo other;
  other.DestFolder = "/elsewhere";
  // This line belongs to another entry and sits in the run's list before planning; protecting "h"
  // for FEntry must not drop it.
  FPlan.DeleteFolderList().Add("/elsewhere/old", &other);
  AddFiles(FDestFiles, "/dst/", {"h/" + kMarker, "h/x"});
  AddLines(FSourceFolders, {""}, &FInfo);
  AddLines(FDestFolders, {"", "h"}, &FInfo);
  Mirror();
  // Root "" is kept because the source has it, and "h" is protected by its marker, so no file and
  // no folder of this entry is left.
  EXPECT_EQ(FEntry->DeleteFileList.Count(), 0);
  EXPECT_EQ(Lines(FPlan.DeleteFolderList()), (TNames{"/elsewhere/old"}));
}

TEST_F(BackupPlanTest, StopSetsIsStopAndEndsTheStep) {
  TProgress progress;
  // The stop is already requested before planning starts.
  progress.RequestStop();
  FPlan.SetProgress(&progress);
  AddLines(FSourceFolders, {"", "a", "b", "c"}, &FInfo);
  FPlan.PlanFolderCreation(*FEntry, FSourceFolders, FDestFolders);
  EXPECT_TRUE(FPlan.IsStop());
  // Folder creation plans the root line, then sees the stop and ends the step.
  EXPECT_EQ(FPlan.CopyFolderList().Count(), 1);

  // Only the plan's flag is cleared. The progress object still asks for a stop, so Mirror stops as
  // well.
  FPlan.SetIsStop(false);
  AddFiles(FDestFiles, "/dst/", {"h/" + kMarker, "h/x", "y", "z"});
  Mirror();
  EXPECT_TRUE(FPlan.IsStop());
  // Stopped after the first planned deletion, before protecting history.
  EXPECT_EQ(RelativeNames(FEntry->DeleteFileList), (TNames{"h/" + kMarker}));
}

class BackupPlanViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FFirst = &FPlan.AddBackupInfo(FInfo1);
    FSecond = &FPlan.AddBackupInfo(FInfo2);
    // Two entries, each with its own copy and delete records, under different bases so the views'
    // order is visible.
    AddFiles(FFirst->CopyFileList, "/s1/", {"a", "b"});
    AddFiles(FSecond->CopyFileList, "/s2/", {"c"});
    AddFiles(FFirst->DeleteFileList, "/d1/", {"x"});
    AddFiles(FSecond->DeleteFileList, "/d2/", {"y", "z"});
  }

  static TNames FileNames(const TFileInfoView& view) {
    TNames names;
    for (const TBackupFileInfo* record : view) {
      names.push_back(record->FileName());
    }
    return names;
  }

  TBackupInfo FInfo1, FInfo2;
  TBackupPlan FPlan;
  TBackupInfoAndFile* FFirst = nullptr;
  TBackupInfoAndFile* FSecond = nullptr;
};

// The views join entry lists in AddBackupInfo order. DeleteFileCount reads 0 until DeleteFileList
// has been built, then 3.
TEST_F(BackupPlanViewTest, ViewsListEntriesInRunOrderAndFollowChanges) {
  EXPECT_EQ(FileNames(FPlan.CopyFileList()), (TNames{"/s1/a", "/s1/b", "/s2/c"}));
  EXPECT_EQ(FPlan.DeleteFileCount(), 0);
  EXPECT_EQ(FileNames(FPlan.DeleteFileList()), (TNames{"/d1/x", "/d2/y", "/d2/z"}));
  EXPECT_EQ(FPlan.DeleteFileCount(), 3);

  // A record added to the first entry afterwards shows up in the next CopyFileList call, before
  // the second entry's records.
  AddFiles(FFirst->CopyFileList, "/s1/", {"new"});
  EXPECT_EQ(FileNames(FPlan.CopyFileList()), (TNames{"/s1/a", "/s1/b", "/s1/new", "/s2/c"}));
}

TEST_F(BackupPlanViewTest, DeleteCopyFileListFreesTheRecordOfItsEntry) {
  const TFileInfo* b = &FFirst->CopyFileList[1];
  const TFileInfo* y = &FSecond->DeleteFileList[0];
  // The view is built before the delete, so the cached view must also drop "b" (checked by the
  // last line of this test).
  FPlan.CopyFileList();
  EXPECT_TRUE(FPlan.DeleteCopyFileList(b));
  EXPECT_EQ(RelativeNames(FFirst->CopyFileList), (TNames{"a"}));
  // A delete record is not a copy record.
  EXPECT_FALSE(FPlan.DeleteCopyFileList(y));
  EXPECT_EQ(FSecond->DeleteFileList.Count(), 2);
  EXPECT_EQ(FileNames(FPlan.CopyFileList()), (TNames{"/s1/a", "/s2/c"}));
}

TEST_F(BackupPlanViewTest, RemovingFromViewsHandsRecordsBack) {
  const TFileInfoView& copyView = FPlan.CopyFileList();
  const TFileInfoView& deleteView = FPlan.DeleteFileList();
  const TFileInfo* a = copyView[0];
  const TFileInfo* c = copyView[2];
  const TFileInfo* z = deleteView[2];
  // Belongs to no entry list, so it is passed over: 3 of the 4 pointers are removed.
  TBackupFileInfo stranger;

  // Given as z, a, stranger, c, but handed back as a, c, z: copy lists first, then delete lists,
  // each in entry order.
  const TFileInfo* batch[] = {z, a, &stranger, c};
  auto removed = FPlan.RemoveFromViews(std::span<const TFileInfo* const>(batch));
  ASSERT_EQ(removed.size(), 3u);
  // Handed back in entry-list order, alive (not freed).
  EXPECT_EQ(removed[0]->FileName(), "/s1/a");
  EXPECT_EQ(removed[1]->FileName(), "/s2/c");
  EXPECT_EQ(removed[2]->FileName(), "/d2/z");
  // The cached views lost them too, before the next read.
  EXPECT_EQ(FileNames(copyView), (TNames{"/s1/b"}));
  EXPECT_EQ(FileNames(deleteView), (TNames{"/d1/x", "/d2/y"}));
  EXPECT_EQ(RelativeNames(FFirst->CopyFileList), (TNames{"b"}));
  EXPECT_EQ(RelativeNames(FSecond->CopyFileList), (TNames{}));
  EXPECT_EQ(RelativeNames(FSecond->DeleteFileList), (TNames{"y"}));

  // The one-record form returns ownership of the record; removing it again finds it in no list and
  // returns null.
  auto one = FPlan.RemoveFromViews(&FFirst->DeleteFileList[0]);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->FileName(), "/d1/x");
  EXPECT_EQ(FPlan.RemoveFromViews(one.get()), nullptr);
  EXPECT_EQ(FileNames(FPlan.DeleteFileList()), (TNames{"/d2/y"}));
  // The count follows the removal without another DeleteFileList call first.
  EXPECT_EQ(FPlan.DeleteFileCount(), 1);
}

}  // namespace
}  // namespace kiv
