// What a run may and may not do to the files around a destination, in both run modes:
// links in the destination are never followed, links in the source never lead back into
// the destination, names that differ only in case each keep their own backup, folders
// are never more open than their source, and a file replaced by a folder (or the reverse)
// completes in one run.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/history/OverrideHistoryFolders.h"
#include "engine/run/Backup.h"
#include "engine/run/MemorySavingBackup.h"
#include "platform/ErrorCode.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using TNames = std::vector<std::string>;

enum class TMode { mNormal, mMemorySaving };

std::string ModeName(const ::testing::TestParamInfo<TMode>& info) {
  return info.param == TMode::mNormal ? "Normal" : "MemorySaving";
}

// Every entry below Root as "path" for files, "path/" for folders and "path -> target"
// for links (never followed), sorted.
TNames Tree(const fs::path& root) {
  TNames names;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      names.push_back(relative + " -> " + fs::read_symlink(it->path()).string());
    } else if (it->is_directory()) {
      names.push_back(relative + "/");
    } else {
      names.push_back(relative);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

class DestinationSafetyTest : public ::testing::TestWithParam<TMode> {
 protected:
  void SetUp() override {
    fs::create_directories(FSource);
    fs::create_directories(FDest);
    fs::create_directories(FOutside);
    FInfo.SourceFolder = FSource;
    FInfo.DestFolder = FDest;
    FInfo.BackupCondition.BackupType = btCondition;
    FInfo.BackupCondition.IsNew = true;
    FInfo.BackupCondition.IsTime = true;
  }

  // One run of the entry in the mode under test; returns the number of files copied.
  int Run(TOverrideHistory* history = nullptr) {
    TBackupInfo info;
    info.Assign(FInfo);
    if (GetParam() == TMode::mMemorySaving) {
      TMemorySavingBackup run;
      run.SetIsSilent(true);
      run.SetOverrideHistory(history);
      run.AddBackupInfo(info);
      run.Run();
      FErrors = run.ErrorFileCount();
      return run.CopyFileCount();
    }
    TBackup backup;
    backup.SetIsSilent(true);
    backup.SetOverrideHistory(history);
    backup.AddBackupInfo(info);
    backup.Prepare();
    backup.Backup();
    FErrors = backup.ErrorFileList().Count();
    FErrorCodes.clear();
    for (const auto& record : backup.ErrorFileList()) FErrorCodes.push_back(record->Attr);
    return backup.CopySuccessFileList().Count();
  }

  // A last-write time AgeSeconds before now (after it when negative).
  static test::TMeta Aged(int ageSeconds) { return test::At(::time(nullptr) - ageSeconds); }

  test::TTempDir FTemp;
  fs::path FSource = FTemp / "src";
  fs::path FDest = FTemp / "dst";
  fs::path FOutside = FTemp / "outside";
  TBackupInfo FInfo;
  int FErrors = 0;
  std::vector<int> FErrorCodes;
};

// A link inside the destination, pointing at the source, at a folder outside or nowhere:
// with or without mirroring, what it points at is never written or deleted, and the
// link itself is removed (mirroring) or replaced by a real folder (a copy needs one).
TEST_P(DestinationSafetyTest, DestinationLinksAreNeverFollowed) {
  struct TCase {
    const char* Title;
    const char* LinkName;  // in the destination
    const char* Target;    // "source", "outside" or "nowhere"
    bool IsMirroring;
  };
  const TCase cases[] = {
      {"link to the source, mirrored", "gone", "source", true},
      {"link to an outside folder, mirrored", "gone", "outside", true},
      {"dangling link, mirrored", "gone", "nowhere", true},
      {"link named like a source folder, mirrored", "docs", "outside", true},
      {"link named like a source folder, not mirrored", "docs", "outside", false},
      {"link to the source named like a source folder", "docs", "source", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    fs::remove_all(FSource);
    fs::remove_all(FDest);
    fs::remove_all(FOutside);
    test::MakeTree(FSource, {{"docs/a.txt", "a"}, {"top.txt", "top"}});
    test::MakeTree(FOutside, {{"precious.txt", "keep me"}, {"a.txt", "outside a"}});
    fs::create_directories(FDest);
    const fs::path target = std::string(c.Target) == "source"    ? FSource
                            : std::string(c.Target) == "outside" ? FOutside
                                                                 : fs::path(FTemp / "missing");
    fs::create_directory_symlink(target, FDest / c.LinkName);
    const TNames sourceBefore = Tree(FSource);
    const TNames outsideBefore = Tree(FOutside);
    FInfo.BackupCondition.IsMirroring = c.IsMirroring;

    Run();

    EXPECT_EQ(Tree(FSource), sourceBefore);
    EXPECT_EQ(Tree(FOutside), outsideBefore);
    EXPECT_EQ(test::ReadBytes(FDest / "docs/a.txt"), "a");
    EXPECT_FALSE(fs::is_symlink(FDest / "docs"));
    if (c.IsMirroring) {
      EXPECT_EQ(Tree(FDest), (TNames{"docs/", "docs/a.txt", "top.txt"}));
    }
    EXPECT_EQ(FErrors, 0);
    // A second run finds nothing to do.
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Tree(FSource), sourceBefore);
  }
}

// A link to a file in the destination is no backup of the source file of that name: the
// copy replaces the link, and the file it pointed at stays as it was.
TEST_P(DestinationSafetyTest, FileLinkInTheDestinationIsReplacedNotWrittenThrough) {
  test::MakeTree(FSource, {{"a.txt", "new"}});
  test::MakeTree(FOutside, {{"victim.txt", "victim"}});
  test::MakeTree(FDest, {{"a.txt", test::Link(FOutside / "victim.txt")}});
  Run();
  EXPECT_FALSE(fs::is_symlink(FDest / "a.txt"));
  EXPECT_EQ(test::ReadBytes(FDest / "a.txt"), "new");
  EXPECT_EQ(test::ReadBytes(FOutside / "victim.txt"), "victim");
}

// A source link back into the destination (or to a folder holding it) would back the
// backup up into itself, one level deeper on every run.
TEST_P(DestinationSafetyTest, SourceLinkIntoTheDestinationIsNotFollowed) {
  test::MakeTree(FSource, {{"a.txt", "a"}, {"to-dest", test::Link(FDest)}, {"to-parent", test::Link(FTemp / "")}});
  FInfo.BackupCondition.IsMirroring = true;
  Run();
  Run();
  EXPECT_EQ(Tree(FDest), (TNames{"a.txt"}));
  EXPECT_EQ(FErrors, 2);  // each link is reported
  if (GetParam() == TMode::mNormal) {
    EXPECT_EQ(FErrorCodes, (std::vector<int>{kErrorCantResolveFilename, kErrorCantResolveFilename}));
  }
}

// Names that differ only in ASCII case: each twin's backup follows its own source file,
// a twin deleted from the source is mirrored away, and a case-only rename followed by an
// edit converges in two runs with the third copying nothing.
TEST_P(DestinationSafetyTest, CaseTwinsKeepTheirOwnBackups) {
  FInfo.BackupCondition.IsMirroring = true;
  test::MakeTree(FSource, {{"note.txt", "lower", Aged(100)}, {"NOTE.txt", "upper", Aged(100)}});
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(test::ReadBytes(FDest / "note.txt"), "lower");
  EXPECT_EQ(test::ReadBytes(FDest / "NOTE.txt"), "upper");

  // One twin changes: its own backup follows, the other stays.
  test::MakeTree(FSource, {{"NOTE.txt", "upper 2", Aged(50)}});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(test::ReadBytes(FDest / "NOTE.txt"), "upper 2");
  EXPECT_EQ(test::ReadBytes(FDest / "note.txt"), "lower");
  EXPECT_EQ(Run(), 0);

  // One twin goes: mirroring removes its backup only.
  fs::remove(FSource / "note.txt");
  Run();
  EXPECT_EQ(Tree(FDest), (TNames{"NOTE.txt"}));

  // A case-only rename with an edit.
  fs::rename(FSource / "NOTE.txt", FSource / "Note.txt");
  test::MakeTree(FSource, {{"Note.txt", "renamed"}});
  EXPECT_EQ(Run(), 1);
  Run();
  EXPECT_EQ(Tree(FDest), (TNames{"Note.txt"}));
  EXPECT_EQ(test::ReadBytes(FDest / "Note.txt"), "renamed");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(FErrors, 0);
}

// A private source folder stays private at the destination: group and other bits never
// exceed the source's, whatever the umask allows.
TEST_P(DestinationSafetyTest, NewFoldersAreNeverMoreOpenThanTheirSource) {
  test::MakeTree(FSource, {{"private/", {}, test::Mode(0700)},
                           {"private/deep/", {}, test::Mode(0755)},
                           {"private/deep/secret.txt", "s"},
                           {"private/own.txt", "o"},
                           {"shared/", {}, test::Mode(0750)},
                           {"shared/open.txt", "o"}});
  FInfo.IsOverrideHistory = true;
  TOverrideHistoryFolders history;
  const mode_t old = ::umask(022);
  Run(&history);
  // The replaced version goes into a dated history folder: it is as private as its folder.
  test::MakeTree(FSource, {{"private/own.txt", "o2", Aged(-10)}});
  Run(&history);
  ::umask(old);
  EXPECT_EQ(test::ModeOf(FDest / "private") & 0777, 0700u);
  EXPECT_EQ(test::ModeOf(FDest / "private/deep") & 0777, 0755u);
  EXPECT_EQ(test::ModeOf(FDest / "shared") & 0777, 0750u);
  // The dated history folder inside "private" holds the replaced version.
  int historyFolders = 0;
  for (const auto& item : fs::directory_iterator(FDest / "private")) {
    if (item.is_directory() && item.path().filename() != "deep") {
      ++historyFolders;
      EXPECT_EQ(test::ModeOf(item.path()) & 0077, 0u) << item.path();
    }
  }
  EXPECT_EQ(historyFolders, 1);
}

// With mirroring, a file replaced by a folder of the same name, and the reverse, complete
// in one run without an error.
TEST_P(DestinationSafetyTest, FileAndFolderSwapCompletesInOneRun) {
  FInfo.BackupCondition.IsMirroring = true;
  test::MakeTree(FSource, {{"x", "file x"}, {"y/inner.txt", "in y"}});
  Run();
  fs::remove(FSource / "x");
  test::MakeTree(FSource, {{"x/inner.txt", "in x"}});
  fs::remove_all(FSource / "y");
  test::MakeTree(FSource, {{"y", "file y"}});
  Run();
  EXPECT_EQ(FErrors, 0);
  EXPECT_EQ(Tree(FDest), (TNames{"x/", "x/inner.txt", "y"}));
  EXPECT_EQ(test::ReadBytes(FDest / "y"), "file y");
  EXPECT_EQ(Run(), 0);
}

// Two runs of one settings file at once: the other run deleted the file first. The aim of
// the deletion is reached, so it is no error.
TEST(DestinationDeletionTest, FileAlreadyGoneIsNoError) {
  test::TTempDir temp;
  fs::create_directories(temp / "src");
  fs::create_directories(temp / "dst/sub");
  test::WriteBytes(temp / "dst/stale.txt", "x");
  test::WriteBytes(temp / "dst/sub/stale.txt", "y");
  TBackupInfo info;
  info.SourceFolder = temp / "src";
  info.DestFolder = temp / "dst";
  info.BackupCondition.IsNew = true;
  info.BackupCondition.IsMirroring = true;
  TBackup backup;
  backup.SetIsSilent(true);
  backup.AddBackupInfo(info);
  backup.Prepare();
  fs::remove_all(temp / "dst/sub");
  fs::remove(temp / "dst/stale.txt");
  backup.Backup();
  EXPECT_EQ(backup.ErrorFileList().Count(), 0);
  EXPECT_EQ(backup.DeleteFileList().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Modes, DestinationSafetyTest,
                         ::testing::Values(TMode::mNormal, TMode::mMemorySaving), ModeName);

}  // namespace
}  // namespace kiv
