// What a restore must never do to the originals, through the command line scripts use:
// empty a folder whose backup is not really there, empty a home or system folder, put
// data decrypted with a wrong key over intact files, follow or replace links, open up
// folders. Each case checks what stayed, what was said and the exit status.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "TestSupport.h"
#include "TestTree.h"
#include "automation/ExecuteBackup.h"
#include "engine/history/OverrideHistory.h"
#include "platform/ErrorCode.h"
#include "restore/job/RestoreCommandLine.h"
#include "restore/model/RestoreFormModel.h"
#include "settings/BackupInfoListFile.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::Link;
using test::MakeTree;
using test::ReadBytes;
using test::ReadTree;
using test::TTree;
using test::WriteBytes;

// Never lets the restore delete or create anything outside the test's folder (a refusal
// that failed must not cost the machine its /usr), and fails every deletion and folder
// creation below the folders it is told to play read-only (the tests run as root, which
// permission bits do not stop).
class TGuardFileSystem : public TFileSystemWrapper {
 public:
  TGuardFileSystem(std::string root) : TFileSystemWrapper(TFileSystem::Default()), FRoot(std::move(root)) {}

  std::vector<std::string> ReadOnly;
  std::atomic<int> Outside{0};

  int DeleteFile(const std::string& path) override {
    if (const int code = Refusal(path)) return code;
    return TFileSystemWrapper::DeleteFile(path);
  }
  int RemoveDir(const std::string& path) override {
    if (const int code = Refusal(path)) return code;
    return TFileSystemWrapper::RemoveDir(path);
  }
  int CreateDir(const std::string& path, uint32_t mode) override {
    if (const int code = Refusal(path)) return code;
    return TFileSystemWrapper::CreateDir(path, mode);
  }
  int CreateDirs(const std::string& path, uint32_t mode) override {
    if (const int code = Refusal(path)) return code;
    return TFileSystemWrapper::CreateDirs(path, mode);
  }

 private:
  int Refusal(const std::string& path) {
    if (!IsAtOrBelow(path, FRoot)) {
      ++Outside;
      return kErrorAccessDenied;
    }
    for (const std::string& folder : ReadOnly) {
      if (IsAtOrBelow(path, folder)) return kErrorWriteProtect;
    }
    return 0;
  }

  std::string FRoot;
};

const TTree kOriginals{{"a.txt", "the original a, long enough"}, {"sub/b.txt", "original b file"}};

