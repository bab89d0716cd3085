/*
 * Tests TFolderInfo, the scan that fills the caller's file, folder, error and skipped lists from a
 * real directory tree. Each file becomes a TBackupFileInfo with base path, relative path, size,
 * attributes and last-write time, and files in one directory share one folder object. Folder lines
 * are the relative paths of directories. Unusable entries become error records with an error code
 * in Attr. Some opening failures and a failed read in the middle of a listing abort the scan with
 * a TKivError. Two other sources replace the walk: a history database when IsHighSpeedFileCheck is
 * set, and ListArchive for an archive destination.
 */
#include "engine/scan/FolderInfo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/EngineTestSupport.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

using test::At;
using test::Lines;
using test::Link;
using test::MakeTree;
using test::Mode;
using test::SortedRelativeNames;

namespace fs = std::filesystem;
using test::TTempDir;

// A walker that fails chosen calls: opening a named sub-folder, or reading after a number
// of entries of a named folder; an optional hook runs on every entry read.
class TFaultyWalker : public TDirectoryWalkerWrapper {
 public:
  // Wraps the default walker, so every call that is not overridden reaches the real file system.
  TFaultyWalker() : TDirectoryWalkerWrapper(TDirectoryWalker::Default()) {}

  std::string FailOpenName;
  int FailOpenCode = 0;
  // FReads is one counter shared by all folders, so the failure lands in whichever folder is being
  // listed when the count is reached.
  int FailReadAfter = -1;  // entries read before the listing fails (any folder)
  int FailReadCode = 0;
  std::function<void(int)> OnEntry;  // called with the number of entries read so far

  int OpenSubFolder(TDirectoryHandle& parent, std::string_view name,
                    std::unique_ptr<TDirectoryHandle>& folder) override {
    if (name == FailOpenName) return FailOpenCode;
    return Target().OpenSubFolder(parent, name, folder);
  }
  int ReadEntry(TDirectoryHandle& folder, TWalkEntry& entry) override {
    // Once FReads equals FailReadAfter, every later read fails, because failed reads do not move
    // the counter. The default of -1 never matches.
    if (FReads == FailReadAfter) return FailReadCode;
    const int code = Target().ReadEntry(folder, entry);
    // Only successful reads are counted and passed to OnEntry; the end-of-listing read is not
    // counted.
    if (code == 0) {
      ++FReads;
      if (OnEntry) OnEntry(FReads);
    }
    return code;
  }

 private:
  int FReads = 0;
};

class FolderInfoTest : public ::testing::Test {
 protected:
  // All four lists and BackupInfo are wired up, so every kind of output can be checked and each
  // entry's BackupInfo compared.
  void SetUp() override {
    FScanner.Name = FDir.Path().string();
    FScanner.IsSilent = true;
    FScanner.FileInfoList = &FFiles;
    FScanner.FolderList = &FFolders;
    FScanner.ErrorList = &FErrors;
    FScanner.SkippedFolders = &FSkipped;
    FScanner.BackupInfo = &FInfo;
  }

  std::string Root() const { return FDir.Path().string(); }

  TTempDir FDir;
  TBackupInfo FInfo;
  TFileInfoList FFiles;
  TFileInfoList FErrors;
  TFolderList FFolders;
  TFolderList FSkipped;
  TFolderInfo FScanner;
};

