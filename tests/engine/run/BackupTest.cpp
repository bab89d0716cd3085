#include "engine/run/Backup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "crypto/SuiteCipher.h"
#include "engine/EngineTestSupport.h"
#include "platform/ErrorCode.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

using test::At;
using test::MakeTree;
using test::Mode;
using test::ModeOf;

namespace fs = std::filesystem;
using TNames = std::vector<std::string>;

timespec MTime(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

// Names in Folder that start with the temporary prefix of copies.
TNames TempFiles(const std::string& folder) {
  TNames names;
  std::error_code ignored;
  for (const auto& item : fs::recursive_directory_iterator(folder, ignored)) {
    const std::string name = item.path().filename().string();
    if (name.starts_with(kCopyTempPrefix)) {
      names.push_back(item.path().string());
    }
  }
  return names;
}

TNames FileNames(const TFileInfoList& list) {
  TNames names;
  for (const auto& record : list) {
    names.push_back(record->FileName());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TNames FileNames(const TFileInfoView& view) {
  TNames names;
  for (const TBackupFileInfo* record : view) {
    names.push_back(record->FileName());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Asks for a stop once a file copy has passed Threshold bytes.
class TStopAfterBytes : public TProgress {
 public:
  explicit TStopAfterBytes(int64_t threshold) : FThreshold(threshold) {}
  void AddFileSize(int64_t bytes) override {
    if (bytes >= FThreshold) {
      RequestStop();
    }
  }

 private:
  int64_t FThreshold;
};

// Fails the copy of files whose name ends in Suffix with Code, after writing a little into
// the destination, as a disk that fills up half-way does.
class TFailingCopy : public TFileSystemWrapper {
 public:
  TFailingCopy(std::string suffix, int code)
      : TFileSystemWrapper(TFileSystem::Default()), FSuffix(std::move(suffix)), FCode(code) {}
  int CopyFileToNew(const std::string& source, const std::string& folder,
                    const std::string& prefix, std::string& path,
                    const TCopyProgress& onProgress, TCopyReport* report) override {
    if (source.ends_with(FSuffix)) {
      // A half-written temporary that the failing copy could not clean up itself.
      if (Target().CreateUniqueFile(folder, prefix, path) == 0) test::WriteBytes(path, "partial");
      return FCode;
    }
    return Target().CopyFileToNew(source, folder, prefix, path, onProgress, report);
  }
  int SyncFileSystem(const std::string& path) override {
    SyncedPaths.push_back(path);
    return SyncResult != 0 ? SyncResult : Target().SyncFileSystem(path);
  }
  TNames SyncedPaths;
  int SyncResult = 0;

 private:
  std::string FSuffix;
  int FCode;
};

// A trash that refuses files of one name and takes the others (they are removed).
class TPickyTrash : public TTrash {
 public:
  explicit TPickyTrash(std::string refused) : FRefused(std::move(refused)) {}
  bool MoveToTrash(const std::string& path) override {
    if (fs::path(path).filename() == FRefused) {
      return false;
    }
    Trashed.push_back(path);
    return fs::remove(path);
  }
  TNames Trashed;

 private:
  std::string FRefused;
};

// Keeps history copies beside the destination as NAME.old and records the calls.
class TRecordingHistory : public TOverrideHistory {
 public:
  void SetHistoryTime(TDateTime time) override { HistoryTime = time; }
  int MoveToHistory(const TBackupFileInfo& record, const std::string& destPath) override {
    Moved.push_back(destPath);
    if (fs::exists(destPath)) {
      fs::rename(destPath, destPath + ".old");
    }
    return 0;
  }
  void RestoreFromHistory(const TBackupFileInfo& record, const std::string& destPath) override {
    Restored.push_back(destPath);
    if (fs::exists(destPath + ".old")) {
      fs::rename(destPath + ".old", destPath);
    }
  }
  TDateTime HistoryTime = 0;
  TNames Moved;
  TNames Restored;
};

class BackupTest : public test::TSourceDestTest {
 protected:
  // A new entry from Source to Dest (defaults: the fixture's folders).
  TBackupInfo& NewInfo(std::string source = "", std::string dest = "") {
    FInfos.push_back(std::make_unique<TBackupInfo>());
    TBackupInfo& info = *FInfos.back();
    info.SourceFolder = source.empty() ? FSource : source;
    info.DestFolder = dest.empty() ? FDest : dest;
    return info;
  }

  // A run over the given entries (default: one new entry), silent unless asked otherwise.
  TBackup& NewBackup(TFileSystem& fs = TFileSystem::Default()) {
    FBackup = std::make_unique<TBackup>(fs);
    FBackup->SetIsSilent(true);
    return *FBackup;
  }

  TBackup& Run(TBackup& backup) {
    backup.Prepare();
    EXPECT_FALSE(backup.IsStop());
    backup.Backup();
    return backup;
  }

  // One silent run of one default entry configured by Configure.
  template <typename TConfigure>
  TBackup& RunOne(TConfigure configure) {
    TBackupInfo& info = NewInfo();
    configure(info);
    TBackup& backup = NewBackup();
    backup.AddBackupInfo(info);
    return Run(backup);
  }
  TBackup& RunOne() {
    return RunOne([](TBackupInfo&) {});
  }

  std::vector<std::unique_ptr<TBackupInfo>> FInfos;  // outlive the run that borrows them
  std::unique_ptr<TBackup> FBackup;
};

TEST_F(BackupTest, AddBackupInfoRemovesOneTrailingSeparator) {
  struct TCase {
    std::string Given, Expected;
  };
  const TCase cases[] = {
      {"/data/", "/data"}, {"/data", "/data"}, {"/", "/"}, {"/data//", "/data/"}};
  for (const TCase& c : cases) {
    TBackupInfo& info = NewInfo(c.Given, c.Given);
    TBackup backup;
    backup.AddBackupInfo(info);
    EXPECT_EQ(info.SourceFolder, c.Expected) << c.Given;
    EXPECT_EQ(info.DestFolder, c.Expected) << c.Given;
  }
}

// Contents, permission bits and nanosecond times arrive; the success records name the
// destination files; a second run finds nothing to do.
TEST_F(BackupTest, PlainCopyKeepsTimesAndModesAndRerunCopiesNothing) {
  MakeTree(FSource, {{"a.txt", "alpha", At(1700000001, 123456789).WithMode(0640)},
                     {"sub/deep/b.bin", std::string(100000, 'b'), At(1600000000, 999999999).WithMode(0755)}});

  TBackup& first = RunOne();

  for (const std::string relative : {"a.txt", "sub/deep/b.bin"}) {
    const std::string source = FSource + "/" + relative;
    const std::string dest = FDest + "/" + relative;
    EXPECT_EQ(test::ReadBytes(dest), test::ReadBytes(source)) << relative;
    EXPECT_EQ(ModeOf(dest), ModeOf(source)) << relative;
    EXPECT_EQ(MTime(dest).tv_sec, MTime(source).tv_sec) << relative;
    EXPECT_EQ(MTime(dest).tv_nsec, MTime(source).tv_nsec) << relative;
  }
  EXPECT_EQ(FileNames(first.CopySuccessFileList()),
            (TNames{FDest + "/a.txt", FDest + "/sub/deep/b.bin"}));
  EXPECT_EQ(first.CopyFileCount(), 2);
  EXPECT_EQ(first.ErrorFileCount(), 0);
  EXPECT_TRUE(TempFiles(FDest).empty());

  TBackup& second = RunOne();
  EXPECT_EQ(second.CopySuccessFileList().Count(), 0);
  EXPECT_EQ(second.CopyFileCount(), 0);
  EXPECT_EQ(second.ErrorFileCount(), 0);
}

// Times within three seconds count as equal (FAT, zip and encrypted copies keep 2-second
// times); beyond that a newer source is copied.
TEST_F(BackupTest, SourceTimeWithinThreeSecondsIsNotNewer) {
  struct TCase {
    int SourceAhead;
    bool IsCopied;
  };
  const TCase cases[] = {{2, false}, {-2, false}, {4, true}, {-10, false}};
  for (const TCase& c : cases) {
    const std::string name = "f" + std::to_string(c.SourceAhead) + ".txt";
    MakeTree(FSource, {{name, "new", At(1700000000 + c.SourceAhead)}});
    MakeTree(FDest, {{name, "old", At(1700000000)}});
  }
  RunOne();
  for (const TCase& c : cases) {
    const std::string name = "f" + std::to_string(c.SourceAhead) + ".txt";
    EXPECT_EQ(test::ReadBytes(FDest + "/" + name), c.IsCopied ? "new" : "old") << name;
  }
}

// Mirroring deletes files and emptied folders the source lacks, but leaves history
// folders (with their marker) and everything in them.
TEST_F(BackupTest, MirroringDeletesFilesAndEmptyFoldersButKeepsHistoryFolders) {
  MakeTree(FSource, {{"keep.txt", "k"}});
  const std::string history = "世代 2024-01-01";
  MakeTree(FDest, {{"extra.txt", "x"},
                   {"gone/deep/old.txt", "o"},
                   {"empty/"},
                   {history + "/" + std::string(kHistoryMarkerName), "marker"},
                   {history + "/keep.txt", "old k"}});

  TBackup& backup = RunOne([](TBackupInfo& info) { info.BackupCondition.IsMirroring = true; });

  EXPECT_TRUE(fs::exists(FDest + "/keep.txt"));
  EXPECT_FALSE(fs::exists(FDest + "/extra.txt"));
  EXPECT_FALSE(fs::exists(FDest + "/gone"));
  EXPECT_FALSE(fs::exists(FDest + "/empty"));
  EXPECT_TRUE(fs::exists(FDest + "/" + history + "/" + std::string(kHistoryMarkerName)));
  EXPECT_EQ(test::ReadBytes(FDest + "/" + history + "/keep.txt"), "old k");
  EXPECT_EQ(FileNames(backup.DeleteFileList()),
            (TNames{FDest + "/extra.txt", FDest + "/gone/deep/old.txt"}));
  EXPECT_EQ(backup.DeleteFileCount(), 2);
}

TEST_F(BackupTest, RecycleBinFailureLeavesTheFileOutOfTheDeletedList) {
  MakeTree(FSource, {{"keep.txt", "k"}});
  MakeTree(FDest, {{"gone.txt", "g"}, {"stuck.txt", "s"}});
  TPickyTrash trash("stuck.txt");
  TBackupInfo& info = NewInfo();
  info.BackupCondition.IsMirroring = true;
  info.IsRecycleBin = true;
  TBackup& backup = NewBackup();
  backup.SetTrash(trash);
  backup.AddBackupInfo(info);
  Run(backup);

  EXPECT_EQ(trash.Trashed, (TNames{FDest + "/gone.txt"}));
  EXPECT_TRUE(fs::exists(FDest + "/stuck.txt"));
  EXPECT_EQ(FileNames(backup.DeleteFileList()), (TNames{FDest + "/gone.txt"}));
  EXPECT_EQ(backup.DeleteFileCount(), 1);
}

TEST_F(BackupTest, ReadOnlyDestinationFileIsReplaced) {
  MakeTree(FSource, {{"a.txt", "new contents", Mode(0644)}});
  MakeTree(FDest, {{"a.txt", "old", At(1600000000).WithMode(0444)}});
  const std::string dest = FDest + "/a.txt";

  TBackup& backup = RunOne();

  EXPECT_EQ(test::ReadBytes(dest), "new contents");
  EXPECT_EQ(ModeOf(dest), 0644u);
  EXPECT_EQ(backup.CopyFileCount(), 1);
  EXPECT_EQ(backup.ErrorFileCount(), 0);
}

// Folders without files are created too; with folder-attribute copy, created folders get
// their source folders' permission bits, keeping the owner's write bit.
TEST_F(BackupTest, EmptySourceFoldersAreCreatedWithTheirAttributes) {
  fs::create_directories(FSource + "/empty/nested");
  MakeTree(FSource, {{"files/a.txt", "a"}});
  ::chmod((FSource + "/empty/nested").c_str(), 0750);
  ::chmod((FSource + "/files").c_str(), 0555);

  RunOne();
  EXPECT_TRUE(fs::is_directory(FDest + "/empty/nested"));
  EXPECT_TRUE(fs::exists(FDest + "/files/a.txt"));

  fs::remove_all(FDest);
  TBackupInfo& info = NewInfo();
  TBackup& backup = NewBackup();
  backup.SetIsFolderAttributeCopy(true);
  backup.AddBackupInfo(info);
  Run(backup);
  EXPECT_EQ(ModeOf(FDest + "/empty/nested"), 0750u);
  EXPECT_EQ(ModeOf(FDest + "/files"), 0755u);
  EXPECT_TRUE(fs::exists(FDest + "/files/a.txt"));
}

// A stop inside a large file, plain or encrypted: the file ends as an error record with
// 1235, the old destination file is untouched, no temporary is left, and nothing after it
// is copied.
TEST_F(BackupTest, StopInsideALargeFileKeepsTheOldFile) {
  for (const bool isCipher : {false, true}) {
    SCOPED_TRACE(isCipher ? "encrypted" : "plain");
    const std::string source = FTemp / (isCipher ? "bigC" : "bigP");
    const std::string dest = FTemp / (isCipher ? "dstC" : "dstP");
    const std::string later = FTemp / (isCipher ? "laterC" : "laterP");
    MakeTree(source, {{"big.bin", std::string(24 << 20, 'x')}});
    MakeTree(dest, {{"big.bin", "old version", At(1600000000)}});
    const std::string old = dest + "/big.bin";
    MakeTree(later, {{"after.txt", "after"}});

    TBackupInfo& first = NewInfo(source, dest);
    first.IsCipher = isCipher;
    first.CipherKey = "key";
    TBackupInfo& second = NewInfo(later, dest + "-later");
    TStopAfterBytes progress(1 << 20);
    TBackup& backup = NewBackup();
    backup.SetIsSilent(false);
    backup.SetProgress(&progress);
    backup.AddBackupInfo(first);
    backup.AddBackupInfo(second);
    Run(backup);

    EXPECT_TRUE(backup.IsStop());
    EXPECT_EQ(test::ReadBytes(old), "old version");
    EXPECT_TRUE(TempFiles(dest).empty());
    EXPECT_FALSE(fs::exists(dest + "-later/after.txt"));
    ASSERT_EQ(backup.ErrorFileList().Count(), 1);
    EXPECT_EQ(backup.ErrorFileList()[0].Attr, kErrorCancelled);
    EXPECT_EQ(backup.ErrorFileList()[0].FileName(), source + "/big.bin");
    EXPECT_EQ(backup.CopySuccessFileList().Count(), 0);
    // A stopped run reports no counts.
    EXPECT_EQ(backup.ErrorFileCount(), 0);
  }
}

// A copy that fails half-way leaves the old file and no temporary; the other files of the
// run are copied, and the destination file system is flushed once.
TEST_F(BackupTest, CopyErrorIsRecordedAndKeepsTheOldFile) {
  MakeTree(FSource, {{"a.txt", "a"}, {"b.txt", "new b"}});
  MakeTree(FDest, {{"b.txt", "old b", At(1600000000)}});
  TFailingCopy failing("b.txt", kErrorDiskFull);
  TBackupInfo& first = NewInfo();
  TBackupInfo& second = NewInfo(FSource, FDest + "/second");
  TBackup& backup = NewBackup(failing);
  backup.AddBackupInfo(first);
  backup.AddBackupInfo(second);
  Run(backup);

  EXPECT_EQ(test::ReadBytes(FDest + "/b.txt"), "old b");
  EXPECT_EQ(test::ReadBytes(FDest + "/a.txt"), "a");
  EXPECT_TRUE(TempFiles(FDest).empty());
  ASSERT_EQ(backup.ErrorFileList().Count(), 2);
  EXPECT_EQ(backup.ErrorFileList()[0].Attr, kErrorDiskFull);
  EXPECT_EQ(backup.ErrorFileList()[0].FileName(), FSource + "/b.txt");
  EXPECT_EQ(backup.ErrorFileCount(), 2);
  EXPECT_EQ(backup.CopyFileCount(), 2);
  // Both destinations lie on one file system.
  EXPECT_EQ(failing.SyncedPaths, (TNames{FDest}));
}

TEST_F(BackupTest, FailedFlushIsAnError) {
  MakeTree(FSource, {{"a.txt", "a"}});
  TFailingCopy failing("never", 0);
  failing.SyncResult = kErrorFileCorrupt;
  TBackupInfo& info = NewInfo();
  TBackup& backup = NewBackup(failing);
  backup.AddBackupInfo(info);
  Run(backup);
  ASSERT_EQ(backup.ErrorFileList().Count(), 1);
  EXPECT_EQ(backup.ErrorFileList()[0].Attr, kErrorFileCorrupt);
  EXPECT_EQ(backup.ErrorFileList()[0].FileName(), FDest);
  EXPECT_EQ(backup.ErrorFileCount(), 1);
}

// A run that wrote nothing does not flush: it would only wait for other programs' writes.
TEST_F(BackupTest, RunWithNothingToDoDoesNotFlush) {
  MakeTree(FSource, {{"a.txt", "a"}});
  RunOne([](TBackupInfo&) {});
  TFailingCopy counting("never", 0);
  TBackupInfo& info = NewInfo();
  TBackup& backup = NewBackup(counting);
  backup.AddBackupInfo(info);
  Run(backup);
  EXPECT_EQ(backup.CopyFileCount(), 0);
  EXPECT_TRUE(counting.SyncedPaths.empty());
}

TEST_F(BackupTest, SilentOverwriteWarningSkipsAndRecordsExistingFiles) {
  MakeTree(FSource, {{"exists.txt", "new"}, {"fresh.txt", "fresh"}});
  MakeTree(FDest, {{"exists.txt", "old", At(1600000000)}});

  TBackup& backup = RunOne([](TBackupInfo& info) { info.IsOverrideWarning = true; });

  EXPECT_EQ(test::ReadBytes(FDest + "/exists.txt"), "old");
  EXPECT_EQ(test::ReadBytes(FDest + "/fresh.txt"), "fresh");
  ASSERT_EQ(backup.ErrorFileList().Count(), 1);
  EXPECT_EQ(backup.ErrorFileList()[0].Attr, kErrorFileExists);
  EXPECT_EQ(backup.ErrorFileList()[0].Name(), "exists.txt");
}

// "All" answers hold for the rest of the run; new files are copied without a question.
TEST_F(BackupTest, OverwriteQuestionAnswersForAll) {
  struct TCase {
    TOverwriteAnswer Answer;
    int Questions;
    std::string Expected;
  };
  const TCase cases[] = {{TOverwriteAnswer::oaNoToAll, 1, "old"},
                         {TOverwriteAnswer::oaYesToAll, 1, "new"},
                         {TOverwriteAnswer::oaNo, 2, "old"},
                         {TOverwriteAnswer::oaYes, 2, "new"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Answer));
    fs::remove_all(FSource);
    fs::remove_all(FDest);
    MakeTree(FSource, {{"one.txt", "new"}, {"two.txt", "new"}, {"fresh.txt", "fresh"}});
    MakeTree(FDest, {{"one.txt", "old", At(1600000000)}, {"two.txt", "old", At(1600000000)}});

    std::vector<TOverwriteQuestion> questions;
    TBackupInfo& info = NewInfo();
    info.IsOverrideWarning = true;
    TBackup& backup = NewBackup();
    backup.SetIsSilent(false);
    backup.SetAskOverwrite([&](const TOverwriteQuestion& question) {
      questions.push_back(question);
      return c.Answer;
    });
    backup.AddBackupInfo(info);
    Run(backup);

    ASSERT_EQ(static_cast<int>(questions.size()), c.Questions);
    EXPECT_TRUE(questions[0].Text.starts_with(questions[0].DestPath + " を上書きしてもいいですか?"));
    EXPECT_EQ(test::ReadBytes(FDest + "/one.txt"), c.Expected);
    EXPECT_EQ(test::ReadBytes(FDest + "/two.txt"), c.Expected);
    EXPECT_EQ(test::ReadBytes(FDest + "/fresh.txt"), "fresh");
    EXPECT_EQ(backup.ErrorFileList().Count(), 0);
  }
}

// Encrypting writes a file that decrypts back to the source, with the source's time cut
// to 2 seconds, which the next run accepts as unchanged; decrypting gives the plain file.
TEST_F(BackupTest, CipherEntriesEncryptAndDecrypt) {
  const std::string plain = "secret contents " + std::string(70000, 'p');
  MakeTree(FSource, {{"doc.txt", plain, At(1700000003, 500000000)}});
  const std::string source = FSource + "/doc.txt";

  TBackup& backup = RunOne([](TBackupInfo& info) {
    info.IsCipher = true;
    info.CipherKey = "key";
  });
  const std::string dest = FDest + "/doc.txt";
  ASSERT_EQ(backup.CopyFileCount(), 1);
  const std::string encrypted = test::ReadBytes(dest);
  EXPECT_EQ(encrypted.size(), plain.size());
  EXPECT_NE(encrypted, plain);
  const std::string check = FTemp / "check.txt";
  CipherDecodeFile(dest, check, "key");
  EXPECT_EQ(test::ReadBytes(check), plain);
  const timespec time = MTime(dest);
  EXPECT_EQ(time.tv_nsec, 0);
  EXPECT_LE(time.tv_sec, 1700000003);
  EXPECT_GT(time.tv_sec, 1700000003 - 2);
  struct tm local {};
  const time_t seconds = time.tv_sec;
  ::localtime_r(&seconds, &local);
  EXPECT_EQ(local.tm_sec % 2, 0);
  EXPECT_TRUE(TempFiles(FDest).empty());

  TBackup& rerun = RunOne([](TBackupInfo& info) {
    info.IsCipher = true;
    info.CipherKey = "key";
  });
  EXPECT_EQ(rerun.CopyFileCount(), 0);

  // Back the other way: the encrypted copy as source of a decrypting entry.
  const std::string restored = FTemp / "restored";
  TBackupInfo& info = NewInfo(FDest, restored);
  info.IsCipher = true;
  info.CipherKind = ctCipherDecode;
  TBackup& decode = NewBackup();
  decode.SetTempCipherKey("key");  // the entry stores no key: the one typed for the run
  decode.AddBackupInfo(info);
  Run(decode);
  EXPECT_EQ(test::ReadBytes(restored + "/doc.txt"), plain);
}

TEST_F(BackupTest, NameWithLineFeedIsRecordedWithEscape) {
  MakeTree(FSource, {{"bad\nname.txt", "x"}, {"good.txt", "g"}});
  TBackup& backup = RunOne();
  ASSERT_EQ(backup.ErrorFileList().Count(), 1);
  EXPECT_EQ(backup.ErrorFileList()[0].Attr, kErrorInvalidName);
  EXPECT_EQ(backup.ErrorFileList()[0].Name(), "bad[0A]name.txt");
  EXPECT_FALSE(fs::exists(FDest + "/bad\nname.txt"));
  EXPECT_TRUE(fs::exists(FDest + "/good.txt"));
  EXPECT_EQ(backup.ErrorFileCount(), 1);
}

// An entry that keeps history hands old versions to the history object: before
// overwriting, instead of deleting, and back again after a failed copy.
TEST_F(BackupTest, HistoryEntryMovesOldVersionsToHistory) {
  MakeTree(FSource, {{"a.txt", "new a"}, {"b.txt", "new b"}});
  MakeTree(FDest, {{"a.txt", "old a", At(1600000000)}, {"b.txt", "old b", At(1600000000)}, {"gone.txt", "g"}});
  TRecordingHistory history;
  TFailingCopy failing("b.txt", kErrorDiskFull);
  TBackupInfo& info = NewInfo();
  info.IsOverrideHistory = true;
  info.BackupCondition.IsMirroring = true;
  TBackup& backup = NewBackup(failing);
  backup.SetOverrideHistory(&history);
  backup.AddBackupInfo(info);
  Run(backup);

  EXPECT_EQ(history.HistoryTime, backup.HistoryTime());
  TNames moved = history.Moved;
  std::sort(moved.begin(), moved.end());
  EXPECT_EQ(moved, (TNames{FDest + "/a.txt", FDest + "/b.txt", FDest + "/gone.txt"}));
  EXPECT_EQ(history.Restored, (TNames{FDest + "/b.txt"}));
  EXPECT_EQ(test::ReadBytes(FDest + "/a.txt"), "new a");
  EXPECT_EQ(test::ReadBytes(FDest + "/a.txt.old"), "old a");
  EXPECT_EQ(test::ReadBytes(FDest + "/b.txt"), "old b");
  EXPECT_EQ(FileNames(backup.DeleteFileList()), (TNames{FDest + "/gone.txt"}));
}

// Without a history object nothing of a history entry is overwritten or deleted.
TEST_F(BackupTest, HistoryEntryWithoutHistoryKeepsExistingFiles) {
  MakeTree(FSource, {{"a.txt", "new a"}, {"fresh.txt", "fresh"}});
  MakeTree(FDest, {{"a.txt", "old a", At(1600000000)}, {"gone.txt", "g"}});

  TBackup& backup = RunOne([](TBackupInfo& info) {
    info.IsOverrideHistory = true;
    info.BackupCondition.IsMirroring = true;
  });

  EXPECT_EQ(test::ReadBytes(FDest + "/a.txt"), "old a");
  EXPECT_TRUE(fs::exists(FDest + "/gone.txt"));
  EXPECT_EQ(test::ReadBytes(FDest + "/fresh.txt"), "fresh");
  EXPECT_EQ(FileNames(backup.ErrorFileList()), (TNames{FDest + "/gone.txt", FSource + "/a.txt"}));
  for (const auto& record : backup.ErrorFileList()) {
    EXPECT_EQ(record->Attr, kErrorHistoryUnavailable);
  }
  EXPECT_EQ(backup.DeleteFileCount(), 0);
}

// Without a zip step a zip entry's files are reported as not backed up, not as copied.
TEST_F(BackupTest, ZipEntryWithoutZipStepRecordsItsFiles) {
  MakeTree(FSource, {{"a.txt", "a"}, {"sub/b.txt", "b"}});
  TBackup& backup = RunOne([](TBackupInfo& info) { info.IsArchiver = true; });
  EXPECT_EQ(FileNames(backup.ErrorFileList()),
            (TNames{FSource + "/a.txt", FSource + "/sub/b.txt"}));
  for (const auto& record : backup.ErrorFileList()) {
    EXPECT_EQ(record->Attr, kErrorNotSupported);
  }
  EXPECT_EQ(backup.CopyFileCount(), 0);
  EXPECT_TRUE(fs::is_empty(FDest));
}

// A stop during planning leaves Backup with nothing to do.
TEST_F(BackupTest, StoppedPrepareWritesNothing) {
  MakeTree(FSource, {{"a.txt", "a"}});
  TProgress progress;
  progress.RequestStop();
  TBackupInfo& info = NewInfo();
  TBackup& backup = NewBackup();
  backup.SetProgress(&progress);
  backup.AddBackupInfo(info);
  backup.Prepare();
  EXPECT_TRUE(backup.IsStop());
  backup.Backup();
  EXPECT_FALSE(fs::exists(FDest + "/a.txt"));
  EXPECT_EQ(backup.CopySuccessFileList().Count(), 0);
}

}  // namespace
}  // namespace kiv
