#include "engine/run/CopyFiles.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <strings.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "crypto/SuiteCipher.h"
#include "engine/EngineTestSupport.h"
#include "platform/ErrorCode.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

using test::ModeOf;

namespace fs = std::filesystem;
using TNames = std::vector<std::string>;

std::string ParentOf(const std::string& path) {
  return fs::path(path).parent_path().string();
}

TNames Entries(const std::string& folder) {
  TNames names;
  for (const auto& item : fs::directory_iterator(folder)) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The number of files in Folder; a temporary copy left behind fails the test.
int FilesWithoutTemporaries(const std::string& folder) {
  int files = 0;
  for (const auto& item : fs::directory_iterator(folder)) {
    EXPECT_FALSE(item.path().filename().string().starts_with(kCopyTempPrefix)) << item.path();
    ++files;
  }
  return files;
}

// Refuses to create or rename entries in a folder without the owner's write bit, as the
// kernel does for an ordinary user (the tests run as root, whom it lets through).
class TPermissionFileSystem : public TFileSystemWrapper {
 public:
  TPermissionFileSystem() : TFileSystemWrapper(TFileSystem::Default()) {}
  int CreateUniqueFile(const std::string& folder, const std::string& prefix,
                       std::string& path) override {
    ++Creations;
    return IsLocked(folder) ? kErrorAccessDenied : Target().CreateUniqueFile(folder, prefix, path);
  }
  int CopyFileToNew(const std::string& source, const std::string& folder,
                    const std::string& prefix, std::string& path,
                    const TCopyProgress& onProgress, TCopyReport* report) override {
    ++Creations;
    if (IsLocked(folder)) return kErrorAccessDenied;
    return Target().CopyFileToNew(source, folder, prefix, path, onProgress, report);
  }
  int Rename(const std::string& from, const std::string& to) override {
    if (AlwaysRefuseRename || IsLocked(ParentOf(to))) {
      return kErrorAccessDenied;
    }
    return Target().Rename(from, to);
  }
  bool AlwaysRefuseRename = false;
  std::atomic<int> Creations{0};

 private:
  bool IsLocked(const std::string& folder) {
    TFileStat stat;
    return Target().StatTarget(folder, stat) == 0 && stat.IsReadOnly;
  }
};

class CopyFilesTest : public test::TSourceDestTest {
 protected:
  void SetUp() override {
    FInfo.SourceFolder = FSource;
    FInfo.DestFolder = FDest;
    FPlan.AddBackupInfo(FInfo);
  }

  // A copy record of Relative (a file written under the source with Text).
  TBackupFileInfo Record(const std::string& relative, const std::string& text) {
    const fs::path path = fs::path(FSource) / relative;
    test::MakeTree(FSource, {{relative, text}});
    TBackupFileInfo record;
    const std::string folder = fs::path(relative).parent_path().string();
    record.SetFileName(FSource + "/", folder, path.filename().string());
    record.Size = static_cast<int64_t>(text.size());
    record.MTime = FileTimeFromLocal(EncodeDateTime(2024, 5, 6, 7, 8, 10));
    record.BackupInfo = &FInfo;
    return record;
  }

  std::unique_ptr<TCopyFiles> NewStep(TFileSystem& fs = TFileSystem::Default()) {
    return std::make_unique<TCopyFiles>(FPlan, FSuccess, FErrors, fs);
  }

  TBackupInfo FInfo;
  TBackupPlan FPlan;
  TFileInfoList FSuccess, FErrors;
};

TEST(MakeErrorRecordTest, InvalidNamesAreWrittenWithEscapes) {
  struct TCase {
    std::string Base, Relative, Name;
    int Code;
    std::string ExpectedFileName, ExpectedName;
  };
  const TCase cases[] = {
      {"/src/", "sub", "a\nb.txt", 123, "/src/sub/a[0A]b.txt", "a[0A]b.txt"},
      {"/src/", "", "c\r\td", 123, "/src/c[0D][09]d", "c[0D][09]d"},
      {"/src/", "bad\nfolder", "x.txt", 123, "/src/bad[0A]folder/x.txt", "x.txt"},
      {"/", "", "r\n", 123, "/r[0A]", "r[0A]"},
      // Only the invalid-name code rewrites; a clean name keeps its parts.
      {"/src/", "sub", "a\nb.txt", 5, "/src/sub/a\nb.txt", "a\nb.txt"},
      {"/src/", "sub", "plain.txt", 123, "/src/sub/plain.txt", "plain.txt"},
  };
  TBackupInfo info;
  for (const TCase& c : cases) {
    TBackupFileInfo record;
    record.SetFileName(c.Base, c.Relative, c.Name);
    record.BackupInfo = &info;
    record.Size = 42;
    const auto error = MakeErrorRecord(record, c.Code);
    EXPECT_EQ(error->Attr, c.Code);
    EXPECT_EQ(error->FileName(), c.ExpectedFileName);
    EXPECT_EQ(error->Name(), c.ExpectedName);
    EXPECT_EQ(error->Size, 42);
    EXPECT_EQ(error->BackupInfo, &info);
  }
}

TEST(OverwriteQuestionTextTest, NamesTheFileAndBothTimes) {
  EXPECT_EQ(OverwriteQuestionText("/d/a.txt", EncodeDateTime(2024, 1, 2, 3, 4, 5),
                                  EncodeDateTime(2023, 12, 31, 23, 59, 58)),
            "/d/a.txt を上書きしてもいいですか?\n\n"
            "バックアップ元： 2024/01/02 03:04:05\n"
            "バックアップ先： 2023/12/31 23:59:58");
  EXPECT_TRUE(OverwriteQuestionText("/d/a.txt", EncodeDateTime(2024, 1, 2, 3, 4, 5), 0)
                  .ends_with("バックアップ先： "));
}

// The success records name the destination; records of one folder share its object.
TEST_F(CopyFilesTest, SuccessRecordsNameTheDestinationAndShareFolders) {
  const TBackupFileInfo first = Record("sub/a.txt", "a");
  TBackupFileInfo second = Record("sub/b.txt", "b");
  second.SetFolder(first.Folder());
  fs::create_directories(FDest + "/sub");
  auto step = NewStep();
  ASSERT_TRUE(step->CopyFileItem(first, FDest + "/sub/a.txt"));
  ASSERT_TRUE(step->CopyFileItem(second, FDest + "/sub/b.txt"));
  ASSERT_EQ(FSuccess.Count(), 2);
  EXPECT_EQ(FSuccess[0].FileName(), FDest + "/sub/a.txt");
  EXPECT_EQ(FSuccess[0].BasePath(), FDest + "/");
  EXPECT_EQ(FSuccess[0].RelativePath(), "sub");
  EXPECT_EQ(FSuccess[0].Folder(), FSuccess[1].Folder());
  EXPECT_EQ(FSuccess[0].BackupInfo, &FInfo);
  EXPECT_EQ(FSuccess[0].MTime, first.MTime);
  EXPECT_EQ(test::ReadBytes(FDest + "/sub/b.txt"), "b");
}

TEST_F(CopyFilesTest, MissingSourceIsAnErrorAndWritesNothing) {
  TBackupFileInfo record = Record("a.txt", "a");
  fs::remove(FSource + "/a.txt");
  auto step = NewStep();
  EXPECT_FALSE(step->CopyFileItem(record, FDest + "/a.txt"));
  ASSERT_EQ(FErrors.Count(), 1);
  EXPECT_EQ(FErrors[0].Attr, kErrorFileNotFound);
  EXPECT_EQ(FErrors[0].FileName(), FSource + "/a.txt");
  EXPECT_TRUE(Entries(FDest).empty());
}

// A read-only folder takes the copy and gets its mode back.
TEST_F(CopyFilesTest, ReadOnlyFolderIsOpenedForTheCopyAndRestored) {
  const TBackupFileInfo record = Record("locked/a.txt", "new");
  const std::string folder = FDest + "/locked";
  test::MakeTree(FDest, {{"locked/a.txt", "old"}, {"locked/", {}, test::Mode(0555)}});
  TPermissionFileSystem permissions;
  auto step = NewStep(permissions);

  EXPECT_TRUE(step->CopyFileItem(record, folder + "/a.txt"));
  EXPECT_EQ(test::ReadBytes(folder + "/a.txt"), "new");
  EXPECT_EQ(ModeOf(folder), 0555u);
  EXPECT_EQ(permissions.Creations.load(), 2);
  EXPECT_EQ(Entries(folder), (TNames{"a.txt"}));
}

// A rename that stays refused never costs the old file.
TEST_F(CopyFilesTest, RefusedRenameKeepsTheOldFile) {
  const TBackupFileInfo record = Record("a.txt", "new");
  test::WriteBytes(FDest + "/a.txt", "old");
  TPermissionFileSystem permissions;
  permissions.AlwaysRefuseRename = true;
  auto step = NewStep(permissions);

  EXPECT_FALSE(step->CopyFileItem(record, FDest + "/a.txt"));
  EXPECT_EQ(test::ReadBytes(FDest + "/a.txt"), "old");
  EXPECT_EQ(Entries(FDest), (TNames{"a.txt"}));
  ASSERT_EQ(FErrors.Count(), 1);
  EXPECT_EQ(FErrors[0].Attr, kErrorAccessDenied);
  EXPECT_EQ(FSuccess.Count(), 0);
}

TEST_F(CopyFilesTest, OverwriteQuestionIsAskedOnlyForExistingFiles) {
  const TBackupFileInfo fresh = Record("fresh.txt", "f");
  const TBackupFileInfo existing = Record("old.txt", "o");
  test::WriteBytes(FDest + "/old.txt", "old");
  fs::last_write_time(FDest + "/old.txt", fs::last_write_time(FSource + "/old.txt"));

  // Visible with a handler: asked, with both times.
  std::vector<TOverwriteQuestion> questions;
  auto visible = NewStep();
  visible->SetAskOverwrite([&](const TOverwriteQuestion& question) {
    questions.push_back(question);
    return TOverwriteAnswer::oaNo;
  });
  EXPECT_TRUE(visible->AskOverwrite(FDest + "/fresh.txt", fresh));
  EXPECT_FALSE(visible->AskOverwrite(FDest + "/old.txt", existing));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].DestPath, FDest + "/old.txt");
  EXPECT_EQ(questions[0].SourceTime, FileTimeToLocal(existing.MTime));
  EXPECT_NE(questions[0].DestTime, 0);
  EXPECT_FALSE(visible->IsOverrideNoToAll());
  EXPECT_EQ(FErrors.Count(), 0);

  // Silent, or visible without a handler: nobody to ask, the existing file is skipped
  // and recorded.
  for (const bool isSilent : {true, false}) {
    auto step = NewStep();
    step->SetIsSilent(isSilent);
    if (isSilent) {
      step->SetAskOverwrite([](const TOverwriteQuestion&) { return TOverwriteAnswer::oaYes; });
    }
    EXPECT_TRUE(step->AskOverwrite(FDest + "/fresh.txt", fresh));
    EXPECT_FALSE(step->AskOverwrite(FDest + "/old.txt", existing));
  }
  ASSERT_EQ(FErrors.Count(), 2);
  EXPECT_EQ(FErrors[0].Attr, kErrorFileExists);
  EXPECT_EQ(FErrors[0].FileName(), FSource + "/old.txt");
}

