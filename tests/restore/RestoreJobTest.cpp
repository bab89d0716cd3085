// Restores of backups that real runs made: what comes back, what stays, and what a
// restore refuses before it touches anything.

#include "restore/job/RestoreJob.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "TestSupport.h"
#include "automation/ExecuteBackup.h"
#include "engine/history/OverrideHistory.h"
#include "platform/KivError.h"
#include "platform/SystemInfo.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::MakeTree;
using test::ReadBytes;
using test::ReadTree;
using test::TTree;
using test::WriteBytes;

const TTree kFirst{{"a.txt", "first a"}, {"sub/b.txt", "first b"}, {"sub/deep/c.txt", "c"},
                   {"empty/"}};
// What the second backup run sees: a.txt changed (its old version goes to history),
// d.txt new.
const TTree kNewest{{"a.txt", "second a"}, {"sub/b.txt", "first b"}, {"sub/deep/c.txt", "c"},
                    {"d.txt", "d"}, {"empty/"}};

class RestoreJobTest : public ::testing::Test {
 protected:
  RestoreJobTest()
      : FRoot(fs::canonical(FTemp.Path()).string()),
        FVolumes(FRoot + "/mountinfo", FRoot + "/labels", {FRoot + "/media"}) {
    WriteBytes(FRoot + "/mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    fs::create_directories(FRoot + "/work");
    FEnviron.IsLogWrite = false;
  }

  // An entry backing up FRoot/Name into FRoot/bk-Name.
  TBackupInfo& AddEntry(const std::string& name) {
    auto info = std::make_unique<TBackupInfo>();
    info->Title = name;
    info->InputSourceFolder = FRoot + "/" + name;
    info->InputDestFolder = FRoot + "/bk-" + name;
    TBackupInfo& added = *info;
    FEntries.Add(std::move(info));
    return added;
  }

  // Two backup runs on two days: Newest is what the second one saw.
  void BackUp(const std::string& name) {
    MakeTree(FRoot + "/" + name, kFirst);
    RunBackup(EncodeDateTime(2024, 6, 1, 12));
    fs::remove_all(FRoot + "/" + name);
    MakeTree(FRoot + "/" + name, kNewest);
    RunBackup(EncodeDateTime(2024, 6, 2, 12));
  }

  void RunBackup(TDateTime now) {
    TRunOptions options;
    options.WorkDir = FRoot + "/work";
    TBackupRunner runner(FEntries, FEnviron, TFileSystem::Default(), FVolumes);
    runner.SetOptions(options);
    runner.SetClock([now] { return now; });
    const TRunResult result = runner.ExecuteBackup(TRunSwitches());
    ASSERT_TRUE(result.IsSuccess()) << (result.Messages.empty() ? "" : result.Messages[0]);
  }

  // The user's folder after a disk trouble: a file lost, one garbled (with an old time,
  // so that even "新しいファイルのみ" puts it right), a folder gone.
  void Damage(const std::string& name) {
    const std::string folder = FRoot + "/" + name;
    fs::remove(folder + "/d.txt");
    WriteBytes(folder + "/a.txt", "garbage");
    test::SetMTime(folder + "/a.txt", 1000000000);
    fs::remove_all(folder + "/sub");
  }

  std::unique_ptr<TRestoreJob> Job(const TRestoreConditions& conditions = TRestoreConditions()) {
    auto job = std::make_unique<TRestoreJob>(TFileSystem::Default(), FVolumes);
    job->SetConditions(conditions);
    job->SetWorkDir(FRoot + "/work");
    job->SetHomeFolder(FRoot + "/home");
    return job;
  }

  test::TTempDir FTemp;
  std::string FRoot;
  TLinuxVolumes FVolumes;
  TEnvironData FEnviron;
  TBackupInfoList FEntries;
};

struct TKindCase {
  const char* Title;
  std::function<void(TBackupInfo&)> Set;
  // No original is left intact to prove the key by (every file of the tree is damaged or
  // shorter than a proof needs): the garbled file stays, only missing files come back.
  bool IsKeyUnproven = false;
};

TEST_F(RestoreJobTest, DamagedSourcesComeBackAsTheNewestBackup) {
  const TKindCase cases[] = {
      {.Title = "plain with history in place",
       .Set = [](TBackupInfo& info) { info.IsOverrideHistory = true; }},
      {.Title = "encrypted with a stored key",
       .Set = [](TBackupInfo& info) {
         info.IsCipher = true;
         info.CipherKey = "鍵key";
       },
       .IsKeyUnproven = true},
      {.Title = "zip named .lzh",
       .Set = [](TBackupInfo& info) {
         info.IsArchiver = true;
         info.ArchiverFileName = "Backup.lzh";
       }},
      {.Title = "encrypted zip with a stored key",
       .Set = [](TBackupInfo& info) {
         info.IsArchiver = true;
         info.IsCipher = true;
         info.CipherKey = "zipkey";
       }},
  };
  int index = 0;
  for (const TKindCase& c : cases) {
    SCOPED_TRACE(c.Title);
    const std::string name = "src" + std::to_string(index++);
    FEntries.Clear();
    c.Set(AddEntry(name));
    BackUp(name);
    Damage(name);
    const TRestoreResult result = Job()->RestoreEntries(FEntries);
    EXPECT_TRUE(result.IsSuccess()) << (result.Messages.empty() ? "" : result.Messages[0]);
    // No marker, no history folder.
    EXPECT_EQ(ReadTree(FRoot + "/" + name),
              c.IsKeyUnproven ? kNewest.With({{"a.txt", "garbage"}}) : kNewest);
    EXPECT_EQ(result.Notices.size(), c.IsKeyUnproven ? 1u : 0u);
    EXPECT_EQ(ReadTree(FRoot + "/work"), TTree{});
  }
}

TEST_F(RestoreJobTest, HistoryFoldersStayOutUnlessAskedFor) {
  AddEntry("src").IsOverrideHistory = true;
  BackUp("src");
  ASSERT_TRUE(fs::exists(FRoot + "/bk-src/世代 2024-06-02/a.txt"));
  // A history folder of the user's own, already in the destination, is never touched.
  MakeTree(FRoot + "/src", {{"mine/old.txt", "mine"}, {"mine/" + std::string(kHistoryMarkerName), "x"}});

  TRestoreConditions conditions;
  conditions.IsNewOnly = false;
  conditions.IsAllDelete = true;
  EXPECT_TRUE(Job(conditions)->RestoreEntries(FEntries).IsSuccess());
  EXPECT_EQ(ReadTree(FRoot + "/src"),
            kNewest.With({{"mine/old.txt", "mine"}, {"mine/" + std::string(kHistoryMarkerName), "x"}}));

  conditions.IsAllDelete = false;
  conditions.IsCopyHistory = true;
  EXPECT_TRUE(Job(conditions)->RestoreEntries(FEntries).IsSuccess());
  EXPECT_EQ(ReadBytes(FRoot + "/src/世代 2024-06-02/a.txt"), "first a");
}

TEST_F(RestoreJobTest, NewOnlyKeepsANewerFile) {
  AddEntry("src");
  BackUp("src");
  WriteBytes(FRoot + "/src/a.txt", "edited after the backup, longer");
  test::SetMTime(FRoot + "/src/a.txt", 4000000000);
  fs::remove(FRoot + "/src/d.txt");
  EXPECT_TRUE(Job()->RestoreEntries(FEntries).IsSuccess());
  EXPECT_EQ(ReadBytes(FRoot + "/src/a.txt"), "edited after the backup, longer");
  EXPECT_EQ(ReadBytes(FRoot + "/src/d.txt"), "d");

  TRestoreConditions always;
  always.IsNewOnly = false;
  EXPECT_TRUE(Job(always)->RestoreEntries(FEntries).IsSuccess());
  EXPECT_EQ(ReadBytes(FRoot + "/src/a.txt"), "second a");
}

// The user renamed a folder in letter case since the backup: the restore fills the
// folder the user has and never renames it back to the backup's spelling.
TEST_F(RestoreJobTest, AFolderTheUserRenamedInCaseKeepsItsName) {
  AddEntry("src");
  BackUp("src");
  fs::rename(FRoot + "/src/sub", FRoot + "/src/SUB");
  fs::remove(FRoot + "/src/SUB/b.txt");
  EXPECT_TRUE(Job()->RestoreEntries(FEntries).IsSuccess());
  EXPECT_TRUE(fs::is_directory(FRoot + "/src/SUB"));
  EXPECT_EQ(ReadBytes(FRoot + "/src/SUB/deep/c.txt"), "c");
}

TEST_F(RestoreJobTest, AllDeleteDeletesNothingUntilEveryBackupIsThere) {
  AddEntry("one");
  AddEntry("two");
  fs::create_directories(FRoot + "/two");
  BackUp("one");  // backs up both entries; "two" is empty but has its backup folder
  ASSERT_TRUE(fs::exists(FRoot + "/bk-two"));
  WriteBytes(FRoot + "/two/precious.txt", "precious");
  const TTree one = ReadTree(FRoot + "/one");
  TRestoreConditions conditions;
  conditions.IsAllDelete = true;

  struct TRefusal {
    const char* Title;
    std::function<void()> Break;
    std::function<void()> Mend;
  };
  const TRefusal refusals[] = {
      {.Title = "a backup folder is missing",
       .Break = [&] { fs::rename(FRoot + "/bk-two", FRoot + "/gone"); },
       .Mend = [&] { fs::rename(FRoot + "/gone", FRoot + "/bk-two"); }},
      {.Title = "a backup lies on a drive that is not plugged in",
       .Break = [&] { FEntries[1].InputDestFolder = FRoot + "/media/usb/bk"; },
       .Mend = [&] { FEntries[1].InputDestFolder = FRoot + "/bk-two"; }},
      {.Title = "a destination is the home folder itself",
       .Break = [&] { FEntries[1].InputSourceFolder = FRoot + "/home/"; },
       .Mend = [&] { FEntries[1].InputSourceFolder = FRoot + "/two"; }},
      {.Title = "backup and destination overlap",
       .Break = [&] { FEntries[1].InputDestFolder = FRoot + "/two/inner"; },
       .Mend = [&] { FEntries[1].InputDestFolder = FRoot + "/bk-two"; }},
  };
  fs::create_directories(FRoot + "/home/docs");
  fs::create_directories(FRoot + "/two/inner");
  for (const TRefusal& refusal : refusals) {
    SCOPED_TRACE(refusal.Title);
    refusal.Break();
    EXPECT_THROW(Job(conditions)->RestoreEntries(FEntries), TKivError);
    refusal.Mend();
    EXPECT_EQ(ReadTree(FRoot + "/one"), one);
    EXPECT_EQ(ReadBytes(FRoot + "/two/precious.txt"), "precious");
    EXPECT_TRUE(fs::exists(FRoot + "/home/docs"));
  }
  // Without "全削除" the missing backup only leaves its own entry out.
  fs::rename(FRoot + "/bk-two", FRoot + "/gone");
  fs::remove(FRoot + "/one/a.txt");
  const TRestoreResult result = Job()->RestoreEntries(FEntries);
  EXPECT_EQ(result.Messages.size(), 1u);
  EXPECT_EQ(ReadBytes(FRoot + "/one/a.txt"), "second a");
}

TEST_F(RestoreJobTest, TypedKeysServeEntriesThatStoreNone) {
  TBackupInfo& plain = AddEntry("plain");
  plain.IsCipher = true;
  plain.CipherKey = "copy key";
  TBackupInfo& zipped = AddEntry("zipped");
  zipped.IsArchiver = true;
  zipped.IsCipher = true;
  zipped.CipherKey = "zip key";
  MakeTree(FRoot + "/plain", kNewest);
  MakeTree(FRoot + "/zipped", kNewest);
  RunBackup(EncodeDateTime(2024, 6, 1, 12));
  fs::remove_all(FRoot + "/plain");
  fs::remove_all(FRoot + "/zipped");
  plain.CipherKey.clear();
  zipped.CipherKey.clear();
  EXPECT_TRUE(NeedsCopyKey(FEntries));
  EXPECT_TRUE(NeedsArchiveKey(FEntries));

  auto job = Job();
  job->SetCopyKey("copy key");
  try {
    job->RestoreEntries(FEntries);
    ADD_FAILURE() << "a missing key must end the restore";
  } catch (const TKivError& error) {
    EXPECT_STREQ(error.what(), kRestoreKeyMissingMessage);
  }
  EXPECT_FALSE(fs::exists(FRoot + "/plain"));
  job->SetArchiveKey("zip key");
  EXPECT_TRUE(job->RestoreEntries(FEntries).IsSuccess());
  EXPECT_EQ(ReadTree(FRoot + "/plain"), kNewest);
  EXPECT_EQ(ReadTree(FRoot + "/zipped"), kNewest);  // the empty folder too
  EXPECT_EQ(ReadBytes(FRoot + "/zipped/sub/b.txt"), "first b");
  EXPECT_EQ(ReadTree(FRoot + "/work"), TTree{});
}

TEST_F(RestoreJobTest, FolderPairCreatesItsTargetAndLeavesNestedHistoryOut) {
  MakeTree(FRoot + "/bk", {{"x.txt", "x"},
                           {"h/old.txt", "old"},
                           {"h/" + std::string(kHistoryMarkerName), "m"},
                           {"h/inner/o.txt", "o"}});
  auto job = Job();
  const TRestoreResult result = job->RestoreFolders(FRoot + "/bk", FRoot + "/new/target");
  EXPECT_TRUE(result.IsSuccess());
  EXPECT_EQ(result.CopyCount, 1);
  EXPECT_EQ(ReadTree(FRoot + "/new/target"), (TTree{{"x.txt", "x"}}));
  // A history folder chosen as the source is what the user wants back (without marker).
  EXPECT_TRUE(job->RestoreFolders(FRoot + "/bk/h", FRoot + "/fromhistory").IsSuccess());
  EXPECT_EQ(ReadTree(FRoot + "/fromhistory"), (TTree{{"old.txt", "old"}, {"inner/o.txt", "o"}}));
  EXPECT_THROW(job->RestoreFolders(FRoot + "/missing", FRoot + "/t"), TKivError);
  EXPECT_THROW(job->RestoreFolders(FRoot + "/bk", FRoot + "/bk/h"), TKivError);
}

TEST_F(RestoreJobTest, PortableDeviceEntriesAreRefusedWithAMessage) {
  AddEntry("src");
  BackUp("src");
  TBackupInfo& device = AddEntry("phone");
  device.InputSourceFolder = "<WPD_Phone>/DCIM";
  fs::remove(FRoot + "/src/a.txt");
  const TRestoreResult result = Job()->RestoreEntries(FEntries);
  ASSERT_EQ(result.Messages.size(), 1u);
  EXPECT_NE(result.Messages[0].find("phone"), std::string::npos);
  EXPECT_EQ(ReadBytes(FRoot + "/src/a.txt"), "second a");
}

// Times, modes and every folder: the whole of what a restore must give back.
const test::TReadOptions kEverything{.IsTimes = true, .IsModes = true, .IsAllFolders = true};

// A private tree with what a zip backup must bring back: private modes, empty folders,
// names with "\", colons, characters Windows refuses and bytes that are no UTF-8, and a
// sparse image.
void MakeZipSource(const std::string& folder) {
  using test::Mode;
  // Folders get whole-second times: the archive keeps times to the second.
  MakeTree(folder, {{"private/", {}, Mode(0700).At(1600000000)},
                    {"notes/", {}, Mode(0755).At(1600001000)},
                    {"notes/2024/", {}, Mode(0700).At(1600001100)},
                    {"sub/", {}, Mode(0711).At(1600001200)},
                    {"sub/deep/", {}, Mode(0755).At(1600001300)},
                    {"private/id_key", "secret", Mode(0600).At(1600000100)},
                    {"empty/", {}, Mode(0750).At(1600000200)},
                    {"notes\\2024\\jan.txt", "backslash", Mode(0644).At(1600000300)},
                    {"notes/2024/jan.txt", "folders", Mode(0640).At(1600000400)},
                    {"odd: name?*<>|.txt", "odd", Mode(0664).At(1600000500)},
                    {"bytes\xFF\xFE.bin", "raw", Mode(0600).At(1600000600)},
                    {"sub/deep/c.txt", "c", Mode(0644).At(1600000700)}});
  // An 8 MiB image holding 12 KiB of data.
  const std::string image = folder + "/disk.img";
  WriteBytes(image, std::string(4096, 'd'));
  FILE* file = std::fopen(image.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  std::fseek(file, 4 << 20, SEEK_SET);
  const std::string data(8192, 'e');
  std::fwrite(data.data(), 1, data.size(), file);
  std::fclose(file);
  fs::resize_file(image, 8 << 20);
  ASSERT_TRUE(test::SetMTime(image, 1600000800));
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
}

// Tree without the sparse image, which is compared on its own (megabytes print badly).
test::TTree WithoutImage(test::TTree tree) {
  std::vector<test::TTreeItem> items = std::move(tree).Items();
  std::erase_if(items, [](const test::TTreeItem& item) { return item.Path == "disk.img"; });
  return test::TTree(std::move(items));
}

int64_t AllocatedBytes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_blocks) * 512 : -1;
}

