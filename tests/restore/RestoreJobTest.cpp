// Restores of backups that real runs made: what comes back, what stays, and what a
// restore refuses before it touches anything.

#include "restore/job/RestoreJob.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(ReadTree(FRoot + "/zipped").Items().size(), 4u);  // no empty folder in a zip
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

}  // namespace
}  // namespace kiv
