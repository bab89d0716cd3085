/*
 * Tests the step that writes a backup entry into one zip archive in the destination instead of
 * copying files: creating it, updating in increment and full modes, removing members under
 * mirroring, keeping history, encrypting through a working copy, and keeping the old archive when
 * a write or rename fails. Helpers read the archive back as sorted member names or member text,
 * test it with the external unzip tool, and list temporaries left beside it. NewRun builds a fresh
 * entry with archiving in increment mode, lets a callback adjust it, and wires a new silent run to
 * the fixture's step and work folder; Run adds Prepare and then Backup. Tests with a failing file
 * system build their own step and swap it in after NewRun and before Prepare.
 */
#include "engine/ZipStep.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "archive/MyZipFile.h"
#include "crypto/CipherKivBackupUnit.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using TNames = std::vector<std::string>;

// Sorted so that comparisons do not depend on the order of members inside the archive.
TNames MemberNames(const std::string& archive) {
  TMyZipFile zip;
  zip.OpenRead(archive);
  TNames names;
  for (const auto& member : zip.Members()) names.push_back(member.Name);
  std::sort(names.begin(), names.end());
  return names;
}

std::string MemberText(const std::string& archive, const std::string& name) {
  TMyZipFile zip;
  zip.OpenRead(archive);
  const int index = zip.IndexOf(name);
  return index < 0 ? std::string("<none>") : zip.ReadMember(index);
}

TNames SortedFileNames(const TFileInfoList& list) {
  TNames names;
  // Full file names under the source folder, unlike the relative member names of the archive.
  for (const auto& record : list) names.push_back(record->FileName());
  std::sort(names.begin(), names.end());
  return names;
}