// Every temporary name of the suite below Folder (".<pid>.tmp" at the end).
std::vector<std::string> TemporariesBelow(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->path().filename().string().ends_with(".tmp")) found.push_back(it->path().string());
  }
  return found;
}

struct TZipCase {
  const char* Title;
  TArchiverMode Mode;
  bool IsCipher;
};
const TZipCase kZipCases[] = {
    {"full", amFull, false},
    {"incremental, two runs", amIncrement, false},
    {"encrypted, incremental", amIncrement, true},
};

// A zip backup brings back what was there: bytes, times, modes of files and folders (the
// top folder no more open than its backup), empty folders, odd names and holes.
TEST_F(RestoreJobTest, ZipRoundTripGivesBackBytesTimesModesFoldersAndHoles) {
  int index = 0;
  for (const TZipCase& c : kZipCases) {
    SCOPED_TRACE(c.Title);
    const std::string name = "zip" + std::to_string(index++);
    const std::string source = FRoot + "/" + name;
    FEntries.Clear();
    TBackupInfo& info = AddEntry(name);
    info.IsArchiver = true;
    info.ArchiverMode = c.Mode;
    info.IsCipher = c.IsCipher;
    info.CipherKey = c.IsCipher ? "zip key" : "";
    MakeZipSource(source);
    if (c.Mode == amIncrement) {
      // The first run sees an older state: a file changed since and a folder added since.
      fs::remove_all(source + "/empty");
      WriteBytes(source + "/sub/deep/c.txt", "old c");
      RunBackup(EncodeDateTime(2024, 6, 1, 12));
      fs::remove_all(source);
      MakeZipSource(source);
    }
    RunBackup(EncodeDateTime(2024, 6, 2, 12));
    const test::TTree packed = WithoutImage(ReadTree(source, kEverything));
    const std::string image = ReadBytes(source + "/disk.img");
    fs::remove_all(source);

    const TRestoreResult result = Job()->RestoreEntries(FEntries);
    EXPECT_TRUE(result.IsSuccess()) << (result.Messages.empty() ? "" : result.Messages[0])
                                    << (result.ErrorFiles.empty() ? "" : result.ErrorFiles[0]);

    EXPECT_EQ(WithoutImage(ReadTree(source, kEverything)), packed);
    EXPECT_EQ(test::ModeOf(source), 0700u);
    EXPECT_TRUE(ReadBytes(source + "/disk.img") == image) << "the image differs";
    EXPECT_LE(AllocatedBytes(source + "/disk.img"), 64 * 1024) << "the holes were written out";
    EXPECT_EQ(ReadTree(FRoot + "/work"), TTree{});
  }
}