TEST_F(FolderInfoTest, RootWithFilesOnlyGivesRootRecordsAndTheRootLine) {
  MakeTree(Root(), {{"plain.txt", "abc", At(1700000000, 123456789)},
                    {".hidden", ""},
                    {"locked.txt", "12345", Mode(0444)}});

  FScanner.GetInfo();

  EXPECT_FALSE(FScanner.Terminated());
  EXPECT_EQ(SortedRelativeNames(FFiles), (std::vector<std::string>{".hidden", "locked.txt", "plain.txt"}));
  // A root with no sub-folders still yields one folder line: the empty relative path that stands
  // for the root itself.
  EXPECT_EQ(Lines(FFolders), std::vector<std::string>{""});
  EXPECT_EQ(FFolders[0].BackupInfo, &FInfo);
  EXPECT_EQ(FErrors.Count(), 0);
  // A walk that finishes normally leaves LastCode at the end-of-listing value.
  EXPECT_EQ(FScanner.LastCode(), kWalkNoMoreEntries);
  for (const auto& record : FFiles) {
    EXPECT_EQ(record->BasePath(), Root() + "/");
    EXPECT_EQ(record->RelativePath(), "");
    EXPECT_EQ(record->BackupInfo, &FInfo);
    // All files of one directory share one folder object.
    EXPECT_EQ(record->Folder().get(), FFiles[0].Folder().get());
    if (record->Name() == "plain.txt") {
      EXPECT_EQ(record->FileName(), Root() + "/plain.txt");
      EXPECT_EQ(record->Size, 3);
      // A plain file has Attr 0, a dot-prefixed name gets faHidden, and mode 0444 gets faReadOnly.
      EXPECT_EQ(record->Attr, 0);
      // The nanosecond part of the time carries through into MTime.
      EXPECT_EQ(record->MTime, FileTimeFromUnix(1700000000, 123456789));
    } else if (record->Name() == ".hidden") {
      EXPECT_EQ(record->Attr, faHidden);
    } else {
      EXPECT_EQ(record->Attr, faReadOnly);
      EXPECT_EQ(record->Size, 5);
    }
  }
}

struct TDepthCase {
  bool IsSubFolder;
  bool IsSubFolderList;
  std::vector<std::string> Files;
  std::vector<std::string> Folders;
};

class FolderInfoDepthTest : public FolderInfoTest,
                            public ::testing::WithParamInterface<TDepthCase> {};

TEST_P(FolderInfoDepthTest, SubFolderSwitchesChooseFilesAndFolderLines) {
  // "c/" is an empty directory but still gets a folder line.
  MakeTree(Root(), {{"c/"}, {"f0", "data"}, {"a/f1", "data"}, {"a/f1b", "data"}, {"a/b/f2", "data"}});
  FScanner.IsSubFolder = GetParam().IsSubFolder;
  FScanner.IsSubFolderList = GetParam().IsSubFolderList;

  FScanner.GetInfo();

  EXPECT_EQ(SortedRelativeNames(FFiles), GetParam().Files);
  EXPECT_EQ(Lines(FFolders), GetParam().Folders);
  EXPECT_EQ(FErrors.Count(), 0);
  for (const auto& record : FFiles) {
    if (record->Name() == "f1") {
      // f1 and f1b, both in a, must point at the same folder object.
      EXPECT_EQ(record->Folder().get(), FFiles.GetRelativeName("a/f1b")->Folder().get());
    }
    if (record->Name() == "f2") {
      EXPECT_EQ(record->Path(), Root() + "/a/b");
    }
  }
}

// Worked cases: with sub-folders, turning IsSubFolderList on removes only the root's "" line.
// Without sub-folders, IsSubFolderList still lists the direct sub-folders a and c but not a/b, and
// without it no lines are listed at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderInfoDepthTest,
    ::testing::Values(
        TDepthCase{true, false, {"a/b/f2", "a/f1", "a/f1b", "f0"}, {"", "a", "a/b", "c"}},
        TDepthCase{true, true, {"a/b/f2", "a/f1", "a/f1b", "f0"}, {"a", "a/b", "c"}},
        // Without sub-folders only the root's files, and its direct sub-folders on request.
        TDepthCase{false, true, {"f0"}, {"a", "c"}},
        TDepthCase{false, false, {"f0"}, {}}));

TEST_F(FolderInfoTest, LinkLoopsEndAndListEveryFileOnce) {
  // The three links lead back to folders already visited. The scan must neither loop nor list a
  // file twice, and these links are neither errors nor skipped folders.
  MakeTree(Root(), {{"top", "data"},
                    {"a/mid", "data"},
                    {"a/b/low", "data"},
                    {"a/up", Link("..")},  // back to the root
                    {"a/b/root", Link("../..")},
                    {"a/b/self", Link(".")}});

  FScanner.GetInfo();

  EXPECT_EQ(SortedRelativeNames(FFiles), (std::vector<std::string>{"a/b/low", "a/mid", "top"}));
  EXPECT_EQ(Lines(FFolders), (std::vector<std::string>{"", "a", "a/b"}));
  EXPECT_EQ(FErrors.Count(), 0);
  EXPECT_EQ(FSkipped.Count(), 0);
}

