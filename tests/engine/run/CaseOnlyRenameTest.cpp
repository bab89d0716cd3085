// A source folder renamed in letter case only ("Photos" -> "photos"): the destination
// follows the source's spelling in one run, in the normal and the memory-saving run, with
// and without history, and names that are folders of their own stay apart.

#include "engine/run/CaseOnlyRename.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "TestTree.h"
#include "engine/history/OverrideHistoryFolders.h"
#include "engine/run/Backup.h"
#include "engine/run/MemorySavingBackup.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::At;
using test::TTree;

enum class TRunKind { Normal, MemorySaving };

class CaseOnlyRenameTest : public ::testing::Test {
 protected:
  CaseOnlyRenameTest() {
    Info.SourceFolder = Temp / "src";
    Info.DestFolder = Temp / "dst";
    Info.BackupCondition.IsMirroring = true;
  }

  struct TCounts {
    int Copied = 0;
    int Deleted = 0;
  };

  TCounts Run(TRunKind kind) {
    if (kind == TRunKind::Normal) {
      TBackupInfo info;
      info.Assign(Info);
      TBackup backup;
      backup.SetIsSilent(true);
      backup.SetOverrideHistory(&History);
      backup.AddBackupInfo(info);
      backup.Prepare();
      backup.Backup();
      return {backup.CopyFileCount(), static_cast<int>(backup.DeleteFileList().size())};
    }
    TMemorySavingBackup run;
    run.SetIsSilent(true);
    run.SetOverrideHistory(&History);
    run.AddBackupInfo(Info);
    run.Run();
    return {run.CopyFileCount(), run.DeleteFileCount()};
  }

  // The destination without its history folders, and the history folders' files alone.
  static TTree Backups(const TTree& tree) {
    std::vector<test::TTreeItem> items;
    for (const test::TTreeItem& item : tree.Items()) {
      if (item.Path.find("H/") == std::string::npos) items.push_back(item);
    }
    return TTree(std::move(items));
  }
  static TTree HistoryFiles(const TTree& tree) {
    std::vector<test::TTreeItem> items;
    for (const test::TTreeItem& item : tree.Items()) {
      if (item.Path.find("H/") != std::string::npos && item.Content.Kind == test::TItemKind::File &&
          !item.Path.ends_with(kHistoryMarkerName)) {
        items.push_back(item);
      }
    }
    return TTree(std::move(items));
  }

  test::TTempDir Temp;
  TBackupInfo Info;
  TOverrideHistoryFolders History;
};

