#include "engine/run/ZipStep.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "archive/ZipArchive.h"
#include "crypto/SuiteCipher.h"
#include "engine/history/OverrideHistoryFolders.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"
#include "settings/BackupInfo.h"
#include "settings/DateTime.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using TNames = std::vector<std::string>;
using test::At;
using test::MakeTree;
using test::TMeta;

// The file members (folder members end in "/").
TNames MemberNames(const std::string& archive) {
  TZipArchive zip;
  zip.OpenRead(archive);
  TNames names;
  for (const auto& member : zip.Members()) {
    if (!member.Name.ends_with('/')) names.push_back(member.Name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The folder members with their modes.
std::map<std::string, uint32_t> FolderMembers(const std::string& archive) {
  TZipArchive zip;
  zip.OpenRead(archive);
  std::map<std::string, uint32_t> folders;
  for (const auto& member : zip.Members()) {
    if (member.Name.ends_with('/')) folders[member.Name] = UnixModeOf(member);
  }
  return folders;
}

std::string MemberText(const std::string& archive, const std::string& name) {
  TZipArchive zip;
  zip.OpenRead(archive);
  const int index = zip.IndexOf(name);
  return index < 0 ? std::string("<none>") : zip.ReadMember(index);
}

TNames SortedFileNames(const TFileInfoList& list) {
  TNames names;
  for (const auto& record : list) names.push_back(record->FileName());
  std::sort(names.begin(), names.end());
  return names;
}

bool UnzipAccepts(const std::string& archive) {
  const int status = std::system(("unzip -tq '" + archive + "' >/dev/null 2>&1").c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Files beside Archive whose names start with its own and a dot: the step's temporaries.
TNames TemporariesBeside(const std::string& archive) {
  const fs::path path(archive);
  TNames names;
  for (const auto& entry : fs::directory_iterator(path.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(path.filename().string() + ".")) names.push_back(name);
  }
  return names;
}

// A process id that is no longer running: a child that has ended and been reaped.
pid_t EndedProcessId() {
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

  // The zip entry of the fixture, configured by Configure, in a new silent run.
  template <typename TConfigure>
  TBackup& NewRun(TConfigure configure) {
    FInfo = std::make_unique<TBackupInfo>();
    FInfo->SourceFolder = FSource;
    FInfo->DestFolder = FDest;
    FInfo->IsArchiver = true;
    FInfo->ArchiverMode = amIncrement;
    configure(*FInfo);
    FBackup = std::make_unique<TBackup>();
    FBackup->SetIsSilent(true);
    FBackup->SetWorkDir(FWork);
    FBackup->SetZipStep(&FStep);
    FBackup->AddBackupInfo(*FInfo);
    return *FBackup;
  }

  template <typename TConfigure>
  TBackup& Run(TConfigure configure) {
    TBackup& backup = NewRun(configure);
    backup.Prepare();
    backup.Backup();
    return backup;
  }

  static void Mirroring(TBackupInfo& info) { info.BackupCondition.IsMirroring = true; }
  static void Full(TBackupInfo& info) {
    info.ArchiverMode = amFull;
    info.BackupCondition.BackupType = btAlways;
  }
  // History in the separate folder FHistory, dated folders named by Format.
  void KeepHistory(TBackupInfo& info, const char* format = "'old'") {
    info.IsOverrideHistory = true;
    info.IsOverrideHistoryFolder = true;
    info.OverrideHistoryFolder = FHistory;
    info.OverrideHistoryFormat = format;
  }
  static void Encrypted(TBackupInfo& info) {
    info.IsCipher = true;
    info.CipherKey = "鍵 secret";
    info.BackupCondition.IsMirroring = true;
  }

  test::TTempDir FTemp;
  std::string FSource = FTemp / "src";
  std::string FDest = FTemp / "dst";
  std::string FWork = FTemp / "work";
  std::string FArchive = FDest + "/Backup.zip";
  std::string FHistory = FTemp / "history";
  TArchiveZipStep FStep;
  std::unique_ptr<TBackupInfo> FInfo;
  std::unique_ptr<TBackup> FBackup;
};

// A first run into a destination folder that does not exist yet creates folder and archive.
TEST_F(ZipStepTest, FirstRunCreatesTheFolderAndTheArchive) {
  MakeTree(FSource, {{"a.txt", "alpha"}, {"sub/deep/b.txt", "bravo"}});
  TBackup& backup = Run([](TBackupInfo&) {});
  EXPECT_EQ(MemberNames(FArchive), (TNames{"a.txt", "sub/deep/b.txt"}));
  EXPECT_EQ(MemberText(FArchive, "sub/deep/b.txt"), "bravo");
  EXPECT_EQ(SortedFileNames(backup.CopySuccessFileList()),
            (TNames{FSource + "/a.txt", FSource + "/sub/deep/b.txt"}));
  EXPECT_EQ(backup.ErrorFileList().Count(), 0);
  EXPECT_TRUE(UnzipAccepts(FArchive));
  EXPECT_EQ(TemporariesBeside(FArchive), TNames{});
}

TEST_F(ZipStepTest, IncrementalWithMirroringReplacesAddsAndRemoves) {
  MakeTree(FSource, {{"keep.txt", "keep"}, {"change.txt", "old"}, {"sub/gone.txt", "gone"}});
  Run(Mirroring);
  ASSERT_EQ(MemberNames(FArchive), (TNames{"change.txt", "keep.txt", "sub/gone.txt"}));

  MakeTree(FSource, {{"change.txt", "new and longer"}});
  fs::remove(fs::path(FSource) / "sub/gone.txt");
  MakeTree(FSource, {{"sub/new.txt", "fresh"}});
  TBackup& backup = Run(Mirroring);
  EXPECT_EQ(MemberNames(FArchive), (TNames{"change.txt", "keep.txt", "sub/new.txt"}));
  EXPECT_EQ(MemberText(FArchive, "change.txt"), "new and longer");
  EXPECT_EQ(MemberText(FArchive, "keep.txt"), "keep");
  EXPECT_EQ(SortedFileNames(backup.CopySuccessFileList()),
            (TNames{FSource + "/change.txt", FSource + "/sub/new.txt"}));
  EXPECT_EQ(backup.DeleteFileCount(), 1);
  EXPECT_TRUE(UnzipAccepts(FArchive));
}

// History of a zip entry: replaced and removed members are extracted into the run's dated
// folder below the separate history folder, which gets its marker.
TEST_F(ZipStepTest, HistoryKeepsReplacedAndRemovedMembersWithAMarker) {
  const std::string& history = FHistory;
  const auto withHistory = [&](TBackupInfo& info) {
    Mirroring(info);
    KeepHistory(info);
  };
  MakeTree(FSource, {{"change.txt", "old"}, {"sub/gone.txt", "gone"}});
  Run(withHistory);
  MakeTree(FSource, {{"change.txt", "new and longer"}});
  fs::remove(fs::path(FSource) / "sub/gone.txt");
  Run(withHistory);

  EXPECT_EQ(MemberNames(FArchive), (TNames{"change.txt"}));
  EXPECT_EQ(test::ReadBytes(history + "/old/change.txt"), "old");
  EXPECT_EQ(test::ReadBytes(history + "/old/sub/gone.txt"), "gone");
  EXPECT_TRUE(fs::exists(history + "/old/" + std::string(kHistoryMarkerName)));
}

// Every source folder is a member with its mode, empty ones too; an update replaces the
// members of folders whose mode changed, adds new folders and, mirroring, drops gone ones.
TEST_F(ZipStepTest, FoldersAreMembersWithTheirModes) {
  MakeTree(FSource, {{"a.txt", "a"},
                     {"private/", {}, test::Mode(0700)},
                     {"private/key", "k", test::Mode(0600)},
                     {"empty/", {}, test::Mode(0750)},
                     {"gone/", {}, test::Mode(0755)}});
  Run(Mirroring);
  EXPECT_EQ(FolderMembers(FArchive),
            (std::map<std::string, uint32_t>{{"empty/", 0750}, {"gone/", 0755}, {"private/", 0700}}));
  {
    TZipArchive zip;
    zip.OpenRead(FArchive);
    EXPECT_EQ(UnixModeOf(zip.Members()[static_cast<size_t>(zip.IndexOf("private/key"))]), 0600u);
  }

  ASSERT_EQ(::chmod((FSource + "/empty").c_str(), 0755), 0);
  fs::remove(FSource + "/gone");
  MakeTree(FSource, {{"a.txt", "a changed"}, {"new/", {}, test::Mode(0711)}});
  Run(Mirroring);
  EXPECT_EQ(FolderMembers(FArchive),
            (std::map<std::string, uint32_t>{{"empty/", 0755}, {"new/", 0711}, {"private/", 0700}}));
  EXPECT_EQ(MemberNames(FArchive), (TNames{"a.txt", "private/key"}));
  EXPECT_TRUE(UnzipAccepts(FArchive));
}

// Without mirroring the members of deleted files stay.
TEST_F(ZipStepTest, IncrementalWithoutMirroringKeepsRemovedFiles) {
  MakeTree(FSource, {{"a.txt", "a"}, {"b.txt", "b"}});
  Run([](TBackupInfo&) {});
  fs::remove(fs::path(FSource) / "b.txt");
  Run([](TBackupInfo&) {});
  EXPECT_EQ(MemberNames(FArchive), (TNames{"a.txt", "b.txt"}));
}

TEST_F(ZipStepTest, UnchangedRunLeavesTheArchiveByteForByte) {
  MakeTree(FSource, {{"a.txt", "alpha"}, {"sub/b.txt", "bravo"}});
  Run(Mirroring);
  const std::string before = test::ReadBytes(FArchive);
  const auto time = fs::last_write_time(FArchive);
  TBackup& backup = Run(Mirroring);
  EXPECT_EQ(backup.CopyFileCount(), 0);
  EXPECT_TRUE(test::ReadBytes(FArchive) == before);
  EXPECT_EQ(fs::last_write_time(FArchive), time);
}

TEST_F(ZipStepTest, FullModeHoldsExactlyThisRunsFiles) {
  MakeTree(FSource, {{"a.txt", "a"}, {"b.txt", "b"}});
  Run(Full);
  fs::remove(fs::path(FSource) / "b.txt");
  MakeTree(FSource, {{"c.txt", "c"}});
  TBackup& backup = Run(Full);
  EXPECT_EQ(MemberNames(FArchive), (TNames{"a.txt", "c.txt"}));
  EXPECT_EQ(backup.CopyFileCount(), 2);
  EXPECT_TRUE(UnzipAccepts(FArchive));
}

// The new archive is written beside the old one; when that fails the old one stays whole.
TEST_F(ZipStepTest, FailedWriteKeepsTheOldArchive) {
  MakeTree(FSource, {{"a.txt", "a"}});
  Run(Full);
  const std::string before = test::ReadBytes(FArchive);
  // The new archive cannot be created beside the old one.
  class TNoRoom : public TFileSystemWrapper {
   public:
    TNoRoom() : TFileSystemWrapper(TFileSystem::Default()) {}
    int CreateUniqueFile(const std::string&, const std::string&, std::string&) override {
      return kErrorDiskFull;
    }
  } noRoom;
  TArchiveZipStep step(noRoom);
  MakeTree(FSource, {{"a.txt", "changed"}});
  TBackup& backup = NewRun(Full);
  backup.SetZipStep(&step);
  backup.Prepare();
  EXPECT_THROW(backup.Backup(), TKivError);
  EXPECT_TRUE(test::ReadBytes(FArchive) == before);
  EXPECT_EQ(MemberText(FArchive, "a.txt"), "a");
}

// The temporary a killed run left beside the archive goes with the next run; one that a
// running process is still writing stays.
TEST_F(ZipStepTest, TemporaryOfAKilledRunIsRemovedAndALiveOneKept) {
  MakeTree(FSource, {{"a.txt", "a"}});
  Run([](TBackupInfo&) {});
  const std::string abandoned = "Backup.zip.123." + std::to_string(EndedProcessId()) + ".tmp";
  const std::string live = "Backup.zip.456." + std::to_string(::getppid()) + ".tmp";
  test::WriteBytes(FDest + "/" + abandoned, "half an archive");
  test::WriteBytes(FDest + "/" + live, "being written");
  MakeTree(FSource, {{"b.txt", "b"}});
  Run([](TBackupInfo&) {});
  EXPECT_EQ(TemporariesBeside(FArchive), TNames{live});
  EXPECT_EQ(MemberNames(FArchive), (TNames{"a.txt", "b.txt"}));
}

// A file that cannot be read becomes an error record; the others still go in.
TEST_F(ZipStepTest, UnreadableFileIsAnErrorRecord) {
  MakeTree(FSource, {{"a.txt", "a"}, {"b.txt", "b"}});
  const std::string vanishing = FSource + "/b.txt";
  TBackup& backup = NewRun([](TBackupInfo&) {});
  backup.Prepare();
  fs::remove(vanishing);
  backup.Backup();
  EXPECT_EQ(MemberNames(FArchive), (TNames{"a.txt"}));
  ASSERT_EQ(backup.ErrorFileList().Count(), 1);
  EXPECT_EQ(backup.ErrorFileList()[0].FileName(), vanishing);
  EXPECT_EQ(backup.ErrorFileList()[0].Attr, kErrorFileNotFound);
}

TEST_F(ZipStepTest, EncryptedArchiveIsStoredEncryptedAndUpdatedThroughAWorkingCopy) {
  MakeTree(FSource, {{"a.txt", "alpha"}, {"sub/b.txt", "bravo"}});
  Run(Encrypted);
  const std::string stored = test::ReadBytes(FArchive);
  ASSERT_GE(stored.size(), 4u);
  EXPECT_NE(stored.substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_TRUE(fs::is_empty(FWork)) << "no plain working copy stays behind";
  const std::string plain = FTemp / "plain.zip";
  CipherDecodeFile(FArchive, plain, "鍵 secret");
  EXPECT_EQ(MemberNames(plain), (TNames{"a.txt", "sub/b.txt"}));
  EXPECT_TRUE(UnzipAccepts(plain));

  // Nothing to do: the encrypted archive stays exactly as it was.
  const auto time = fs::last_write_time(FArchive);
  Run(Encrypted);
  EXPECT_TRUE(test::ReadBytes(FArchive) == stored);
  EXPECT_EQ(fs::last_write_time(FArchive), time);
  EXPECT_TRUE(fs::is_empty(FWork));

  // A change and a deletion go through the decrypted working copy.
  MakeTree(FSource, {{"a.txt", "alpha two"}});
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
    return to.ends_with("/Backup.zip") ? 112 : Target().Rename(from, to);
  }
};

TEST_F(ZipStepTest, FailedEncryptedFinishKeepsTheOldArchiveAndNoPlainCopy) {
  MakeTree(FSource, {{"a.txt", "alpha"}});
  Run(Encrypted);
  const std::string stored = test::ReadBytes(FArchive);

  MakeTree(FSource, {{"a.txt", "alpha two"}});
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
    reported = reported || (record->FileName() == FArchive && record->Attr == 112);
  }
  EXPECT_TRUE(reported);
}

// The destination scan reads the archive's members back as records that match the source.
TEST_F(ZipStepTest, ArchiveMembersAreComparedWithTheSource) {
  MakeTree(FSource, {{"a.txt", "alpha"}, {"sub/b.txt", "bravo"}});
  Run(Mirroring);
  MakeTree(FSource, {{"sub/b.txt", "bravo changed"}});
  TBackup& backup = NewRun(Mirroring);
  backup.Prepare();
  EXPECT_EQ(SortedFileNames(backup.InfoAndFileList()[0].CopyFileList),
            (TNames{FSource + "/sub/b.txt"}));
  EXPECT_EQ(backup.InfoAndFileList()[0].DeleteFileList.Count(), 0);
}

// Whatever a Linux name holds ("\" and ":" are no separators here, case twins, bytes that
// are no UTF-8) and whatever time a file has (before 1980, after 2107), its member is its
// own: an unchanged run copies nothing, and a changed file replaces exactly its member.
TEST_F(ZipStepTest, EveryFileMatchesItsOwnMemberWhateverItsNameAndTime) {
  struct TCase {
    const char* Title;
    std::string Name;
    int64_t MTime;  // 0: now
  };
  const TCase cases[] = {
      {"backslash in a top-level name", "a\\b.txt", 0},
      {"the folder that name looks like", "a/b.txt", 0},
      {"colon", "c:d.txt", 0},
      {"both in a sub-folder", "x\\y/p:q\\r.txt", 0},
      {"case twin, upper", "Twin.txt", 0},
      {"case twin, lower", "twin.txt", 0},
      {"not UTF-8", "bad\xFF\xFE.txt", 0},
      {"1970", "old.txt", 1},
      {"before 1970", "older.txt", -500000000},
      {"year 2200", "future.txt", 7258118400},
  };
  const auto differentTimes = [](TBackupInfo& info) {
    Mirroring(info);
    info.BackupCondition.IsTime = false;
    info.BackupCondition.IsDifferTime = true;
  };
  for (const TCase& c : cases) {
    MakeTree(FSource, {{c.Name, std::string("first ") + c.Title, c.MTime != 0 ? At(c.MTime) : TMeta()}});
  }
  Run(differentTimes);
  TNames all;
  for (const TCase& c : cases) all.push_back(c.Name);
  std::sort(all.begin(), all.end());
  ASSERT_EQ(MemberNames(FArchive), all);
  EXPECT_TRUE(UnzipAccepts(FArchive));

  TBackup& unchanged = Run(differentTimes);
  EXPECT_EQ(SortedFileNames(unchanged.CopySuccessFileList()), TNames{});
  EXPECT_EQ(unchanged.DeleteFileCount(), 0);

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    MakeTree(FSource, {{c.Name, std::string("second ") + c.Title}});
    TBackup& backup = Run(differentTimes);
    EXPECT_EQ(SortedFileNames(backup.CopySuccessFileList()), TNames{FSource + "/" + c.Name});
    EXPECT_EQ(backup.DeleteFileCount(), 0);
    EXPECT_EQ(MemberNames(FArchive), all);
    EXPECT_EQ(MemberText(FArchive, c.Name), std::string("second ") + c.Title);
  }
  EXPECT_EQ(MemberText(FArchive, "a/b.txt"), "second the folder that name looks like");
}

// An archive made on Windows separates folders with "\": its members still match their
// files, and mirroring removes the member of a file gone from the source.
TEST_F(ZipStepTest, ArchiveFromWindowsMatchesByBackslashFolders) {
  fs::create_directories(FDest);
  {
    TZipArchive zip;
    zip.Create(FArchive);
    MakeTree(FSource, {{"sub/deep/kept.txt", "kept"}});
    MakeTree(FTemp.Path(), {{"gone.txt", "gone"}});
    const std::string kept = FSource + "/sub/deep/kept.txt";
    const std::string gone = FTemp / "gone.txt";
    ASSERT_EQ(zip.AddFile(kept, "sub\\deep\\kept.txt"), 0);
    ASSERT_EQ(zip.AddFile(gone, "sub\\gone.txt"), 0);
    zip.Close();
  }
  // Made by an MS-DOS program: the host byte of each central header's "version made by".
  std::string bytes = test::ReadBytes(FArchive);
  for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
    bytes[at + 5] = 0;
  }
  test::WriteBytes(FArchive, bytes);
  TBackup& backup = Run(Mirroring);
  EXPECT_EQ(SortedFileNames(backup.CopySuccessFileList()), TNames{});
  EXPECT_EQ(backup.DeleteFileCount(), 1);
  EXPECT_EQ(MemberNames(FArchive), TNames{"sub\\deep\\kept.txt"});

  // Updated here, the archive keeps its convention: the changed file replaces its member,
  // a new one joins under a "\\" name, and the next run still matches them all.
  MakeTree(FSource, {{"sub/deep/kept.txt", "changed and longer"}, {"sub/new.txt", "new"}});
  Run(Mirroring);
  EXPECT_EQ(MemberNames(FArchive), (TNames{"sub\\deep\\kept.txt", "sub\\new.txt"}));
  EXPECT_EQ(MemberText(FArchive, "sub/deep/kept.txt"), "changed and longer");
  EXPECT_EQ(FolderMembers(FArchive), (std::map<std::string, uint32_t>{}));
  EXPECT_EQ(SortedFileNames(Run(Mirroring).CopySuccessFileList()), TNames{});
}

// The plain working copy of an encrypted archive is this run's alone, readable by its
// owner only, in the work folder; it is gone however the run ends, and what a killed run
// left there goes with the next run.
TEST_F(ZipStepTest, WorkingCopyIsPrivateToItsRunAndNeverStays) {
  MakeTree(FSource, {{"a.txt", "alpha"}});
  Run(Encrypted);
  MakeTree(FSource, {{"a.txt", "alpha two"}});
  const std::string abandoned = std::string(kWorkFilePrefix) + "123." + std::to_string(EndedProcessId()) + ".tmp";
  const std::string live = std::string(kWorkFilePrefix) + "456." + std::to_string(::getppid()) + ".tmp";
  test::WriteBytes(FWork + "/" + abandoned, "PK plain leftover");
  test::WriteBytes(FWork + "/" + live, "PK another run's");

  TBackup& first = NewRun(Encrypted);
  first.Prepare();
  const std::string working = first.InfoAndFileList()[0].CipherArchiveTempFileName;
  EXPECT_EQ(fs::path(working).parent_path(), fs::path(FWork));
  EXPECT_TRUE(IsTemporaryName(fs::path(working).filename().string(), kWorkFilePrefix)) << working;
  EXPECT_TRUE(working.ends_with("." + std::to_string(::getpid()) + ".tmp")) << working;
  EXPECT_EQ(test::ModeOf(working), 0600u);
  EXPECT_FALSE(fs::exists(FWork + "/" + abandoned));
  EXPECT_TRUE(fs::exists(FWork + "/" + live));

  // A second run at the same moment gets a working copy of its own.
  TBackupInfo other;
  other.SourceFolder = FSource;
  other.DestFolder = FDest;
  other.IsArchiver = true;
  other.ArchiverMode = amIncrement;
  Encrypted(other);
  TBackup second;
  second.SetIsSilent(true);
  second.SetWorkDir(FWork);
  second.SetZipStep(&FStep);
  second.AddBackupInfo(other);
  second.Prepare();
  const std::string otherWorking = second.InfoAndFileList()[0].CipherArchiveTempFileName;
  EXPECT_NE(otherWorking, working);
  EXPECT_TRUE(fs::exists(working));

  // A run that ends before its zip step (an error, a stop) still takes its copy along.
  FBackup.reset();
  EXPECT_FALSE(fs::exists(working));
  second.Backup();
  EXPECT_FALSE(fs::exists(otherWorking));
  EXPECT_EQ(TemporariesBeside(FArchive), TNames{});
  fs::remove(FWork + "/" + live);
  EXPECT_TRUE(fs::is_empty(FWork));
}

// An entry that copies every file without mirroring never lists its archive; an update
// still starts from it, so the members of files not copied this run stay.
TEST_F(ZipStepTest, EncryptedUpdateWithoutAListingKeepsTheOtherMembers) {
  const auto always = [](TBackupInfo& info) {
    info.IsCipher = true;
    info.CipherKey = "key";
    info.BackupCondition.BackupType = btAlways;
  };
  MakeTree(FSource, {{"a.txt", "alpha"}, {"sub/b.txt", "bravo"}});
  Run(always);
  fs::remove(fs::path(FSource) / "sub/b.txt");
  MakeTree(FSource, {{"a.txt", "alpha two"}, {"c.txt", "charlie"}});
  Run(always);
  const std::string plain = FTemp / "plain.zip";
  CipherDecodeFile(FArchive, plain, "key");
  EXPECT_EQ(MemberNames(plain), (TNames{"a.txt", "c.txt", "sub/b.txt"}));
  EXPECT_EQ(MemberText(plain, "a.txt"), "alpha two");
  EXPECT_EQ(MemberText(plain, "sub/b.txt"), "bravo");
  EXPECT_TRUE(fs::is_empty(FWork));
}

// A new archive is never more open than the entry's source folder; a private one's
// archive, its history copies and their folders are their owner's alone.
TEST_F(ZipStepTest, ArchiveAndHistoryAreNoMoreOpenThanTheSource) {
  const std::string& history = FHistory;
  const auto withHistory = [&](TBackupInfo& info) {
    Encrypted(info);
    KeepHistory(info);
  };
  for (const bool isPrivate : {false, true}) {
    SCOPED_TRACE(isPrivate ? "private source" : "open source");
    fs::remove_all(FDest);
    fs::remove_all(history);
    fs::permissions(FSource, fs::perms(isPrivate ? 0700 : 0755));
    MakeTree(FSource, {{"sub/a.txt", "alpha"}});
    Run([](TBackupInfo& info) { info.ArchiverMode = amFull; });
    EXPECT_EQ(test::ModeOf(FArchive), isPrivate ? 0600u : 0644u);
    fs::remove(FArchive);
    Run(withHistory);
    EXPECT_EQ(test::ModeOf(FArchive), isPrivate ? 0600u : 0644u);
    MakeTree(FSource, {{"sub/a.txt", "alpha two"}});
    Run(withHistory);
    EXPECT_EQ(test::ModeOf(history + "/old/sub/a.txt"), 0600u);
    // Never more open than the source folder (less, where the umask says so).
    EXPECT_EQ(test::ModeOf(history + "/old/sub") & 077 & ~(isPrivate ? 0u : 055u), 0u);
    EXPECT_EQ(test::ModeOf(history + "/old") & 077 & ~(isPrivate ? 0u : 055u), 0u);
  }
}

// The history of extracted members keeps the folder layout, with the marker in the dated
// folder and in the folder that receives the copy; an encrypted entry's copy is encrypted
// and never lies plain in the history folder or the work folder.
TEST_F(ZipStepTest, HistoryOfMembersKeepsTheLayoutWithMarkers) {
  const std::string& history = FHistory;
  for (const bool isEncrypted : {false, true}) {
    SCOPED_TRACE(isEncrypted ? "encrypted" : "plain");
    fs::remove_all(FDest);
    fs::remove_all(history);
    const auto withHistory = [&](TBackupInfo& info) {
      if (isEncrypted) Encrypted(info);
      Mirroring(info);
      KeepHistory(info, "'世代'\\yyyy");
    };
    MakeTree(FSource, {{"top.txt", "top"}, {"sub/deep/x.txt", "old x"}, {"sub/gone.txt", "gone"}});
    Run(withHistory);
    MakeTree(FSource, {{"top.txt", "top two"}, {"sub/deep/x.txt", "new and longer x"}});
    fs::remove(fs::path(FSource) / "sub/gone.txt");
    TBackup& backup = Run(withHistory);
    ASSERT_EQ(backup.ErrorFileList().Count(), 0);

    const std::string dated = history + "/世代/" + FormatDateTime("yyyy", backup.HistoryTime());
    const auto marked = [&](const std::string& folder) {
      return fs::exists(folder + "/" + std::string(kHistoryMarkerName));
    };
    EXPECT_TRUE(marked(dated));
    EXPECT_TRUE(marked(dated + "/sub/deep"));
    EXPECT_TRUE(marked(dated + "/sub"));  // it receives gone.txt
    EXPECT_FALSE(marked(history + "/世代"));  // only on the way to the dated folder
    const std::map<std::string, std::string> copies = {
        {"top.txt", "top"}, {"sub/deep/x.txt", "old x"}, {"sub/gone.txt", "gone"}};
    for (const auto& [name, text] : copies) {
      const std::string path = dated + "/" + name;
      ASSERT_TRUE(fs::exists(path)) << name;
      EXPECT_EQ(test::ModeOf(path), 0600u) << name;
      if (isEncrypted) {
        EXPECT_NE(test::ReadBytes(path), text) << name;
        CipherDecodeFile(path, FTemp / "back", "鍵 secret");
        EXPECT_EQ(test::ReadBytes(FTemp / "back"), text) << name;
      } else {
        EXPECT_EQ(test::ReadBytes(path), text) << name;
      }
    }
    EXPECT_TRUE(fs::is_empty(FWork));
    for (const auto& entry : fs::recursive_directory_iterator(history)) {
      EXPECT_FALSE(IsTemporaryName(entry.path().filename().string(), kHistoryTempPrefix))
          << entry.path();
    }
  }
}

}  // namespace
}  // namespace kiv