TEST_F(FolderInfoTest, LinksElsewhereAreFollowedAndFileLinksCarryTheirTarget) {
  TTempDir outside;
  MakeTree(outside.Path(), {{"photos/p.jpg", "jpegdata"}, {"target.bin", "0123456789", At(1600000000, 5)}});
  // A link to a directory outside the root is followed, and its files appear under the link's
  // name. A link to a file reports the target's size and time and has Attr faSymLink.
  MakeTree(Root(), {{"linked", Link(outside / "photos")},
                    {"file.lnk", Link(outside / "target.bin")},
                    {"dangling", Link(FDir / "missing")}});

  FScanner.GetInfo();

  EXPECT_EQ(SortedRelativeNames(FFiles), (std::vector<std::string>{"file.lnk", "linked/p.jpg"}));
  EXPECT_EQ(Lines(FFolders), (std::vector<std::string>{"", "linked"}));
  const TBackupFileInfo* link = FFiles.GetRelativeName("file.lnk");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Size, 10);
  EXPECT_EQ(link->MTime, FileTimeFromUnix(1600000000, 5));
  EXPECT_EQ(link->Attr, faSymLink);
  // A dangling link cannot be backed up: an error record, not a file.
  ASSERT_EQ(FErrors.Count(), 1);
  EXPECT_EQ(FErrors[0].RelativeName(), "dangling");
  // The error code is stored in Attr.
  EXPECT_EQ(FErrors[0].Attr, kErrorFileNotFound);
}

TEST_F(FolderInfoTest, UnreadableFolderIsRecordedSkippedAndTheScanGoesOn) {
  // Failing to open "secret" is an ordinary error: one error record and one skipped line. Its
  // contents (deeper, hidden.txt) are not visited, and the scan continues with the sibling
  // folders.
  MakeTree(Root(), {{"a/secret/deeper/"},
                    {"a/secret/hidden.txt", "data"},
                    {"a/before", "data"},
                    {"z/after", "data"}});
  TFaultyWalker walker;
  walker.FailOpenName = "secret";
  walker.FailOpenCode = kErrorAccessDenied;
  FScanner.Walker = &walker;

  FScanner.GetInfo();

  EXPECT_EQ(SortedRelativeNames(FFiles), (std::vector<std::string>{"a/before", "z/after"}));
  ASSERT_EQ(FErrors.Count(), 1);
  EXPECT_EQ(FErrors[0].RelativeName(), "a/secret");
  EXPECT_EQ(FErrors[0].FileName(), Root() + "/a/secret");
  EXPECT_EQ(FErrors[0].Attr, kErrorAccessDenied);
  EXPECT_EQ(FErrors[0].BackupInfo, &FInfo);
  EXPECT_EQ(Lines(FSkipped), std::vector<std::string>{"a/secret"});
  // a/secret gets no folder line.
  EXPECT_EQ(Lines(FFolders), (std::vector<std::string>{"", "a", "z"}));
}

TEST_F(FolderInfoTest, MissingRootIsEmptyButAFileAsRootIsAnError) {
  FScanner.Name = Root() + "/not-yet";
  FScanner.GetInfo();
  // A missing root produces no output in any of the four lists.
  EXPECT_EQ(FFiles.Count() + FErrors.Count() + FFolders.Count() + FSkipped.Count(), 0);

  MakeTree(Root(), {{"plain", "data"}});
  FScanner.Name = Root() + "/plain";
  FScanner.GetInfo();
  ASSERT_EQ(FErrors.Count(), 1);
  // A plain file used as the root gives a path-not-found error, and the root itself, as "", is
  // listed as skipped.
  EXPECT_EQ(FErrors[0].Attr, kErrorPathNotFound);
  EXPECT_EQ(Lines(FSkipped), std::vector<std::string>{""});
}

struct TBrokenCase {
  const char* Where;  // "open": opening a sub-folder fails; "read": a read in the middle
  int Code;
};