// Photos/Trip becomes photos/trip (both levels), one file changes, one goes, one comes.
// One run leaves exactly the source's tree; history keeps the replaced and the deleted
// file; a second run has nothing to do.
TEST_F(CaseOnlyRenameTest, RenamedFolderConvergesInOneRun) {
  struct TCase {
    TRunKind Kind;
    bool IsHistory;
  };
  for (const TCase c : {TCase{TRunKind::Normal, false}, TCase{TRunKind::Normal, true},
                        TCase{TRunKind::MemorySaving, false}, TCase{TRunKind::MemorySaving, true}}) {
    SCOPED_TRACE(std::string(c.Kind == TRunKind::Normal ? "normal" : "memory-saving") +
                 (c.IsHistory ? ", history" : ""));
    fs::remove_all(Temp / "src");
    fs::remove_all(Temp / "dst");
    test::MakeTree(Temp / "src", {{"Photos/top.txt", "t", At(1'600'000'000)},
                                  {"Photos/Trip/map.png", "m", At(1'600'000'000)},
                                  {"Photos/Trip/README.txt", "r1", At(1'600'000'000)},
                                  {"Photos/Trip/old.txt", "o", At(1'600'000'000)},
                                  {"other.txt", "x", At(1'600'000'000)}});
    Info.IsOverrideHistory = c.IsHistory;
    Info.OverrideHistoryFormat = "'H'";
    Run(c.Kind);
    ASSERT_TRUE(fs::exists(Temp / "dst/Photos/Trip/map.png"));

    fs::rename(Temp / "src/Photos", Temp / "src/photos");
    fs::rename(Temp / "src/photos/Trip", Temp / "src/photos/trip");
    fs::remove(Temp / "src/photos/trip/old.txt");
    test::MakeTree(Temp / "src", {{"photos/trip/README.txt", "r2", At(1'700'000'000)},
                                  {"photos/trip/new.txt", "n", At(1'700'000'000)}});
    const TTree source = test::ReadTree(Temp / "src");

    const TCounts first = Run(c.Kind);

    const TTree dest = test::ReadTree(Temp / "dst");
    EXPECT_EQ(Backups(dest), source);
    EXPECT_EQ(first.Copied, 2);  // the changed and the new file; the others were in place
    EXPECT_EQ(first.Deleted, 1);
    if (c.IsHistory) {
      EXPECT_EQ(HistoryFiles(dest),
                (TTree{{"photos/trip/H/README.txt", "r1"}, {"photos/trip/H/old.txt", "o"}}));
    } else {
      EXPECT_EQ(HistoryFiles(dest), TTree());
    }

    const TCounts second = Run(c.Kind);
    EXPECT_EQ(second.Copied, 0);
    EXPECT_EQ(second.Deleted, 0);
    EXPECT_EQ(test::ReadTree(Temp / "dst"), dest);
  }
}

// An exact name wins over a case-only match: a source holding both spellings keeps both
// backups, and a destination history folder is never taken for a source folder's backup.
TEST_F(CaseOnlyRenameTest, FoldersOfTheirOwnAreNotRenamed) {
  const std::string marker = "H/" + std::string(kHistoryMarkerName);
  for (const TRunKind kind : {TRunKind::Normal, TRunKind::MemorySaving}) {
    SCOPED_TRACE(kind == TRunKind::Normal ? "normal" : "memory-saving");
    fs::remove_all(Temp / "src");
    fs::remove_all(Temp / "dst");
    test::MakeTree(Temp / "src", {{"Photos/a.txt", "a"}, {"photos/b.txt", "b"}, {"h/x.txt", "x"}});
    test::MakeTree(Temp / "dst", {{"Photos/a.txt", "a"}, {marker, "marker"}, {"H/kept.txt", "k"}});

    Run(kind);

    EXPECT_EQ(test::ReadTree(Temp / "dst"), (TTree{{"Photos/a.txt", "a"},
                                                   {"photos/b.txt", "b"},
                                                   {"h/x.txt", "x"},
                                                   {marker, "marker"},
                                                   {"H/kept.txt", "k"}}));
  }
}

// A folder link at the destination is replaced by the run, never looked through: what
// lies behind it is not the run's to rename.
TEST_F(CaseOnlyRenameTest, NothingIsRenamedThroughADestinationLink) {
  for (const TRunKind kind : {TRunKind::Normal, TRunKind::MemorySaving}) {
    SCOPED_TRACE(kind == TRunKind::Normal ? "normal" : "memory-saving");
    fs::remove_all(Temp.Path());
    test::MakeTree(Temp.Path(), {{"src/linked/photos/f.txt", "f"},
                                 {"outside/Photos/mine.txt", "m"},
                                 {"dst/linked", test::Link(Temp / "outside")}});

    Run(kind);

    EXPECT_EQ(test::ReadTree(Temp / "outside"), (TTree{{"Photos/mine.txt", "m"}}));
    EXPECT_EQ(test::ReadTree(Temp / "dst"), (TTree{{"linked/photos/f.txt", "f"}}));
  }
}

// The rename itself: the parent's listing is read once for all the folders created in it.
class TCountingFileSystem : public TFileSystemWrapper {
 public:
  TCountingFileSystem() : TFileSystemWrapper(TFileSystem::Default()) {}
  int ListDirectory(const std::string& path, std::vector<TDirEntry>& entries) override {
    ++Listings;
    return TFileSystemWrapper::ListDirectory(path, entries);
  }
  int Listings = 0;
};

TEST_F(CaseOnlyRenameTest, NewFoldersCostOneListingOfTheirParent) {
  test::MakeTree(Temp.Path(), {{"src/Old/"}, {"dst/OLD/f.txt", "f"}});
  for (int i = 0; i < 50; ++i) test::MakeTree(Temp / "src", {{"new" + std::to_string(i) + "/"}});
  TCountingFileSystem counting;
  TCaseOnlyRename rename(counting, Temp / "src", Temp / "dst");

  for (int i = 0; i < 50; ++i) EXPECT_FALSE(rename.Rename("new" + std::to_string(i)));
  EXPECT_TRUE(rename.Rename("Old"));
  EXPECT_FALSE(rename.Rename("Old"));

  EXPECT_EQ(counting.Listings, 2);  // the destination root, then the source root once
  EXPECT_EQ(test::ReadTree(Temp / "dst"), (TTree{{"Old/f.txt", "f"}}));
}

}  // namespace
}  // namespace kiv