// "新しいファイルのみ" spares a newer file and a link at a member's place for zip entries
// too; "-ALWAYS" replaces both (the link itself, never its target).
TEST_F(RestoreJobTest, ZipNewOnlyKeepsANewerFileAndALink) {
  TBackupInfo& info = AddEntry("src");
  info.IsArchiver = true;
  MakeTree(FRoot + "/src", {{"a.txt", "backed up", test::At(1600000000)},
                            {"b.txt", "backed up", test::At(1600000000)},
                            {"l.txt", "backed up", test::At(1600000000)}});
  RunBackup(EncodeDateTime(2024, 6, 1, 12));
  WriteBytes(FRoot + "/src/a.txt", "edited after the backup");
  test::SetMTime(FRoot + "/src/a.txt", 1700000000);
  WriteBytes(FRoot + "/src/b.txt", "older than the backup");
  test::SetMTime(FRoot + "/src/b.txt", 1500000000);
  WriteBytes(FRoot + "/target.txt", "the link's target");
  fs::remove(FRoot + "/src/l.txt");
  fs::create_symlink(FRoot + "/target.txt", FRoot + "/src/l.txt");

  EXPECT_TRUE(Job()->RestoreEntries(FEntries).IsSuccess());
  EXPECT_EQ(ReadTree(FRoot + "/src"), (TTree{{"a.txt", "edited after the backup"},
                                             {"b.txt", "backed up"},
                                             {"l.txt", test::Link(FRoot + "/target.txt")}}));
  TRestoreConditions always;
  always.IsNewOnly = false;
  EXPECT_TRUE(Job(always)->RestoreEntries(FEntries).IsSuccess());
  EXPECT_EQ(ReadTree(FRoot + "/src"),
            (TTree{{"a.txt", "backed up"}, {"b.txt", "backed up"}, {"l.txt", "backed up"}}));
  EXPECT_EQ(ReadBytes(FRoot + "/target.txt"), "the link's target");
}