// The whole step over a plan: stops between files, zip entries are left to the zip step.
TEST_F(CopyFilesTest, StepSkipsZipEntriesAndStopsBetweenFiles) {
  TBackupInfo zipInfo;
  zipInfo.SourceFolder = FSource;
  zipInfo.DestFolder = FTemp / "zip";
  zipInfo.IsArchiver = true;
  TBackupInfoAndFile& zipEntry = FPlan.AddBackupInfo(zipInfo);
  auto zipRecord = std::make_unique<TBackupFileInfo>(Record("z.txt", "z"));
  zipRecord->BackupInfo = &zipInfo;
  zipEntry.CopyFileList.Add(std::move(zipRecord));
  TBackupInfoAndFile& entry = FPlan.InfoAndFileList()[0];
  entry.CopyFileList.Add(std::make_unique<TBackupFileInfo>(Record("a.txt", "a")));
  entry.CopyFileList.Add(std::make_unique<TBackupFileInfo>(Record("b.txt", "b")));

  auto step = NewStep();
  step->CopyFiles();
  EXPECT_FALSE(FPlan.IsStop());
  EXPECT_EQ(Entries(FDest), (TNames{"a.txt", "b.txt"}));
  EXPECT_FALSE(fs::exists(FTemp / "zip"));
  EXPECT_EQ(FSuccess.Count(), 2);

  fs::remove_all(FDest);
  fs::create_directories(FDest);
  TProgress progress;
  progress.RequestStop();
  auto stopped = NewStep();
  stopped->SetProgress(&progress);
  stopped->CopyFiles();
  EXPECT_TRUE(FPlan.IsStop());
  EXPECT_TRUE(Entries(FDest).empty());
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// Fails the copies of files whose name ends in Suffix with Code, and asks the progress to
// stop after StopAfter copies (0: never); folders without write bits refuse as for a user.
class TManyFilesFileSystem : public TPermissionFileSystem {
 public:
  int CopyFileToNew(const std::string& source, const std::string& folder,
                    const std::string& prefix, std::string& path,
                    const TCopyProgress& onProgress, TCopyReport* report) override {
    const int copies = ++Copies;
    if (StopAfter != 0 && copies >= StopAfter && Progress != nullptr) Progress->RequestStop();
    if (!Suffix.empty() && source.ends_with(Suffix)) return 112;
    return TPermissionFileSystem::CopyFileToNew(source, folder, prefix, path, onProgress, report);
  }
  std::string Suffix;
  int StopAfter = 0;
  TProgress* Progress = nullptr;
  std::atomic<int> Copies{0};
};

TEST_F(CopyFilesTest, ManyFilesAreCopiedOnSeveralThreadsAndRecordedInListOrder) {
  TFileInfoList& records = FPlan.InfoAndFileList()[0].CopyFileList;
  std::vector<std::string> expectedSuccess, expectedErrors;
  for (int i = 0; i < 300; ++i) {
    const std::string relative = (i % 10 == 3 ? "locked/" : "dir" + std::to_string(i % 4) + "/") +
                                 "f" + std::to_string(i) + ".txt";
    records.Add(std::make_unique<TBackupFileInfo>(Record(relative, std::string(i, 'x'))));
    fs::create_directories(fs::path(FDest + "/" + relative).parent_path());
    (relative.ends_with("7.txt") ? expectedErrors : expectedSuccess).push_back(FDest + "/" + relative);
  }
  ::chmod((FDest + "/locked").c_str(), 0555);
  TManyFilesFileSystem fileSystem;
  fileSystem.Suffix = "7.txt";
  NewStep(fileSystem)->CopyFiles();

  std::vector<std::string> success, errors;
  for (const auto& record : FSuccess) success.push_back(record->FileName());
  for (const auto& record : FErrors) {
    EXPECT_EQ(record->Attr, 112);
    errors.push_back(FDest + "/" + record->RelativeName());
  }
  EXPECT_EQ(success, expectedSuccess);
  EXPECT_EQ(errors, expectedErrors);
  for (const std::string& path : expectedSuccess) {
    const std::string name = fs::path(path).stem().string();
    EXPECT_EQ(test::ReadBytes(path), std::string(std::stoi(name.substr(1)), 'x')) << path;
  }
  for (const std::string& path : expectedErrors) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_EQ(ModeOf(FDest + "/locked"), 0555u);
  for (const auto& item : fs::recursive_directory_iterator(FDest)) {
    EXPECT_FALSE(item.path().filename().string().starts_with(kCopyTempPrefix)) << item.path();
  }
  EXPECT_FALSE(FPlan.IsStop());
}

TEST_F(CopyFilesTest, StopDuringAManyFileCopyLeavesCompleteFilesOnly) {
  TFileInfoList& records = FPlan.InfoAndFileList()[0].CopyFileList;
  for (int i = 0; i < 200; ++i) {
    records.Add(std::make_unique<TBackupFileInfo>(Record("f" + std::to_string(i), "data" + std::to_string(i))));
  }
  TProgress progress;
  TManyFilesFileSystem fileSystem;
  fileSystem.StopAfter = 50;
  fileSystem.Progress = &progress;
  auto step = NewStep(fileSystem);
  step->SetProgress(&progress);
  step->CopyFiles();

  EXPECT_TRUE(FPlan.IsStop());
  EXPECT_LT(FSuccess.Count() + FErrors.Count(), 200);
  for (const auto& record : FSuccess) {
    EXPECT_EQ(test::ReadBytes(record->FileName()), "data" + record->Name().substr(1));
  }
  for (const auto& record : FErrors) EXPECT_EQ(record->Attr, kErrorCancelled);
  EXPECT_EQ(FilesWithoutTemporaries(FDest), FSuccess.Count());
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// Rewrites the head of one file while its copy runs, on progress reports of a megabyte or
// more (only that file is so large), as long as Rewrites lasts. Each rewrite gives the file
// a new time of its own, so the change shows whatever the clock's resolution.
class TRewritingProgress : public TProgress {
 public:
  TRewritingProgress(std::string path, int rewrites)
      : FPath(std::move(path)), FRewrites(rewrites) {}
  void AddFileSize(int64_t bytes) override {
    if (bytes < (1 << 20) || FRewrites.fetch_sub(1) <= 0) return;
    const int n = ++FCount;
    std::fstream file(FPath, std::ios::binary | std::ios::in | std::ios::out);
    file << "CHANGED " << n;
    file.close();
    test::SetMTime(FPath, 1600000000 + 10 * n);
  }
  int Count() const { return FCount; }

 private:
  std::string FPath;
  std::atomic<int> FRewrites;
  std::atomic<int> FCount{0};
};

timespec MTimeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}

// Decrypted contents of an encrypted copy.
std::string Decrypted(const std::string& path, const std::string& folder) {
  const std::string plain = folder + "/decrypted";
  CipherDecodeFile(path, plain, "key");
  std::string bytes = test::ReadBytes(plain);
  fs::remove(plain);
  return bytes;
}

// A file that changes while it is copied is read once more and then copied whole with the
// time of what it holds; one that changes on every read keeps its old copy and becomes an
// error record (sharing violation). Plain and encrypted, on one thread and on several.
TEST_F(CopyFilesTest, SourceChangingWhileCopiedIsCopiedAgainOrLeftAlone) {
  struct TCase {
    const char* Name;
    bool IsCipher;
    int SmallFiles;  // 40 make the entry copy on several threads
    bool IsChangingAlways;
  };
  const TCase cases[] = {
      {.Name = "plain, once", .IsCipher = false, .SmallFiles = 0, .IsChangingAlways = false},
      {.Name = "plain, always", .IsCipher = false, .SmallFiles = 0, .IsChangingAlways = true},
      {.Name = "plain threads, once", .IsCipher = false, .SmallFiles = 40,
       .IsChangingAlways = false},
      {.Name = "plain threads, always", .IsCipher = false, .SmallFiles = 40,
       .IsChangingAlways = true},
      {.Name = "encrypted, once", .IsCipher = true, .SmallFiles = 0, .IsChangingAlways = false},
      {.Name = "encrypted, always", .IsCipher = true, .SmallFiles = 0, .IsChangingAlways = true},
      {.Name = "encrypted threads, once", .IsCipher = true, .SmallFiles = 40,
       .IsChangingAlways = false},
      {.Name = "encrypted threads, always", .IsCipher = true, .SmallFiles = 40,
       .IsChangingAlways = true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(FSource);
    fs::remove_all(FDest);
    fs::create_directories(FDest);
    FSuccess.Clear();
    FErrors.Clear();
    FInfo.IsCipher = c.IsCipher;
    FInfo.CipherKey = "key";
    TFileInfoList& records = FPlan.InfoAndFileList()[0].CopyFileList;
    records.Clear();
    records.Add(std::make_unique<TBackupFileInfo>(Record("big.bin", std::string(3 << 20, 'b'))));
    for (int i = 0; i < c.SmallFiles; ++i) {
      records.Add(std::make_unique<TBackupFileInfo>(Record("f" + std::to_string(i), "small")));
    }
    const std::string source = FSource + "/big.bin";
    const std::string dest = FDest + "/big.bin";
    ASSERT_TRUE(test::SetMTime(source, 1600000000));
    test::WriteBytes(dest, "old version");
    ASSERT_TRUE(test::SetMTime(dest, 1500000000));

    TRewritingProgress progress(source, c.IsChangingAlways ? 1000 : 1);
    auto step = NewStep();
    step->SetProgress(&progress);
    step->CopyFiles();

    EXPECT_FALSE(FPlan.IsStop());
    if (c.IsChangingAlways) {
      EXPECT_GE(progress.Count(), 2);  // read twice, changed both times
      ASSERT_EQ(FErrors.Count(), 1);
      EXPECT_EQ(FErrors[0].Attr, kErrorSharingViolation);
      EXPECT_EQ(FErrors[0].FileName(), source);
      EXPECT_EQ(test::ReadBytes(dest), "old version");
      EXPECT_EQ(MTimeOf(dest).tv_sec, 1500000000);
      EXPECT_EQ(FSuccess.Count(), c.SmallFiles);
    } else {
      EXPECT_EQ(progress.Count(), 1);
      EXPECT_EQ(FErrors.Count(), 0);
      EXPECT_EQ(FSuccess.Count(), c.SmallFiles + 1);
      const std::string expected = test::ReadBytes(source);
      ASSERT_TRUE(expected.starts_with("CHANGED 1"));
      EXPECT_TRUE((c.IsCipher ? Decrypted(dest, FTemp.Path().string()) : test::ReadBytes(dest)) ==
                  expected);
      EXPECT_EQ(MTimeOf(dest).tv_sec, MTimeOf(source).tv_sec);
    }
    FilesWithoutTemporaries(FDest);
  }
}

// Copies as the real file system does, but reports the permission bits of files whose name
// ends in ".sh" as refused, as a FAT stick refuses an executable bit.
class TRefusingModeFileSystem : public TFileSystemWrapper {
 public:
  TRefusingModeFileSystem() : TFileSystemWrapper(TFileSystem::Default()) {}
  int CopyFileToNew(const std::string& source, const std::string& folder,
                    const std::string& prefix, std::string& path,
                    const TCopyProgress& onProgress, TCopyReport* report) override {
    const int code = Target().CopyFileToNew(source, folder, prefix, path, onProgress, report);
    if (code == 0 && report != nullptr && source.ends_with(".sh")) {
      report->MetadataError = kErrorAccessDenied;
    }
    return code;
  }
};

// A destination that refuses metadata still gets the file: it counts as copied, and the
// step keeps one count with the first such file (in list order, threads or not).
TEST_F(CopyFilesTest, RefusedMetadataCountsAsCopiedAndIsCountedOnce) {
  for (const int files : {3, 40}) {
    SCOPED_TRACE(files);
    fs::remove_all(FDest);
    fs::create_directories(FDest);
    FSuccess.Clear();
    FErrors.Clear();
    TFileInfoList& records = FPlan.InfoAndFileList()[0].CopyFileList;
    records.Clear();
    int refused = 0;
    for (int i = 0; i < files; ++i) {
      const bool isScript = i % 3 == 1;
      refused += isScript ? 1 : 0;
      records.Add(std::make_unique<TBackupFileInfo>(
          Record("f" + std::to_string(i) + (isScript ? ".sh" : ".txt"), "data")));
    }
    TRefusingModeFileSystem refusing;
    auto step = NewStep(refusing);
    step->CopyFiles();

    EXPECT_EQ(FSuccess.Count(), files);
    EXPECT_EQ(FErrors.Count(), 0);
    EXPECT_EQ(step->MetadataMisses().Count, refused);
    EXPECT_EQ(step->MetadataMisses().FirstFile, FDest + "/f1.sh");
    EXPECT_EQ(step->MetadataMisses().FirstCode, kErrorAccessDenied);
    EXPECT_EQ(test::ReadBytes(FDest + "/f1.sh"), "data");
  }
  TMetadataMisses misses;
  misses.Add("/media/stick/a.sh", 5);
  TMetadataMisses more;
  more.Add("/media/stick/b.sh", 1);
  more.Add("/media/stick/c.sh", 1);
  misses.Add(more);
  EXPECT_EQ(misses.Count, 3);
  const std::string notice = MetadataMissesNotice(misses);
  EXPECT_NE(notice.find("3 件"), std::string::npos) << notice;
  EXPECT_NE(notice.find("[5]"), std::string::npos) << notice;
  EXPECT_TRUE(notice.ends_with("/media/stick/a.sh")) << notice;
  EXPECT_EQ(notice.find('\n'), std::string::npos);
}

// Counts the threads that create temporary files, and refuses read-only folders as the
// kernel does for an ordinary user.
class TThreadCountingFileSystem : public TPermissionFileSystem {
 public:
  int CreateUniqueFile(const std::string& folder, const std::string& prefix,
                       std::string& path) override {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      Threads.insert(std::this_thread::get_id());
    }
    return TPermissionFileSystem::CreateUniqueFile(folder, prefix, path);
  }
  std::set<std::thread::id> Threads;

 private:
  std::mutex FMutex;
};

// An encrypted entry encrypts its files on several threads: each copy decrypts to its
// source, the records keep list order, and a read-only folder still takes its files.
TEST_F(CopyFilesTest, EncryptedFilesAreEncryptedOnSeveralThreads) {
  FInfo.IsCipher = true;
  FInfo.CipherKey = "key";
  TFileInfoList& records = FPlan.InfoAndFileList()[0].CopyFileList;
  std::vector<std::string> expected;
  for (int i = 0; i < 12; ++i) {
    const std::string relative =
        std::string(i % 4 == 3 ? "locked/" : "dir/") + "f" + std::to_string(i);
    std::string bytes(256 << 10, static_cast<char>('a' + i));
    bytes += std::to_string(i);
    records.Add(std::make_unique<TBackupFileInfo>(Record(relative, bytes)));
    fs::create_directories(fs::path(FDest + "/" + relative).parent_path());
    expected.push_back(FDest + "/" + relative);
  }
  ::chmod((FDest + "/locked").c_str(), 0555);
  TThreadCountingFileSystem fileSystem;
  NewStep(fileSystem)->CopyFiles();

  std::vector<std::string> success;
  for (const auto& record : FSuccess) success.push_back(record->FileName());
  EXPECT_EQ(success, expected);
  EXPECT_EQ(FErrors.Count(), 0);
  for (int i = 0; i < 12; ++i) {
    const std::string& dest = expected[static_cast<size_t>(i)];
    EXPECT_TRUE(Decrypted(dest, FTemp.Path().string()) ==
                test::ReadBytes(FSource + "/" + dest.substr(FDest.size() + 1)))
        << dest;
  }
  EXPECT_EQ(ModeOf(FDest + "/locked"), 0555u);
  if (std::thread::hardware_concurrency() > 1) {
    EXPECT_GT(fileSystem.Threads.size(), 1u);
  }
}

// Asks for a stop after a number of progress reports.
class TStopAfterReports : public TProgress {
 public:
  explicit TStopAfterReports(int reports) : FReports(reports) {}
  void AddFileSize(int64_t) override {
    if (--FReports == 0) RequestStop();
  }

 private:
  std::atomic<int> FReports;
};

// A stop while several threads encrypt ends the files being encrypted as aborted, leaves
// every finished copy whole and no temporary file.
TEST_F(CopyFilesTest, StopWhileEncryptingOnSeveralThreadsLeavesCompleteFilesOnly) {
  FInfo.IsCipher = true;
  FInfo.CipherKey = "key";
  TFileInfoList& records = FPlan.InfoAndFileList()[0].CopyFileList;
  for (int i = 0; i < 10; ++i) {
    records.Add(std::make_unique<TBackupFileInfo>(
        Record("f" + std::to_string(i), std::string(1 << 20, static_cast<char>('a' + i)))));
  }
  TStopAfterReports progress(40);  // 64 KiB each: within the third file or so
  auto step = NewStep();
  step->SetProgress(&progress);
  step->CopyFiles();

  EXPECT_TRUE(FPlan.IsStop());
  EXPECT_LT(FSuccess.Count(), 10);
  EXPECT_GT(FErrors.Count(), 0);
  for (const auto& record : FErrors) EXPECT_EQ(record->Attr, kErrorCancelled);
  for (const auto& record : FSuccess) {
    EXPECT_TRUE(Decrypted(record->FileName(), FTemp.Path().string()) ==
                test::ReadBytes(FSource + "/" + record->Name()));
  }
  EXPECT_EQ(FilesWithoutTemporaries(FDest), FSuccess.Count());
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// A destination that folds case as FAT and NTFS do: a name finds the entry of any spelling,
// and a rename onto another spelling replaces that entry under its old name.
class TCaseFoldingFileSystem : public TFileSystemWrapper {
 public:
  TCaseFoldingFileSystem() : TFileSystemWrapper(TFileSystem::Default()) {}
  int Stat(const std::string& path, TFileStat& stat) override {
    return Target().Stat(Folded(path), stat);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return Target().Rename(from, Folded(to));
  }

 private:
  std::string Folded(const std::string& path) {
    const fs::path p(path);
    std::error_code ignored;
    if (fs::exists(fs::symlink_status(p, ignored))) return path;
    for (const auto& item : fs::directory_iterator(p.parent_path(), ignored)) {
      if (strcasecmp(item.path().filename().c_str(), p.filename().c_str()) == 0) {
        return item.path().string();
      }
    }
    return path;
  }
};

// Where the destination cannot hold both twins, the second is an error and the first
// one's backup stays as it was.
TEST_F(CopyFilesTest, CaseTwinOnAFoldingDestinationIsAnErrorNotAnOverwrite) {
  for (const char* name : {"note.txt", "NOTE.txt"}) {
    auto record = std::make_unique<TBackupFileInfo>(Record(name, name));
    record->IsCaseTwin = true;
    FPlan.InfoAndFileList()[0].CopyFileList.Add(std::move(record));
  }
  TCaseFoldingFileSystem folding;
  NewStep(folding)->CopyFiles();
  ASSERT_EQ(FSuccess.Count(), 1);
  ASSERT_EQ(FErrors.Count(), 1);
  EXPECT_EQ(FErrors[0].Name(), "NOTE.txt");
  EXPECT_EQ(FErrors[0].Attr, kErrorFileExists);
  EXPECT_EQ(test::ReadBytes(FDest + "/note.txt"), "note.txt");

  // On a disk that holds both, both are copied.
  FSuccess.Clear();
  FErrors.Clear();
  fs::remove(FDest + "/note.txt");
  NewStep()->CopyFiles();
  EXPECT_EQ(FSuccess.Count(), 2);
  EXPECT_EQ(test::ReadBytes(FDest + "/NOTE.txt"), "NOTE.txt");
}

}  // namespace
}  // namespace kiv