class FolderInfoBrokenTest : public FolderInfoTest,
                             public ::testing::WithParamInterface<TBrokenCase> {};

// The message has the code in brackets, CRLF line breaks, and a path. After an open failure the
// path is the folder with a trailing slash; after a read failure it is the last entry read.
TEST_P(FolderInfoBrokenTest, BrokenMediumEndsTheScanWithTheCheckMessage) {
  const TBrokenCase& broken = GetParam();
  TFaultyWalker walker;
  std::string path;
  if (std::string(broken.Where) == "open") {
    MakeTree(Root(), {{"bad/"}});
    walker.FailOpenName = "bad";
    walker.FailOpenCode = broken.Code;
    path = Root() + "/bad/";  // the listing of "bad" failed before its first entry
  } else {
    MakeTree(Root(), {{"only", "data"}});
    // The first read returns "only" and the second read fails, so the failure falls in the middle
    // of the root's listing.
    walker.FailReadAfter = 1;
    walker.FailReadCode = broken.Code;
    path = Root() + "/only";  // the failure names the entry read last
  }
  FScanner.Walker = &walker;
  try {
    FScanner.GetInfo();
    FAIL() << "no error";
  } catch (const TKivError& error) {
    EXPECT_EQ(std::string(error.what()), "フォルダのチェックに失敗しました[" + std::to_string(broken.Code) +
                                             "]\r\nフォルダが壊れている可能性があります\r\n" + path);
  }
  EXPECT_EQ(FScanner.LastCode(), broken.Code);
  // An aborted scan adds no skipped folders.
  EXPECT_EQ(FSkipped.Count(), 0);
  if (std::string(broken.Where) == "read") {
    EXPECT_EQ(SortedRelativeNames(FFiles), std::vector<std::string>{"only"});  // found so far stays
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, FolderInfoBrokenTest,
                         ::testing::Values(TBrokenCase{"open", 1392}, TBrokenCase{"open", 53},
                                           TBrokenCase{"open", 1005}, TBrokenCase{"read", 1393},
                                           TBrokenCase{"read", 54}));

TEST_F(FolderInfoTest, NamesWithTabOrLineBreaksAreErrorRecords) {
  MakeTree(Root(), {{"ok", "data"}, {"a\tb", "data"}, {"line\nbreak/inside", "data"}});

  FScanner.GetInfo();

  EXPECT_EQ(SortedRelativeNames(FFiles), std::vector<std::string>{"ok"});
  // A name holding a control character is listed as an error, with that character written as two
  // hex digits in brackets. A directory with such a name is not entered, so "inside" is never
  // scanned and the directory gets no folder line.
  EXPECT_EQ(SortedRelativeNames(FErrors), (std::vector<std::string>{"a[09]b", "line[0A]break"}));
  for (const auto& record : FErrors) EXPECT_EQ(record->Attr, kErrorInvalidName);
  EXPECT_EQ(Lines(FFolders), std::vector<std::string>{""});
}

TEST_F(FolderInfoTest, StopRequestEndsQuietlyWithTheRecordsSoFar) {
  std::vector<test::TTreeItem> files;
  for (int i = 0; i < 20; ++i) {
    files.emplace_back("f" + std::to_string(i), "data");
    files.emplace_back("sub/g" + std::to_string(i), "data");
  }
  MakeTree(Root(), test::TTree(files));
  TProgress progress;
  TFaultyWalker walker;
  // The stop is requested at the tenth successful read.
  walker.OnEntry = [&progress](int reads) {
    if (reads == 10) progress.RequestStop();
  };
  FScanner.Walker = &walker;
  FScanner.Progress = &progress;

  FScanner.GetInfo();

  EXPECT_TRUE(FScanner.Terminated());
  EXPECT_GT(FFiles.Count(), 0);
  // Each read yields at most one file record before the stop takes effect, so at most ten files
  // are recorded.
  EXPECT_LE(FFiles.Count(), 10);
  EXPECT_EQ(FErrors.Count(), 0);
}

// A progress that remembers the texts it was given.
class TRecordingProgress : public TProgress {
 public:
  void SetText(const std::string& text) override { Texts.push_back(text); }
  std::vector<std::string> Texts;
};

TEST_F(FolderInfoTest, ProgressShowsEveryThirtiethFileAfterTheFirstThirty) {
  std::vector<test::TTreeItem> files;
  for (int i = 0; i < 61; ++i) files.emplace_back("f" + std::to_string(i), "data");
  MakeTree(Root(), test::TTree(files));
  TRecordingProgress progress;
  FScanner.Progress = &progress;

  FScanner.GetInfo();

  // With the counter at 30, files 1 to 30 are silent, and the 31st and 61st are shown.
  ASSERT_EQ(progress.Texts.size(), 2u);  // the 31st and the 61st file
  // Each text is a full path under the root, not a bare name.
  for (const std::string& text : progress.Texts) EXPECT_EQ(text.rfind(Root() + "/f", 0), 0u) << text;
}

// A database that lists two files and remembers what it was asked.
class TFakeListing : public TBackupHistoryListing {
 public:
  // Keeps the arguments it receives and adds one record named from-db under folder plus "/".
  void ListFolder(const std::string& folder, TFileInfoList& list, bool isSubFolder,
                  const TBackupInfo* backupInfo) override {
    Folder = folder;
    IsSubFolder = isSubFolder;
    auto record = std::make_unique<TBackupFileInfo>();
    record->SetFileName(folder + "/", "", "from-db");
    record->BackupInfo = backupInfo;
    list.Add(std::move(record));
  }
  std::string Folder;
  bool IsSubFolder = true;
};

class TStopButtonProgress : public TProgress {
 public:
  void SetStopEnabled(bool enabled) override { States.push_back(enabled); }
  std::vector<bool> States;
};

TEST_F(FolderInfoTest, FastFileCheckListsFromTheDatabaseWithoutTouchingTheDisk) {
  MakeTree(Root(), {{"on-disk", "data"}});
  TFakeListing listing;
  TStopButtonProgress progress;
  FScanner.IsHighSpeedFileCheck = true;
  FScanner.BackupHistoryDB = &listing;
  FScanner.IsSubFolder = false;
  FScanner.Progress = &progress;

  FScanner.GetInfo();

  // The database gets Name without a trailing slash, and IsSubFolder is passed on unchanged.
  EXPECT_EQ(listing.Folder, Root());
  EXPECT_FALSE(listing.IsSubFolder);
  EXPECT_EQ(SortedRelativeNames(FFiles), std::vector<std::string>{"from-db"});
  EXPECT_EQ(FFiles[0].BackupInfo, &FInfo);
  // No folder lines are made in database mode, and on-disk is not among the files, which shows the
  // disk was not walked.
  EXPECT_EQ(FFolders.Count(), 0);
  // The stop button is disabled while the database is read and enabled again afterwards.
  EXPECT_EQ(progress.States, (std::vector<bool>{false, true}));
}

// Counts how often the archive reader is asked.
class TCountingArchiveScanner : public TFolderInfo {
 public:
  int Listings = 0;

 protected:
  // Only counts the calls; it adds no records, so the lists show only what GetInfo itself adds.
  void ListArchive() override { ++Listings; }
};

TEST_F(FolderInfoTest, ZipDestinationIsReadOnlyWhenTheArchiveExists) {
  TCountingArchiveScanner scanner;
  scanner.IsSilent = true;
  scanner.IsArchiver = true;
  scanner.FileInfoList = &FFiles;
  scanner.FolderList = &FFolders;
  scanner.Name = Root() + "/Backup.zip";
  scanner.GetInfo();  // no archive yet: nothing to list
  EXPECT_EQ(scanner.Listings, 0);
  EXPECT_EQ(FFiles.Count() + FFolders.Count(), 0);

  MakeTree(Root(), {{"Backup.zip", "PK"}});
  // Once the archive file exists, GetInfo calls ListArchive exactly once, and no folder walk adds
  // lines.
  scanner.GetInfo();
  EXPECT_EQ(scanner.Listings, 1);
  EXPECT_EQ(FFolders.Count(), 0);  // an archive has no folder lines
}

}  // namespace
}  // namespace kiv