bool UnzipAccepts(const std::string& archive) {
  // The name is put in single quotes for the shell; only a normal exit with status 0 from "unzip
  // -tq" counts as accepted.
  const int status = std::system(("unzip -tq '" + archive + "' >/dev/null 2>&1").c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Files beside Archive whose names start with its own and a dot: the step's temporaries.
TNames TemporariesBeside(const std::string& archive) {
  const fs::path path(archive);
  TNames names;
  // For "Backup.zip" this lists names such as "Backup.zip.123.4567.tmp"; the archive itself has no
  // trailing dot after its name, so it never appears.
  for (const auto& entry : fs::directory_iterator(path.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(path.filename().string() + ".")) names.push_back(name);
  }
  return names;
}

// A process id that is no longer running: a child that has ended and been reaped.
pid_t EndedProcessId() {
  // The child exits at once and the parent reaps it with waitpid, so the returned id belongs to no
  // running process of this test.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

class ZipStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(FSource);
    fs::create_directories(FWork);
  }

  // Parent folders are created on demand; the full path is returned so a test can later remove
  // that file.
  std::string Write(const std::string& relative, const std::string& text) {
    const fs::path path = fs::path(FSource) / relative;
    fs::create_directories(path.parent_path());
    test::WriteBytes(path.string(), text);
    return path.string();
  }

  // The zip entry of the fixture, configured by Configure, in a new silent run.
  template <typename TConfigure>
  TBackup& NewRun(TConfigure configure) {
    // The entry lives in a member so it outlives this call; the defaults are set before the
    // callback so the callback can override them.
    FInfo = std::make_unique<TBackupInfo>();
    FInfo->SourceFolder = FSource;
    FInfo->DestFolder = FDest;
    FInfo->IsArchiver = true;
    FInfo->ArchiverMode = amIncrement;
    configure(*FInfo);
    // Assigning a new run destroys the previous one held by the fixture.
    FBackup = std::make_unique<TBackup>();
    FBackup->SetIsSilent(true);
    FBackup->SetWorkDir(FWork);
    // The fixture's own step is shared by every run; tests with a failing step call SetZipStep
    // again after NewRun.
    FBackup->SetZipStep(&FStep);
    FBackup->AddBackupInfo(*FInfo);
    return *FBackup;
  }

  template <typename TConfigure>
  TBackup& Run(TConfigure configure) {
    TBackup& backup = NewRun(configure);
    // Prepare fills the entry's copy and delete lists (see the last test), and Backup then writes
    // the archive.
    backup.Prepare();
    backup.Backup();
    return backup;
  }

  static void Mirroring(TBackupInfo& info) { info.BackupCondition.IsMirroring = true; }
  // Full mode with btAlways takes every source file in every run.
  static void Full(TBackupInfo& info) {
    info.ArchiverMode = amFull;
    info.BackupCondition.BackupType = btAlways;
  }
  // Mirroring is switched on as well, so encrypted runs also remove members; the key includes
  // non-ASCII characters.
  static void Encrypted(TBackupInfo& info) {
    info.IsCipher = true;
    info.CipherKey = "鍵 secret";
    info.BackupCondition.IsMirroring = true;
  }

  test::TTempDir FTemp;
  std::string FSource = FTemp / "src";
  std::string FDest = FTemp / "dst";
  std::string FWork = FTemp / "work";
  // SetUp does not create dst, so the first run must create both the folder and the archive.
  std::string FArchive = FDest + "/Backup.zip";
  TArchiveZipStep FStep;
  std::unique_ptr<TBackupInfo> FInfo;
  std::unique_ptr<TBackup> FBackup;
};

// A first run into a destination folder that does not exist yet creates folder and archive.
TEST_F(ZipStepTest, FirstRunCreatesTheFolderAndTheArchive) {
  Write("a.txt", "alpha");
  Write("sub/deep/b.txt", "bravo");
  TBackup& backup = Run([](TBackupInfo&) {});
  // Members are named by their path relative to the source, with forward slashes.
  EXPECT_EQ(MemberNames(FArchive), (TNames{"a.txt", "sub/deep/b.txt"}));
  EXPECT_EQ(MemberText(FArchive, "sub/deep/b.txt"), "bravo");
  EXPECT_EQ(SortedFileNames(backup.CopySuccessFileList()),
            (TNames{FSource + "/a.txt", FSource + "/sub/deep/b.txt"}));
  EXPECT_EQ(backup.ErrorFileList().Count(), 0);
  EXPECT_TRUE(UnzipAccepts(FArchive));
  // A successful run leaves no temporary beside the archive.
  EXPECT_EQ(TemporariesBeside(FArchive), TNames{});
}

TEST_F(ZipStepTest, IncrementalWithMirroringReplacesAddsAndRemoves) {
  Write("keep.txt", "keep");
  Write("change.txt", "old");
  Write("sub/gone.txt", "gone");
  Run(Mirroring);
  // ASSERT stops here, because the second half means nothing if the first archive is wrong.
  ASSERT_EQ(MemberNames(FArchive), (TNames{"change.txt", "keep.txt", "sub/gone.txt"}));

  Write("change.txt", "new and longer");
  fs::remove(fs::path(FSource) / "sub/gone.txt");
  Write("sub/new.txt", "fresh");
  TBackup& backup = Run(Mirroring);
  EXPECT_EQ(MemberNames(FArchive), (TNames{"change.txt", "keep.txt", "sub/new.txt"}));
  EXPECT_EQ(MemberText(FArchive, "change.txt"), "new and longer");
  EXPECT_EQ(MemberText(FArchive, "keep.txt"), "keep");
  // Only the changed and the new file count as copied; keep.txt is unchanged and is left as it
  // was.
  EXPECT_EQ(SortedFileNames(backup.CopySuccessFileList()),
            (TNames{FSource + "/change.txt", FSource + "/sub/new.txt"}));
  // The member of the deleted sub/gone.txt is removed, which counts as one deletion.
  EXPECT_EQ(backup.DeleteFileCount(), 1);
  EXPECT_TRUE(UnzipAccepts(FArchive));
}

// History of a zip entry: replaced and removed members are extracted into the run's dated
// folder below the separate history folder, which gets its marker.
TEST_F(ZipStepTest, HistoryKeepsReplacedAndRemovedMembersWithAMarker) {
  const std::string history = FTemp / "history";
  const auto withHistory = [&](TBackupInfo& info) {
    Mirroring(info);
    info.IsOverrideHistory = true;
    info.IsOverrideHistoryFolder = true;
    info.OverrideHistoryFolder = history;
    // The quoted format yields the literal folder name "old", which the checks below rely on.
    info.OverrideHistoryFormat = "'old'";
  };
  Write("change.txt", "old");
  Write("sub/gone.txt", "gone");
  Run(withHistory);
  Write("change.txt", "new and longer");
  fs::remove(fs::path(FSource) / "sub/gone.txt");
  Run(withHistory);

  EXPECT_EQ(MemberNames(FArchive), (TNames{"change.txt"}));
  EXPECT_EQ(test::ReadBytes(history + "/old/change.txt"), "old");
  EXPECT_EQ(test::ReadBytes(history + "/old/sub/gone.txt"), "gone");
  // The dated folder receives the marker file next to the extracted members.
  EXPECT_TRUE(fs::exists(history + "/old/" + std::string(kHistoryMarkerName)));
}

// Without mirroring the members of deleted files stay.
TEST_F(ZipStepTest, IncrementalWithoutMirroringKeepsRemovedFiles) {
  Write("a.txt", "a");
  Write("b.txt", "b");
  Run([](TBackupInfo&) {});
  fs::remove(fs::path(FSource) / "b.txt");
  Run([](TBackupInfo&) {});
  // b.txt is gone from the source, but its member remains.
  EXPECT_EQ(MemberNames(FArchive), (TNames{"a.txt", "b.txt"}));
}

TEST_F(ZipStepTest, UnchangedRunLeavesTheArchiveByteForByte) {
  Write("a.txt", "alpha");
  Write("sub/b.txt", "bravo");
  Run(Mirroring);
  const std::string before = test::ReadBytes(FArchive);
  // The write time is kept so that the check below proves the archive was not rewritten, not
  // merely rewritten with the same bytes.
  const auto time = fs::last_write_time(FArchive);
  TBackup& backup = Run(Mirroring);
  EXPECT_EQ(backup.CopyFileCount(), 0);
  EXPECT_TRUE(test::ReadBytes(FArchive) == before);
  EXPECT_EQ(fs::last_write_time(FArchive), time);
}

TEST_F(ZipStepTest, FullModeHoldsExactlyThisRunsFiles) {
  Write("a.txt", "a");
  Write("b.txt", "b");
  Run(Full);
  fs::remove(fs::path(FSource) / "b.txt");
  Write("c.txt", "c");
  TBackup& backup = Run(Full);
  // b.txt disappears even without mirroring, because full mode rebuilds the archive from this
  // run's files; both a.txt and c.txt count as copies.
  EXPECT_EQ(MemberNames(FArchive), (TNames{"a.txt", "c.txt"}));
  EXPECT_EQ(backup.CopyFileCount(), 2);
  EXPECT_TRUE(UnzipAccepts(FArchive));
}

// The new archive is written beside the old one; when that fails the old one stays whole.
TEST_F(ZipStepTest, FailedWriteKeepsTheOldArchive) {
  Write("a.txt", "a");
  Run(Full);
  const std::string before = test::ReadBytes(FArchive);
  // The new archive cannot be created beside the old one.
  class TNoRoom : public TFileSystemWrapper {
   public:
    // Wraps the default file system and overrides only CreateUniqueFile, which always reports a
    // full disk.
    TNoRoom() : TFileSystemWrapper(TFileSystem::Default()) {}
    int CreateUniqueFile(const std::string&, const std::string&, std::string&) override {
      return kErrorDiskFull;
    }
  } noRoom;
  // A step built on the failing file system, used only for the second run.
  TArchiveZipStep step(noRoom);
  Write("a.txt", "changed");
  TBackup& backup = NewRun(Full);
  backup.SetZipStep(&step);
  backup.Prepare();
  // The failure surfaces as a TKivError thrown from Backup, and the old archive keeps both its
  // bytes and its member text.
  EXPECT_THROW(backup.Backup(), TKivError);
  EXPECT_TRUE(test::ReadBytes(FArchive) == before);
  EXPECT_EQ(MemberText(FArchive, "a.txt"), "a");
}

// The temporary a killed run left beside the archive goes with the next run; one that a
// running process is still writing stays.
TEST_F(ZipStepTest, TemporaryOfAKilledRunIsRemovedAndALiveOneKept) {
  Write("a.txt", "a");
  Run([](TBackupInfo&) {});
  // Temporary names follow archive name, number, process id, ".tmp"; the abandoned one uses the
  // reaped child's id, and the live one uses the parent of the test process, which is still
  // running.
  const std::string abandoned = "Backup.zip.123." + std::to_string(EndedProcessId()) + ".tmp";
  const std::string live = "Backup.zip.456." + std::to_string(::getppid()) + ".tmp";
  test::WriteBytes(FDest + "/" + abandoned, "half an archive");
  test::WriteBytes(FDest + "/" + live, "being written");
  Write("b.txt", "b");
  Run([](TBackupInfo&) {});
  // Only the live temporary survives the second run.
  EXPECT_EQ(TemporariesBeside(FArchive), TNames{live});
  EXPECT_EQ(MemberNames(FArchive), (TNames{"a.txt", "b.txt"}));
}

// A file that cannot be read becomes an error record; the others still go in.
TEST_F(ZipStepTest, UnreadableFileIsAnErrorRecord) {
  Write("a.txt", "a");
  const std::string vanishing = Write("b.txt", "b");
  TBackup& backup = NewRun([](TBackupInfo&) {});
  backup.Prepare();
  // The file is removed between Prepare and Backup, so it is listed but missing when the archive
  // is written.
  fs::remove(vanishing);
  backup.Backup();
  EXPECT_EQ(MemberNames(FArchive), (TNames{"a.txt"}));
  ASSERT_EQ(backup.ErrorFileList().Count(), 1);
  EXPECT_EQ(backup.ErrorFileList()[0].FileName(), vanishing);
  // For an error record, Attr holds the error code instead of file attributes.
  EXPECT_EQ(backup.ErrorFileList()[0].Attr, kErrorFileNotFound);
}

TEST_F(ZipStepTest, EncryptedArchiveIsStoredEncryptedAndUpdatedThroughAWorkingCopy) {
  Write("a.txt", "alpha");
  Write("sub/b.txt", "bravo");
  Run(Encrypted);
  const std::string stored = test::ReadBytes(FArchive);
  ASSERT_GE(stored.size(), 4u);
  // The stored file must not begin with the zip local header signature, showing that it was
  // encrypted.
  EXPECT_NE(stored.substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_TRUE(fs::is_empty(FWork)) << "no plain working copy stays behind";
  const std::string plain = FTemp / "plain.zip";
  // Decrypts the stored archive into a separate plain file so its members can be read.
  CipherDecodeFile(FArchive, plain, "鍵 secret");
  EXPECT_EQ(MemberNames(plain), (TNames{"a.txt", "sub/b.txt"}));
  EXPECT_TRUE(UnzipAccepts(plain));

  // Nothing to do: the encrypted archive stays exactly as it was.
  const auto time = fs::last_write_time(FArchive);
  // With nothing changed, the encrypted archive keeps its bytes and write time, and the work
  // folder stays empty.
  Run(Encrypted);
  EXPECT_TRUE(test::ReadBytes(FArchive) == stored);
  EXPECT_EQ(fs::last_write_time(FArchive), time);
  EXPECT_TRUE(fs::is_empty(FWork));

  // A change and a deletion go through the decrypted working copy.
  Write("a.txt", "alpha two");
  fs::remove(fs::path(FSource) / "sub/b.txt");
  TBackup& backup = Run(Encrypted);
  EXPECT_EQ(backup.DeleteFileCount(), 1);
  CipherDecodeFile(FArchive, plain, "鍵 secret");
  EXPECT_EQ(MemberNames(plain), (TNames{"a.txt"}));
  EXPECT_EQ(MemberText(plain, "a.txt"), "alpha two");
  EXPECT_TRUE(fs::is_empty(FWork));
  EXPECT_EQ(TemporariesBeside(FArchive), TNames{});
}

// Refuses to rename anything over the archive, as a full or broken disk would.
class TRefusingArchiveRename : public TFileSystemWrapper {
 public:
  TRefusingArchiveRename() : TFileSystemWrapper(TFileSystem::Default()) {}
  int Rename(const std::string& from, const std::string& to) override {
    // Refuses only renames whose target ends in "/Backup.zip", returning 112; every other rename
    // goes through to the wrapped file system.
    return to.ends_with("/Backup.zip") ? 112 : Target().Rename(from, to);
  }
};

TEST_F(ZipStepTest, FailedEncryptedFinishKeepsTheOldArchiveAndNoPlainCopy) {
  Write("a.txt", "alpha");
  Run(Encrypted);
  const std::string stored = test::ReadBytes(FArchive);

  Write("a.txt", "alpha two");
  TRefusingArchiveRename refusing;
  TArchiveZipStep step(refusing);
  TBackup& backup = NewRun(Encrypted);
  backup.SetZipStep(&step);
  backup.Prepare();
  backup.Backup();

  EXPECT_TRUE(test::ReadBytes(FArchive) == stored);
  EXPECT_TRUE(fs::is_empty(FWork)) << "no plain working copy stays behind";
  EXPECT_EQ(TemporariesBeside(FArchive), TNames{});
  bool reported = false;
  for (const auto& record : backup.ErrorFileList()) {
    // Looks for a record naming the archive itself with 112 as its code.
    reported = reported || (record->FileName() == FArchive && record->Attr == 112);
  }
  EXPECT_TRUE(reported);
}

// The destination scan reads the archive's members back as records that match the source.
TEST_F(ZipStepTest, ArchiveMembersAreComparedWithTheSource) {
  Write("a.txt", "alpha");
  Write("sub/b.txt", "bravo");
  Run(Mirroring);
  Write("sub/b.txt", "bravo changed");
  TBackup& backup = NewRun(Mirroring);
  backup.Prepare();
  // After Prepare alone, only the changed file is listed for copying and nothing for deletion, so
  // members are compared with the source by content state and not simply re-added.
  EXPECT_EQ(SortedFileNames(backup.InfoAndFileList()[0].CopyFileList),
            (TNames{FSource + "/sub/b.txt"}));
  EXPECT_EQ(backup.InfoAndFileList()[0].DeleteFileList.Count(), 0);
}

}  // namespace
}  // namespace kiv