// Kills the process at the first rename of an unpacked member into its place: the
// member's temporary is complete beside it, and an encrypted archive's plain copy lies
// in the work folder.
class TKillAtUnpackRename : public TFileSystemWrapper {
 public:
  TKillAtUnpackRename() : TFileSystemWrapper(TFileSystem::Default()) {}
  int Rename(const std::string& from, const std::string& to) override {
    if (fs::path(from).filename().string().starts_with("KivRestore")) ::kill(::getpid(), SIGKILL);
    return TFileSystemWrapper::Rename(from, to);
  }
};

// A restore killed in the middle of a zip entry leaves temporaries; the next restore
// removes every one of them and finishes the job.
TEST_F(RestoreJobTest, AKilledZipRestoreLeavesNothingAfterTheNextOne) {
  for (const bool isCipher : {false, true}) {
    SCOPED_TRACE(isCipher ? "encrypted" : "plain");
    const std::string name = isCipher ? "secret" : "plain";
    const std::string source = FRoot + "/" + name;
    FEntries.Clear();
    TBackupInfo& info = AddEntry(name);
    info.IsArchiver = true;
    info.IsCipher = isCipher;
    info.CipherKey = isCipher ? "zip key" : "";
    MakeTree(source, {{"a.txt", "a"}, {"sub/b.txt", "b"}, {"sub/c.txt", "c"}});
    RunBackup(EncodeDateTime(2024, 6, 1, 12));
    const TTree packed = ReadTree(source);
    fs::remove_all(source);
    fs::create_directories(source + "/sub");

    const pid_t child = ::fork();
    if (child == 0) {
      TKillAtUnpackRename killer;
      TRestoreJob job(killer, FVolumes);
      job.SetWorkDir(FRoot + "/work");
      job.RestoreEntries(FEntries);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the restore was not killed";
    EXPECT_FALSE(TemporariesBelow(source).empty());
    EXPECT_EQ(TemporariesBelow(FRoot + "/work").size(), isCipher ? 1u : 0u);

    EXPECT_TRUE(Job()->RestoreEntries(FEntries).IsSuccess());
    EXPECT_EQ(TemporariesBelow(source), std::vector<std::string>{});
    EXPECT_EQ(TemporariesBelow(FRoot + "/work"), std::vector<std::string>{});
    EXPECT_EQ(ReadTree(source), packed);
  }
}

}  // namespace
}  // namespace kiv