class RestoreSafetyTest : public ::testing::Test {
 protected:
  RestoreSafetyTest()
      : FRoot(fs::canonical(FTemp.Path()).string()),
        FVolumes(FRoot + "/mountinfo", FRoot + "/labels", {FRoot + "/media"}, FRoot + "/fstab"),
        FPasswords(FRoot + "/passwd"),
        FGuard(FRoot) {
    WriteBytes(FRoot + "/mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    // A backup disk that the table mounts at a folder of its own, unplugged.
    WriteBytes(FRoot + "/fstab", "UUID=1 / ext4 defaults 0 1\nUUID=2 " + FRoot + "/backupdisk ext4 nofail 0 2\n");
    WriteBytes(FRoot + "/passwd", "root:x:0:0::/root:/bin/sh\nann:x:1000:1000::" + FRoot +
                                      "/homes/ann:/bin/sh\n");
    fs::create_directories(FRoot + "/work");
    fs::create_directories(FRoot + "/homes/ann/docs");
  }

  TBackupInfo& AddEntry(const std::string& original, const std::string& backup) {
    auto info = std::make_unique<TBackupInfo>();
    info->Title = original;
    info->InputSourceFolder = FRoot + "/" + original;
    info->InputDestFolder = FRoot + "/" + backup;
    TBackupInfo& added = *info;
    FEntries.Add(std::move(info));
    return added;
  }

  void RunBackup(TDateTime now = 0) {
    TEnvironData environ;
    environ.IsLogWrite = false;
    TRunOptions options;
    options.WorkDir = FRoot + "/work";
    TBackupRunner runner(FEntries, environ, TFileSystem::Default(), FVolumes);
    runner.SetOptions(options);
    if (now != 0) runner.SetClock([now] { return now; });
    const TRunResult result = runner.ExecuteBackup(TRunSwitches());
    ASSERT_TRUE(result.IsSuccess()) << (result.Messages.empty() ? "" : result.Messages[0]);
  }

  // The settings file of the entries, keys left out (the person types them).
  std::string WriteSettings() {
    TBackupInfoList stored;
    for (int i = 0; i < FEntries.Count(); ++i) {
      auto copy = std::make_unique<TBackupInfo>();
      copy->Assign(FEntries[i]);
      copy->CipherKey.clear();
      stored.Add(std::move(copy));
    }
    TBackupInfoListFile file;
    file.FileName = FRoot + "/a.lbk";
    file.BackupInfoList = &stored;
    file.Write();
    return "-RESTORE:" + file.FileName;
  }

  int Run(const std::vector<std::string>& arguments, std::optional<std::string> key = std::nullopt) {
    FNotices.clear();
    TRestoreCommandServices services;
    services.ReadLine = [&key]() { return std::exchange(key, std::nullopt); };
    services.Notice = [this](const std::string& line) { FNotices += line + "\n"; };
    services.FileSystem = &FGuard;
    services.Volumes = &FVolumes;
    services.Passwords = &FPasswords;
    services.WorkDir = FRoot + "/work";
    services.HomeFolder = FRoot + "/homes/me";
    return RunRestoreCommandLine(ParseRestoreCommandLine(arguments), services);
  }

  bool Said(const std::string& text) const { return FNotices.find(text) != std::string::npos; }

  test::TTempDir FTemp;
  std::string FRoot;
  TLinuxVolumes FVolumes;
  TLinuxPasswordDatabase FPasswords;
  TGuardFileSystem FGuard;
  TBackupInfoList FEntries;
  std::string FNotices;
};

TEST_F(RestoreSafetyTest, AllDeleteEmptiesNothingItCannotVouchFor) {
  MakeTree(FRoot + "/one", kOriginals);
  MakeTree(FRoot + "/two", {{"t.txt", "two's file"}});
  MakeTree(FRoot + "/bk/one", kOriginals);
  // The second entry's backup lies inside the first entry's original folder.
  MakeTree(FRoot + "/one/bk-two", {{"t.txt", "two's file"}});
  AddEntry("one", "bk/one");
  AddEntry("two", "one/bk-two");
  const std::string lbk = WriteSettings();
  fs::create_directories(FRoot + "/backupdisk/docs");  // the empty folder of an unplugged disk
  MakeTree(FRoot + "/emptybk", {{"only/folders/"}});
  MakeTree(FRoot + "/ro", {{"r.txt", "read-only place"}});
  FGuard.ReadOnly = {FRoot + "/ro"};
  const std::string bk = "-SOURCE:" + FRoot + "/bk/one";
  const TTree before = ReadTree(FRoot, {.IsAllFolders = true});

  struct TCase {
    const char* Title;
    std::vector<std::string> Arguments;
    const char* Said;
    int Status;
  };
  const TCase cases[] = {
      {"backup on an fstab disk that is not mounted",
       {"-SOURCE:" + FRoot + "/backupdisk/docs", "-DEST:" + FRoot + "/one"}, "接続されていません", 2},
      {"backup folder without a file", {"-SOURCE:" + FRoot + "/emptybk", "-DEST:" + FRoot + "/one"},
       "ファイルがありません", 2},
      {"a backup inside another entry's destination", {lbk}, "リストア元があります", 2},
      {"a home folder of the password database", {bk, "-DEST:" + FRoot + "/homes/ann"}, "ホームフォルダ", 2},
      {"a folder holding home folders", {bk, "-DEST:" + FRoot + "/homes"}, "ホームフォルダ", 2},
      {"the user's own home", {bk, "-DEST:" + FRoot + "/homes/me"}, "ホームフォルダ", 2},
      {"the root folder", {bk, "-DEST:/"}, "システムのフォルダ", 2},
      {"/usr", {bk, "-DEST:/usr"}, "システムのフォルダ", 2},
      {"below /usr", {bk, "-DEST:/usr/local/share"}, "システムのフォルダ", 2},
      {"/lib64", {bk, "-DEST:/lib64"}, "システムのフォルダ", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    std::vector<std::string> arguments = c.Arguments;
    arguments.push_back("-ALLDELETE");
    EXPECT_EQ(Run(arguments), c.Status) << FNotices;
    EXPECT_TRUE(Said(c.Said)) << FNotices;
    EXPECT_TRUE(Said(kRestoreNothingDeletedMessage)) << FNotices;
    EXPECT_FALSE(Said(kRestoreFinishedMessage));
    EXPECT_EQ(ReadTree(FRoot, {.IsAllFolders = true}), before);
    EXPECT_EQ(FGuard.Outside, 0);
  }

  // A deletion that fails is a failure of the restore, never "finished".
  EXPECT_EQ(Run({bk, "-DEST:" + FRoot + "/ro", "-ALLDELETE"}), 1) << FNotices;
  EXPECT_TRUE(Said(kRestoreDeleteFailedMessage)) << FNotices;
  EXPECT_FALSE(Said(kRestoreFinishedMessage));
  EXPECT_EQ(ReadBytes(FRoot + "/ro/r.txt"), "read-only place");

  // Below a home folder is where restores go: allowed.
  EXPECT_EQ(Run({bk, "-DEST:" + FRoot + "/homes/ann/docs", "-ALLDELETE"}), 0) << FNotices;
  EXPECT_EQ(ReadTree(FRoot + "/homes/ann/docs"), kOriginals);
}

// An encrypted entry backed up, its settings file without the key.
class RestoreKeyTest : public RestoreSafetyTest {
 protected:
  void SetUp() override {
    MakeTree(FRoot + "/sec", kOriginals);
    TBackupInfo& entry = AddEntry("sec", "bk/sec");
    entry.IsCipher = true;
    entry.CipherKey = "right key 鍵";
    RunBackup();
    FLbk = WriteSettings();
  }

  std::string FLbk;
};

TEST_F(RestoreKeyTest, AWrongKeyNeverReplacesAnIntactFile) {
  // The user's state on the bad day: one file lost, the other intact, one new file.
  fs::remove(FRoot + "/sec/sub/b.txt");
  WriteBytes(FRoot + "/sec/mine.txt", "made after the backup");
  const TTree before = ReadTree(FRoot + "/sec");
  struct TCase {
    const char* Title;
    std::vector<std::string> Switches;
    int Status;
  };
  const TCase typos[] = {
      {"with 全削除", {"-ALLDELETE"}, 2},
      {"with 常にコピー", {"-ALWAYS"}, 2},
      {"new files only", {}, 2},
  };
  for (const TCase& c : typos) {
    SCOPED_TRACE(c.Title);
    std::vector<std::string> arguments{FLbk, "-KEYSTDIN"};
    arguments.insert(arguments.end(), c.Switches.begin(), c.Switches.end());
    EXPECT_EQ(Run(arguments, "right kex 鍵"), c.Status) << FNotices;
    EXPECT_TRUE(Said(kRestoreWrongKeyMessage)) << FNotices;
    EXPECT_EQ(ReadTree(FRoot + "/sec"), before);
  }
  // The right key is proven and the restore works as ever, also emptying first.
  EXPECT_EQ(Run({FLbk, "-KEYSTDIN", "-ALLDELETE"}, "right key 鍵"), 0) << FNotices;
  EXPECT_EQ(ReadTree(FRoot + "/sec"), kOriginals);
}

TEST_F(RestoreKeyTest, AKeyNothingProvesOnlyFillsEmptyPlaces) {
  // Every original changed since the backup: no file can prove the key.
  WriteBytes(FRoot + "/sec/a.txt", "edited, and longer than the backup's version");
  fs::remove(FRoot + "/sec/sub/b.txt");
  const std::string edited = ReadBytes(FRoot + "/sec/a.txt");
  for (const char* refused : {"-ALWAYS", "-ALLDELETE"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(Run({FLbk, "-KEYSTDIN", refused}, "right key 鍵"), 2) << FNotices;
    EXPECT_TRUE(Said(kRestoreKeyUnprovenRefusal)) << FNotices;
    EXPECT_EQ(ReadTree(FRoot + "/sec"), (TTree{{"a.txt", edited}, {"sub/"}}));
  }
  // New files only: the lost file comes back, the edited one stays, and the person is told.
  test::SetMTime(FRoot + "/sec/a.txt", 1000000000);  // even an older edit stays
  EXPECT_EQ(Run({FLbk, "-KEYSTDIN"}, "right key 鍵"), 0) << FNotices;
  EXPECT_TRUE(Said(kRestoreKeyUnprovenMessage)) << FNotices;
  EXPECT_EQ(ReadTree(FRoot + "/sec"), (TTree{{"a.txt", edited}, {"sub/b.txt", "original b file"}}));
}

TEST_F(RestoreKeyTest, AFolderPairDecryptsWithTheKeyItIsGiven) {
  const std::string source = "-SOURCE:" + FRoot + "/bk/sec";
  // With the key of standard input.
  EXPECT_EQ(Run({source, "-DEST:" + FRoot + "/typed", "-KEYSTDIN"}, "right key 鍵"), 0) << FNotices;
  EXPECT_EQ(ReadTree(FRoot + "/typed"), kOriginals);
  // With the key the settings file stores for the entry that made the backup.
  FEntries[0].CipherKey = "right key 鍵";
  TBackupInfoListFile file;
  file.FileName = FRoot + "/keyed.lbk";
  file.BackupInfoList = &FEntries;
  file.Write();
  EXPECT_EQ(Run({source, "-DEST:" + FRoot + "/stored", "-LBK:" + file.FileName}), 0) << FNotices;
  EXPECT_EQ(ReadTree(FRoot + "/stored"), kOriginals);
  // A settings file without the key needs one typed; one without the entry refuses.
  EXPECT_EQ(Run({source, "-DEST:" + FRoot + "/none", "-LBK:" + FLbk.substr(9)}), 2) << FNotices;
  EXPECT_TRUE(Said(kRestoreKeyMissingMessage));
  EXPECT_EQ(Run({"-SOURCE:" + FRoot + "/sec", "-DEST:" + FRoot + "/none", "-LBK:" + file.FileName}), 2);
  EXPECT_FALSE(fs::exists(FRoot + "/none"));
  // Nothing marks a folder as encrypted: without a key it is copied as it is.
  EXPECT_EQ(Run({source, "-DEST:" + FRoot + "/raw"}), 0) << FNotices;
  EXPECT_EQ(ReadBytes(FRoot + "/raw/a.txt"), ReadBytes(FRoot + "/bk/sec/a.txt"));
}

TEST_F(RestoreSafetyTest, HistoryMarkersOfAnEncryptedBackupComeBackAsTheyAre) {
  MakeTree(FRoot + "/sec", {{"a.txt", "first version of a"}});
  TBackupInfo& entry = AddEntry("sec", "bk/sec");
  entry.IsCipher = true;
  entry.CipherKey = "key";
  entry.IsOverrideHistory = true;
  RunBackup(EncodeDateTime(2024, 6, 1, 12));
  WriteBytes(FRoot + "/sec/a.txt", "second version of a");
  test::SetMTime(FRoot + "/sec/a.txt", 1900000000);
  RunBackup(EncodeDateTime(2024, 6, 2, 12));
  const std::string marker = "世代 2024-06-02/" + std::string(kHistoryMarkerName);
  ASSERT_TRUE(fs::exists(FRoot + "/bk/sec/" + marker));
  const std::string lbk = WriteSettings();
  EXPECT_EQ(Run({"-SOURCE:" + FRoot + "/bk/sec", "-DEST:" + FRoot + "/back", "-KEYSTDIN",
                 "-COPYHISTORY"}, "key"), 0) << FNotices;
  EXPECT_EQ(ReadBytes(FRoot + "/back/" + marker), ReadBytes(FRoot + "/bk/sec/" + marker));
  EXPECT_EQ(ReadBytes(FRoot + "/back/世代 2024-06-02/a.txt"), "first version of a");
  EXPECT_EQ(ReadBytes(FRoot + "/back/a.txt"), "second version of a");
}

TEST_F(RestoreSafetyTest, LinksAreNeitherFollowedNorReplacedUnlessAsked) {
  constexpr int64_t kTime = 1700000000;
  MakeTree(FRoot + "/bk", {{"same.txt", "same bytes", test::At(kTime)},
                           {"diff.txt", "the backup's version", test::At(kTime)},
                           {"sub/x.txt", "x"},
                           {"planted", Link("/etc/passwd")},
                           {"planteddir", Link(FRoot + "/elsewhere")},
                           {"plain.txt", "plain"}});
  const TTree targets{{"same.txt", "same bytes", test::At(kTime)},
                      {"diff.txt", "an older version", test::At(kTime - 5000)},
                      {"folder/"}};
  MakeTree(FRoot + "/targets", targets);
  MakeTree(FRoot + "/elsewhere", {{"secret.txt", "secret"}});
  const TTree links{{"same.txt", Link(FRoot + "/targets/same.txt")},
                    {"diff.txt", Link(FRoot + "/targets/diff.txt")},
                    {"sub", Link(FRoot + "/targets/folder")}};
  MakeTree(FRoot + "/orig", links);
  const std::string bk = "-SOURCE:" + FRoot + "/bk", dest = "-DEST:" + FRoot + "/orig";

  // New files only: an equal link stays quietly, a different one stays with an error, the
  // folder link stays and nothing is written through it, planted links are not followed.
  EXPECT_EQ(Run({bk, dest}), 1) << FNotices;
  EXPECT_EQ(ReadTree(FRoot + "/orig"), links.With({{"plain.txt", "plain"}}));
  EXPECT_EQ(ReadTree(FRoot + "/targets", {.IsTimes = true}).Items().size(), 3u);
  EXPECT_EQ(ReadBytes(FRoot + "/targets/diff.txt"), "an older version");
  for (const char* name : {"diff.txt", "sub", "planted", "planteddir"}) {
    EXPECT_TRUE(Said(FRoot + "/orig/" + std::string(name)) || Said(FRoot + "/bk/" + std::string(name)))
        << name << "\n" << FNotices;
  }
  EXPECT_FALSE(Said("same.txt")) << FNotices;

  // Always: file links are replaced (the link itself, never its target); the folder link
  // is never replaced by a folder.
  EXPECT_EQ(Run({bk, dest, "-ALWAYS"}), 1) << FNotices;
  EXPECT_EQ(ReadTree(FRoot + "/orig"),
            (TTree{{"same.txt", "same bytes"}, {"diff.txt", "the backup's version"},
                   {"sub", Link(FRoot + "/targets/folder")}, {"plain.txt", "plain"}}));
  EXPECT_EQ(ReadTree(FRoot + "/targets"), (TTree{{"same.txt", "same bytes"},
                                                 {"diff.txt", "an older version"}, {"folder/"}}));
}

TEST_F(RestoreSafetyTest, RestoredFoldersAreNoMoreOpenThanTheirBackup) {
  MakeTree(FRoot + "/bk", {{"private/p.txt", "p"}, {"shared/s.txt", "s"}, {"top.txt", "t"}});
  fs::permissions(FRoot + "/bk", fs::perms(0700));
  fs::permissions(FRoot + "/bk/private", fs::perms(0700));
  fs::permissions(FRoot + "/bk/shared", fs::perms(0750));
  EXPECT_EQ(Run({"-SOURCE:" + FRoot + "/bk", "-DEST:" + FRoot + "/new/place"}), 0) << FNotices;
  EXPECT_EQ(test::ModeOf(FRoot + "/new/place") & 077, 0u);
  EXPECT_EQ(test::ModeOf(FRoot + "/new/place/private") & 077, 0u);
  EXPECT_EQ(test::ModeOf(FRoot + "/new/place/shared") & 027, 0u);
}

TEST_F(RestoreSafetyTest, AFolderPairKeepsANewerLocalFileWhateverItsSize) {
  MakeTree(FRoot + "/bk", {{"a.txt", "backup", test::At(1600000000)}, {"b.txt", "b"}});
  MakeTree(FRoot + "/orig", {{"a.txt", "a newer edit, much longer", test::At(1700000000)}});
  EXPECT_EQ(Run({"-SOURCE:" + FRoot + "/bk", "-DEST:" + FRoot + "/orig"}), 0) << FNotices;
  EXPECT_EQ(ReadTree(FRoot + "/orig"), (TTree{{"a.txt", "a newer edit, much longer"}, {"b.txt", "b"}}));
}

TEST_F(RestoreSafetyTest, AMissingDestinationThatCannotBeMadeIsOneError) {
  MakeTree(FRoot + "/bk", {{"a.txt", "a"}, {"s/b.txt", "b"}, {"s/t/c.txt", "c"}});
  fs::create_directories(FRoot + "/ro");
  FGuard.ReadOnly = {FRoot + "/ro"};
  EXPECT_EQ(Run({"-SOURCE:" + FRoot + "/bk", "-DEST:" + FRoot + "/ro/gone/place"}), 1) << FNotices;
  EXPECT_EQ(std::count(FNotices.begin(), FNotices.end(), '\n'), 1) << FNotices;
  EXPECT_TRUE(Said(FRoot + "/ro/gone/place (19)")) << FNotices;
}

TEST(RestoreEndTextTest, FinishedOnlyWhenNothingFailed) {
  TRestoreResult result;
  result.Notices.push_back("notice");
  EXPECT_EQ(RestoreEndText(result), std::string(kRestoreFinishedMessage) + "\r\nnotice");
  result.Messages.push_back(std::string(kRestoreDeleteFailedMessage) + ": 1 件");
  EXPECT_TRUE(RestoreEndText(result).starts_with(kRestorePartlyFailedMessage));
  result.IsStop = true;
  EXPECT_TRUE(RestoreEndText(result).starts_with("リストアを中止しました"));
}

}  // namespace
}  // namespace kiv
