// The run procedure's checks over real folders: what a run refuses, and that a refused
// run leaves the backups as they were, in the normal and the memory-saving mode alike.

#include "automation/ExecuteBackup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "TestTree.h"
#include "platform/ErrorCode.h"
#include "platform/TextCodec.h"
#include "engine/run/BackupPlan.h"
#include "log/MemorySavingLog.h"
#include "platform/KivError.h"
#include "platform/SystemInfo.h"

namespace kiv {

// The error number as a number: it is a byte, which the test library would print as a
// character.
void PrintTo(TErrorNoBeforBackup value, std::ostream* out) { *out << static_cast<int>(value); }

namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

class ExecuteBackupTest : public ::testing::Test {
 protected:
  ExecuteBackupTest()
      : FRoot(fs::canonical(FTemp.Path()).string()),
        FSystemInfo([this](const std::string& name) { return FEnvironment[name]; }, FRoot) {
    for (const char* folder : {"src1", "src2", "media/usb/photos", "history"}) {
      fs::create_directories(fs::path(FRoot) / folder);
    }
    WriteBytes(FRoot + "/src1/new1.txt", "1");
    WriteBytes(FRoot + "/src2/new2.txt", "2");
    WriteEarlierBackups();
    // The folder FRoot/media plays /media: nothing is mounted below it unless a test adds
    // a line to the mount table.
    MountTable("");
    FEnvironment["KIVDST"] = FRoot + "/dst";
    FEnviron.IsLogWrite = false;
  }

  // The backups of earlier runs, and nothing else.
  void WriteEarlierBackups() {
    fs::remove_all(FRoot + "/dst");
    fs::create_directories(FRoot + "/dst/sub");
    WriteBytes(FRoot + "/dst/old.txt", "old");
    WriteBytes(FRoot + "/dst/sub/keep.txt", "keep");
  }

 public:
  void MountTable(const std::string& extraLines) {
    WriteBytes(FRoot + "/mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n" + extraLines);
  }

  // An entry of the run (the case table adds them too).
  TBackupInfo& Add(const std::string& source, const std::string& dest, bool mirroring = false) {
    auto info = std::make_unique<TBackupInfo>();
    info->Title = "entry" + std::to_string(FEntries.Count() + 1);
    info->InputSourceFolder = source;
    info->InputDestFolder = dest;
    info->BackupCondition.IsMirroring = mirroring;
    TBackupInfo& added = *info;
    FEntries.Add(std::move(info));
    return added;
  }

 protected:
  TRunResult Run(bool isMemorySaving, TFileSystem& fileSystem = TFileSystem::Default(),
                 const TRunOptions& options = TRunOptions()) {
    TLinuxVolumes volumes(FRoot + "/mountinfo", FRoot + "/labels", {FRoot + "/media"});
    TBackupRunner runner(FEntries, FEnviron, fileSystem, volumes);
    runner.SetOptions(options);
    runner.SetClock([] { return EncodeDateTime(2024, 6, 1, 12); });
    TInDirectContext context;
    context.SystemInfo = &FSystemInfo;
    context.Volumes = &volumes;
    runner.SetInDirectContext(context);
    TRunSwitches switches;
    switches.IsMemorySaving = isMemorySaving;
    return runner.ExecuteBackup(switches);
  }

  // The earlier backups are all there and the refused run copied nothing.
  void ExpectBackupUntouched() {
    EXPECT_EQ(ReadBytes(FRoot + "/dst/old.txt"), "old");
    EXPECT_EQ(ReadBytes(FRoot + "/dst/sub/keep.txt"), "keep");
    EXPECT_FALSE(fs::exists(FRoot + "/dst/new1.txt"));
    EXPECT_FALSE(fs::exists(FRoot + "/dst/sub/new2.txt"));
    EXPECT_FALSE(fs::exists(FRoot + "/dst/new2.txt"));
  }

  test::TTempDir FTemp;
  std::string FRoot;
  std::map<std::string, std::string> FEnvironment;
  TLinuxSystemInfo FSystemInfo;
  TEnvironData FEnviron;
  TBackupInfoList FEntries;
};

struct TNestingCase {
  const char* Title;
  std::function<void(ExecuteBackupTest&, const std::string& root)> Make;
  TErrorNoBeforBackup ErrorNo;  // beNoError: the run goes ahead
  bool IsMemorySavingToo = true;
};

// Two entries whose destinations nest, where one would delete or expire what the other
// writes, would undo each other on every run: the whole run is refused before anything is
// written, however the folders are spelled.
TEST_F(ExecuteBackupTest, NestedDestinationsAreRefusedBeforeAnythingIsWritten) {
  using T = ExecuteBackupTest;
  const TNestingCase cases[] = {
      {"the outer entry mirrors",
       [](T& t, const std::string& r) {
         t.Add(r + "/src1", r + "/dst", true);
         t.Add(r + "/src2", r + "/dst/sub");
       },
       beDuplicateDestFolder},
      {"the outer entry mirrors and comes second, spelled with a token and a separator",
       [](T& t, const std::string& r) {
         t.Add(r + "/src2", r + "/dst/sub/");
         t.Add(r + "/src1", "<ENV_KIVDST>/", true);
       },
       beDuplicateDestFolder},
      {"the outer entry keeps history in its folder",
       [](T& t, const std::string& r) {
         t.Add(r + "/src1", r + "/dst").IsOverrideHistory = true;
         t.Add(r + "/src2", r + "/dst/sub");
       },
       beDuplicateDestFolder},
      {"equal folders after expansion, the first one mirroring",
       [](T& t, const std::string& r) {
         t.Add(r + "/src1", r + "/dst", true);
         t.Add(r + "/src2", "<ENV_KIVDST>");
       },
       beDuplicateDestFolder},
      {"the inner folder reached through a link",
       [](T& t, const std::string& r) {
         fs::create_directory_symlink(r + "/dst/sub", r + "/linked");
         t.Add(r + "/src1", r + "/dst", true);
         t.Add(r + "/src2", r + "/linked");
       },
       beDuplicateDestFolder},
      {"names differing in case count as one folder",
       [](T& t, const std::string& r) {
         t.Add(r + "/src1", r + "/dst", true);
         t.Add(r + "/src2", r + "/DST/Sub");
       },
       beDuplicateDestFolder},
      {"an entry left out for its missing source is still protected",
       [](T& t, const std::string& r) {
         t.Add(r + "/src1", r + "/dst", true);
         t.Add(r + "/missing", r + "/dst/sub");
       },
       beDuplicateDestFolder},
      {"a zip archive inside a mirrored folder",
       [](T& t, const std::string& r) {
         t.Add(r + "/src1", r + "/dst", true);
         t.Add(r + "/src2", r + "/dst/sub").IsArchiver = true;
       },
       beDuplicateDestFolder, false},
      {"two zip entries writing one archive",
       [](T& t, const std::string& r) {
         t.Add(r + "/src1", r + "/dst").IsArchiver = true;
         t.Add(r + "/src2", "<ENV_KIVDST>").IsArchiver = true;
       },
       beDuplicateArchiverFileName, false},
      // Allowed: the outer entry only adds files, or keeps its history elsewhere.
      {"the outer entry only copies",
       [](T& t, const std::string& r) {
         t.Add(r + "/src1", r + "/dst");
         t.Add(r + "/src2", r + "/dst/sub", true);
       },
       beNoError},
      {"the outer entry keeps history in a folder of its own",
       [](T& t, const std::string& r) {
         TBackupInfo& outer = t.Add(r + "/src1", r + "/dst");
         outer.IsOverrideHistory = true;
         outer.IsOverrideHistoryFolder = true;
         outer.InputOverrideHistoryFolder = r + "/history";
         t.Add(r + "/src2", r + "/dst/sub");
       },
       beNoError},
      {"neighbours that only share the start of their names",
       [](T& t, const std::string& r) {
         t.Add(r + "/src1", r + "/dst/su", true);
         t.Add(r + "/src2", r + "/dst/sub", true);
       },
       beNoError},
  };
  for (const TNestingCase& c : cases) {
    for (const bool isMemorySaving : {false, true}) {
      if (isMemorySaving && !c.IsMemorySavingToo) continue;
      SCOPED_TRACE(std::string(c.Title) + (isMemorySaving ? " (memory-saving)" : ""));
      FEntries.Clear();
      WriteEarlierBackups();
      fs::remove(FRoot + "/linked");
      c.Make(*this, FRoot);
      const TRunResult result = Run(isMemorySaving);
      EXPECT_EQ(result.ErrorNo, c.ErrorNo);
      if (c.ErrorNo == beNoError) {
        EXPECT_TRUE(result.IsSuccess()) << (result.Messages.empty() ? "" : result.Messages[0]);
      } else {
        EXPECT_FALSE(result.IsRun);
        EXPECT_FALSE(result.IsSuccess());
        ASSERT_EQ(result.Messages.size(), 1u);
        EXPECT_EQ(result.Messages[0].rfind(c.ErrorNo == beDuplicateArchiverFileName
                                               ? "圧縮ファイル名が重なっています\r\n["
                                               : "バックアップ先フォルダが重なっています\r\n[",
                                           0),
                  0u)
            << result.Messages[0];
        ExpectBackupUntouched();
      }
    }
  }
}

// A zip entry keeps history only in a separate folder: with history in its destination it
// would replace members without keeping them, so the entry is left out (the others run),
// as one whose history folder is unusable.
TEST_F(ExecuteBackupTest, ZipEntryWithHistoryNeedsASeparateFolder) {
  struct TCase {
    const char* Title;
    bool IsHistoryFolder;
    TArchiverMode Mode;
    TErrorNoBeforBackup ErrorNo;
    std::string Message;
  };
  const TCase cases[] = {
      {"history beside the archive", false, amIncrement, beOverrideHistoryFolder,
       "圧縮と世代管理を同時に使う場合は別フォルダに保存の設定にしてください\r\n[entry1]"},
      {"history in a separate folder", true, amIncrement, beNoError, ""},
      {"full mode", true, amFull, beArchiverFullAndGeneration,
       "圧縮機能を使用していてフルバックアップモードの場合、世代管理機能は使用できません\r\n"
       "世代管理する場合は増分バックアップを選択してください\r\n[entry1]"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    fs::remove_all(FRoot + "/zip");
    fs::remove_all(FRoot + "/other");
    FEntries.Clear();
    TBackupInfo& zip = Add(FRoot + "/src1", FRoot + "/zip", true);
    zip.IsArchiver = true;
    zip.ArchiverMode = c.Mode;
    zip.IsOverrideHistory = true;
    zip.IsOverrideHistoryFolder = c.IsHistoryFolder;
    zip.InputOverrideHistoryFolder = FRoot + "/history";
    Add(FRoot + "/src2", FRoot + "/other");
    const TRunResult result = Run(false);
    EXPECT_TRUE(result.IsRun);
    EXPECT_EQ(result.ErrorNo, c.ErrorNo);
    EXPECT_EQ(ReadBytes(FRoot + "/other/new2.txt"), "2");
    EXPECT_EQ(fs::exists(FRoot + "/zip/Backup.zip"), c.ErrorNo == beNoError);
    if (c.ErrorNo != beNoError) {
      ASSERT_EQ(result.Messages.size(), 1u);
      EXPECT_EQ(result.Messages[0], c.Message);
    }
  }
}

// An empty mount folder of a drive that is not mounted is a missing source: the entry is
// left out, so its mirroring deletes nothing, while the other entries run.
TEST_F(ExecuteBackupTest, SourceOnAnUnmountedDriveIsMissing) {
  const std::string usb = FRoot + "/media/usb";
  for (const bool isMounted : {false, true}) {
    for (const bool isMemorySaving : {false, true}) {
      SCOPED_TRACE(std::string(isMounted ? "mounted" : "not mounted") +
                   (isMemorySaving ? ", memory-saving" : ""));
      MountTable(isMounted ? "40 22 8:17 / " + usb + " rw - vfat /dev/sdb1 rw\n" : "");
      WriteEarlierBackups();
      fs::remove(FRoot + "/other/new1.txt");
      FEntries.Clear();
      Add(usb + "/photos", FRoot + "/dst", true);
      Add(FRoot + "/src1", FRoot + "/other");
      const TRunResult result = Run(isMemorySaving);
      EXPECT_TRUE(result.IsRun);
      EXPECT_EQ(ReadBytes(FRoot + "/other/new1.txt"), "1");
      if (isMounted) {
        // A drive that is there may really be empty: mirroring then does its work.
        EXPECT_TRUE(result.IsSuccess());
        EXPECT_FALSE(fs::exists(FRoot + "/dst/old.txt"));
      } else {
        EXPECT_EQ(result.ErrorNo, beNotSourceFolder);
        EXPECT_FALSE(result.IsSuccess());
        ASSERT_EQ(result.Messages.size(), 1u);
        EXPECT_EQ(result.Messages[0], "バックアップ元フォルダが存在しません\r\n[" + usb + "/photos]");
        EXPECT_EQ(ReadBytes(FRoot + "/dst/old.txt"), "old");
        EXPECT_EQ(ReadBytes(FRoot + "/dst/sub/keep.txt"), "keep");
      }
    }
  }
}

// Lists one folder as a folder that cannot be read, as a drive without permission does.
class TUnlistableFolder : public TFileSystemWrapper {
 public:
  explicit TUnlistableFolder(std::string folder)
      : TFileSystemWrapper(TFileSystem::Default()), FFolder(std::move(folder)) {}
  int ListDirectory(const std::string& path, std::vector<TDirEntry>& entries) override {
    if (!FFolder.empty() && path == FFolder) return kErrorAccessDenied;
    return TFileSystemWrapper::ListDirectory(path, entries);
  }

 private:
  std::string FFolder;
};

enum class TModes { Both, NormalOnly, MemorySavingOnly };

// Runs a test from Folder as the program's working folder, and goes back afterwards.
class TWorkingFolder {
 public:
  explicit TWorkingFolder(const std::string& folder) : FPrevious(fs::current_path()) {
    fs::current_path(folder);
  }
  ~TWorkingFolder() { fs::current_path(FPrevious); }
  TWorkingFolder(const TWorkingFolder&) = delete;
  TWorkingFolder& operator=(const TWorkingFolder&) = delete;

 private:
  fs::path FPrevious;
};

struct TRefusalCase {
  const char* Title;
  // Adds the entries (the healthy entry "src2 → other" comes after them) and prepares the
  // folders, mounts and options; returns the folder the file system cannot list, if any.
  std::function<std::string(ExecuteBackupTest&, TRunOptions&, const std::string& root)> Make;
  TErrorNoBeforBackup ErrorNo;  // beNoError: nothing is refused
  std::string Message;          // the one message of the result, "ROOT" standing for the root
  bool IsRunWide = false;       // the whole run is refused, not only the entry
  TModes Modes = TModes::Both;
  test::TTree Written = {};  // what the run writes besides the healthy entry's copy
};

// Every check of the run procedure, each against the run's file system, volumes and mount
// table: a refused entry writes nothing anywhere and the others run; a refusal of the
// whole run writes nothing at all. The neighbouring cases that pass show each check's
// edge.
TEST_F(ExecuteBackupTest, EachCheckRefusesItsEntryOrTheRunAndWritesNothingForIt) {
  using T = ExecuteBackupTest;
  using O = TRunOptions;
  using R = const std::string;
  const auto mirror = [](T& t, R& source, R& dest) -> TBackupInfo& { return t.Add(source, dest, true); };
  const auto zip = [](T& t, R& source, R& dest) -> TBackupInfo& {
    TBackupInfo& info = t.Add(source, dest);
    info.IsArchiver = true;
    return info;
  };
  // An entry that wants the label "BACKUP" on a drive mounted with Label (none when empty).
  const auto labelled = [mirror](T& t, R& r, R& label) {
    t.MountTable("40 22 8:17 / " + r + "/media/usb rw - vfat " + r + "/dev/sdb1 rw\n");
    if (!label.empty()) test::MakeTree(r, {{"dev/sdb1", ""}, {"labels/" + label, test::Link("../dev/sdb1")}});
    TBackupInfo& info = mirror(t, r + "/src1", r + "/media/usb/backup");
    info.IsVolumeLabelCheck = true;
    info.VolumeLabel = "BACKUP";
  };
  const TRefusalCase cases[] = {
      // Run-wide checks.
      {"two entries into one folder, spelled differently",
       [](T& t, O&, R& r) { t.Add(r + "/src1", r + "/dst"); t.Add(r + "/src2", r + "/DST/"); return ""; },
       beDuplicateDestFolder, "バックアップ先フォルダが重なっています\r\n[entry2]", true},
      {"two entries into one folder allowed by the command line",
       [](T& t, O& o, R& r) {
         o.IsDestDuplicateNoCheck = true;
         t.Add(r + "/src1", r + "/dst");
         t.Add(r + "/src2", r + "/dst");
         return "";
       },
       beNoError, "", false, TModes::Both, {{"dst/new1.txt", "1"}, {"dst/new2.txt", "2"}}},
      {"the command line's duplicate folders with mirroring",
       [mirror](T& t, O& o, R& r) {
         o.IsDestDuplicateNoCheck = true;
         t.Add(r + "/src2", r + "/dst");
         mirror(t, r + "/src1", r + "/dst");
         return "";
       },
       beDuplicateDestFolder,
       "コマンドライン[DESTDUPLICATENOCHECK]とミラーリングは同時に使用できません\r\n[entry2]", true},
      {"two zip entries into one archive",
       [zip](T& t, O&, R& r) { zip(t, r + "/src1", r + "/zip"); zip(t, r + "/src2", r + "/ZIP"); return ""; },
       beDuplicateArchiverFileName, "圧縮ファイル名が重なっています\r\n[entry2]", true, TModes::NormalOnly},
      {"a zip entry in a memory-saving run",
       [zip](T& t, O&, R& r) { zip(t, r + "/src1", r + "/zip"); return ""; },
       beMemorySavingBackup, "省メモリバックアップ時圧縮機能は使用できません\r\n[entry1]", true,
       TModes::MemorySavingOnly},
      {"the fast file check in a memory-saving run",
       [mirror](T& t, O&, R& r) { mirror(t, r + "/src1", r + "/dst").IsHighSpeedFileCheck = true; return ""; },
       beMemorySavingBackup, "省メモリバックアップ時高速ファイルチェック機能は使用できません\r\n[entry1]", true,
       TModes::MemorySavingOnly},
      {"a fast-check database that cannot be read",
       [mirror](T& t, O& o, R& r) {
         mirror(t, r + "/src1", r + "/dst").IsHighSpeedFileCheck = true;
         o.FileListDBFileName = r + "/FileList.his";
         WriteBytes(o.FileListDBFileName, EncodeUtf16LELines({r + "/dst\told.txt\t3\tnot-a-date\t32"}));
         return "";
       },
       beBackupFailed,
       "高速ファイルチェックDBのファイル更新日時が壊れています\r\n以下のファイルの更新日時が壊れていないか"
       "ご確認ください\r\nROOT/dst/old.txt\r\n日付: not-a-date",
       true, TModes::NormalOnly},
      // Folders whose tokens cannot be expanded.
      {"a source token without a value",
       [mirror](T& t, O&, R& r) { mirror(t, "<ENV_KIVNONE>/src1", r + "/dst"); return ""; },
       beInDirectParse, "バックアップ元フォルダの間接指定の設定が正しくありません\r\n[entry1]"},
      {"a destination token without a value",
       [mirror](T& t, O&, R& r) { mirror(t, r + "/src1", "<ENV_KIVNONE>/dst"); return ""; },
       beInDirectParse, "バックアップ先フォルダの間接指定の設定が正しくありません\r\n[entry1]"},
      {"a portable device as destination",
       [mirror](T& t, O&, R& r) { mirror(t, r + "/src1", "<WPD_phone>/DCIM"); return ""; },
       beInDirectParse, "バックアップ先フォルダではWPDの間接指定を設定できません\r\n[entry1]"},
      // Portable devices as source: none can be opened here.
      {"a portable device as source",
       [mirror](T& t, O&, R& r) { mirror(t, "<WPD_phone>/DCIM", r + "/dst"); return ""; },
       beWpdDeviceOpen, "WPDのデバイスが開けません\r\n[phone]"},
      {"a portable device as source of a zip entry",
       [zip](T& t, O&, R& r) { zip(t, "<WPD_phone>/DCIM", r + "/zip"); return ""; },
       beWpdAndArchiver, "間接指定のWPD機能と圧縮機能は同時に使用できません\r\n[<WPD_phone>/DCIM]", false,
       TModes::NormalOnly},
      {"a portable device as source of an encrypting entry",
       [mirror](T& t, O&, R& r) { mirror(t, "<WPD_phone>/DCIM", r + "/dst").IsCipher = true; return ""; },
       beWpdAndCipher, "間接指定のWPD機能と暗号化機能は同時に使用できません\r\n[<WPD_phone>/DCIM]"},
      // The source.
      {"a missing source",
       [mirror](T& t, O&, R& r) { mirror(t, r + "/missing", r + "/dst"); return ""; },
       beNotSourceFolder, "バックアップ元フォルダが存在しません\r\n[ROOT/missing]"},
      {"a file as source",
       [mirror](T& t, O&, R& r) { mirror(t, r + "/src1/new1.txt", r + "/dst"); return ""; },
       beNotSourceFolder, "バックアップ元フォルダが存在しません\r\n[ROOT/src1/new1.txt]"},
      {"a source that cannot be listed",
       [mirror](T& t, O&, R& r) { mirror(t, r + "/src1", r + "/dst"); return r + "/src1"; },
       beNoAccessDenied, "バックアップ元フォルダにアクセス権がありません\r\n[ROOT/src1]"},
      {"the destination inside the source",
       [mirror](T& t, O&, R& r) { mirror(t, r + "/src1", r + "/SRC1/backup"); return ""; },
       beDuplicateDestFolder, "バックアップ元とバックアップ先のフォルダが重なっています\r\n[ROOT/src1 / ROOT/SRC1/backup]"},
      {"the source inside the destination, through a link",
       [mirror](T& t, O&, R& r) {
         test::MakeTree(r, {{"to-dst", test::Link(r + "/dst")}});
         mirror(t, r + "/to-dst/sub", r + "/dst");
         return "";
       },
       beDuplicateDestFolder, "バックアップ元とバックアップ先のフォルダが重なっています\r\n[ROOT/to-dst/sub / ROOT/dst]"},
      // The destination's drive and label.
      {"a destination on a removable drive that is not mounted",
       [mirror](T& t, O&, R& r) { mirror(t, r + "/src1", r + "/media/usb/backup"); return ""; },
       beNoDestDrive, "バックアップ先が存在しません\r\n[/]"},
      {"a destination on a mount whose folder is gone",
       [mirror](T& t, O&, R& r) {
         t.MountTable("40 22 8:17 / " + r + "/gone rw - ext4 /dev/sdb1 rw\n");
         mirror(t, r + "/src1", r + "/gone/backup");
         return "";
       },
       beNoDestDrive, "バックアップ先が存在しません\r\n[ROOT/gone]"},
      {"a destination drive not checked, as the command line asks",
       [mirror](T& t, O& o, R& r) {
         o.IsDestDriveExistNoCheck = true;
         mirror(t, r + "/src1", r + "/media/usb/backup");
         return "";
       },
       beNoError, "", false, TModes::Both, {{"media/usb/backup/new1.txt", "1"}}},
      {"a network destination that is not mounted",
       [mirror](T& t, O&, R& r) {
         t.MountTable("40 22 0:50 / " + r + "/nas rw - cifs //server/share rw\n");
         mirror(t, r + "/src1", r + "/nas/backup").IsNetworkLogin = true;
         return "";
       },
       beNoLogin, "バックアップ先ネットワークにログインできません [53]\r\n[ROOT/nas/backup]"},
      {"a destination drive with another label",
       [labelled](T& t, O&, R& r) { labelled(t, r, "OTHER"); return ""; },
       beDiffVolumeLabel, "ボリュームラベルが異なります\r\n[OTHER]"},
      {"a destination drive without a label",
       [labelled](T& t, O&, R& r) { labelled(t, r, ""); return ""; },
       beDiffVolumeLabel, "ボリュームラベルが異なります"},
      {"a destination drive with the expected label",
       [labelled](T& t, O&, R& r) { labelled(t, r, "BACKUP"); return ""; },
       beNoError, "", false, TModes::Both, {{"media/usb/backup/new1.txt", "1"}}},
      // A separate history folder that cannot be used.
      {"a separate history folder without a name",
       [mirror](T& t, O&, R& r) {
         TBackupInfo& info = mirror(t, r + "/src1", r + "/dst");
         info.IsOverrideHistory = true;
         info.IsOverrideHistoryFolder = true;
         return "";
       },
       beOverrideHistoryFolder, "世代管理フォルダが正しくありません"},
      {"a separate history folder below a file",
       [mirror](T& t, O&, R& r) {
         TBackupInfo& info = mirror(t, r + "/src1", r + "/dst");
         info.IsOverrideHistory = true;
         info.IsOverrideHistoryFolder = true;
         info.InputOverrideHistoryFolder = r + "/dst/old.txt/history";
         return "";
       },
       beOverrideHistoryFolder, "世代管理フォルダが正しくありません\r\n[ROOT/dst/old.txt/history]"},
      // Relative folders would count from the folder the run happens to be started in
      // (the root here, so anything they wrote would show).
      {"a relative source",
       [mirror](T& t, O&, R& r) {
         test::MakeTree(r, {{"usb/rel/file.txt", "f"}});
         mirror(t, "usb/rel", r + "/dst");
         return "";
       },
       beNotSourceFolder, "バックアップ元フォルダは「/」から始まる絶対パスで指定してください\r\n[usb/rel]"},
      {"a relative destination",
       [mirror](T& t, O&, R& r) { mirror(t, r + "/src1", "usb/rel"); return ""; },
       beNoDestDrive, "バックアップ先フォルダは「/」から始まる絶対パスで指定してください\r\n[usb/rel]"},
      {"a destination token standing for a relative folder",
       [mirror](T& t, O&, R& r) { mirror(t, r + "/src1", "<ENV_KIVREL>/x"); return ""; },
       beNoDestDrive, "バックアップ先フォルダは「/」から始まる絶対パスで指定してください\r\n[usb/rel/x]"},
      {"a relative separate history folder",
       [mirror](T& t, O&, R& r) {
         TBackupInfo& info = mirror(t, r + "/src1", r + "/dst");
         info.IsOverrideHistory = true;
         info.IsOverrideHistoryFolder = true;
         info.InputOverrideHistoryFolder = "hist";
         return "";
       },
       beOverrideHistoryFolder, "世代管理フォルダは「/」から始まる絶対パスで指定してください\r\n[hist]"},
  };
  const auto spelled = [this](std::string text) {
    for (size_t at = text.find("ROOT"); at != std::string::npos; at = text.find("ROOT", at + FRoot.size())) {
      text.replace(at, 4, FRoot);
    }
    return text;
  };
  FEnvironment["KIVREL"] = "usb/rel";
  const TWorkingFolder startedIn(FRoot);
  for (const TRefusalCase& c : cases) {
    for (const bool isMemorySaving : {false, true}) {
      if (c.Modes == (isMemorySaving ? TModes::NormalOnly : TModes::MemorySavingOnly)) continue;
      SCOPED_TRACE(std::string(c.Title) + (isMemorySaving ? " (memory-saving)" : ""));
      FEntries.Clear();
      WriteEarlierBackups();
      MountTable("");
      for (const char* made : {"other", "zip", "media/usb/backup", "labels", "dev", "to-dst", "FileList.his", "usb"}) {
        fs::remove_all(FRoot + "/" + made);
      }
      TRunOptions options;
      TUnlistableFolder fileSystem(c.Make(*this, options, FRoot));
      Add(FRoot + "/src2", FRoot + "/other");
      const test::TTree before = test::ReadTree(FRoot);

      const TRunResult result = Run(isMemorySaving, fileSystem, options);

      EXPECT_EQ(result.ErrorNo, c.ErrorNo);
      EXPECT_EQ(result.IsRun, !c.IsRunWide);
      EXPECT_EQ(result.IsSuccess(), c.ErrorNo == beNoError);
      EXPECT_EQ(result.Messages, c.Message.empty() ? std::vector<std::string>() : std::vector{spelled(c.Message)});
      test::TTree written = c.Written;
      if (!c.IsRunWide) written = written.With({{"other/new2.txt", "2"}});
      EXPECT_EQ(test::ReadTree(FRoot), before.With(written));
    }
  }
}

// An archive name is one file name in the destination folder. A settings file written by
// other means may hold a path: that entry is refused with its message, no file outside
// the destination is touched, and the other entries run.
TEST_F(ExecuteBackupTest, ArchiveNamesThatAreNoFileNameAreRefused) {
  struct TCase {
    std::string Name;
    bool IsAccepted = false;
  };
  const TCase cases[] = {
      {""}, {"/x"}, {"a/b"}, {".."}, {"../victim.txt"}, {"sub/../../x"},
      {"tab\tname.zip"}, {"line\nfeed.zip"},
      {"backup.zip", true}, {"日本語.zip", true},
  };
  const TWorkingFolder startedIn(FRoot);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FEntries.Clear();
    WriteEarlierBackups();
    fs::remove_all(FRoot + "/zip");
    fs::remove_all(FRoot + "/other");
    fs::create_directories(FRoot + "/zip/sub");
    WriteBytes(FRoot + "/victim.txt", "precious");
    TBackupInfo& zip = Add(FRoot + "/src1", FRoot + "/zip");
    zip.IsArchiver = true;
    zip.ArchiverFileName = c.Name;
    Add(FRoot + "/src2", FRoot + "/other");
    const test::TTree before = test::ReadTree(FRoot);

    const TRunResult result = Run(false);

    EXPECT_EQ(ReadBytes(FRoot + "/other/new2.txt"), "2");
    if (c.IsAccepted) {
      EXPECT_EQ(result.ErrorNo, beNoError);
      EXPECT_TRUE(fs::is_regular_file(FRoot + "/zip/" + c.Name));
      EXPECT_EQ(result.CopyCount, 2);
    } else {
      EXPECT_EQ(result.ErrorNo, beBackupFailed);
      EXPECT_EQ(result.Messages, std::vector<std::string>{std::string(kMsgArchiverNameInvalid) +
                                                          "\r\n[entry1]"});
      EXPECT_EQ(result.CopyCount, 1);
      EXPECT_EQ(test::ReadTree(FRoot), before.With({{"other/new2.txt", "2"}}));
    }
  }
}

// History markers cannot be read: the expiry, and with it the run, ends with an error.
class TUnreadableMarkers : public TFileSystemWrapper {
 public:
  TUnreadableMarkers() : TFileSystemWrapper(TFileSystem::Default()) {}
  std::string ReadWholeFile(const std::string& path) override {
    if (path.ends_with(kHistoryMarkerName)) throw TSystemError("マーカーを読めません", 1392);
    return TFileSystemWrapper::ReadWholeFile(path);
  }
};

struct TEndCase {
  const char* Title;
  bool IsMemorySaving;
  std::function<void(ExecuteBackupTest&, TRunOptions&, const std::string& root)> Make;
  TErrorNoBeforBackup ErrorNo;  // of the result and of the log record
  std::string Message;          // the start of the first message of the result
  bool IsLogWriteFailed = false;
  bool IsDatabaseSaveFailed = false;
  const char* LogFile = "Log.txt";  // below the temporary folder
};

// A run whose record or database cannot say what happened, or that the engine ended, does
// not report success; an error that ended the run is in its log record with the message.
TEST_F(ExecuteBackupTest, RunsThatEndOnAnErrorOrCannotRecordItAreNoSuccess) {
  using T = ExecuteBackupTest;
  const auto historyEntry = [](T& t, TRunOptions&, const std::string& r) {
    TBackupInfo& info = t.Add(r + "/src1", r + "/dst");
    info.IsOverrideHistory = true;
    info.OverrideHistoryPeriod = 7;
    fs::create_directories(r + "/dst/sub/世代 2000-01-01");
    WriteBytes(r + "/dst/sub/世代 2000-01-01/" + std::string(kHistoryMarkerName), "marker");
  };
  const std::string broken = "マーカーを読めません";
  const TEndCase cases[] = {
      {"an unreadable history marker", false, historyEntry, beBackupFailed, broken},
      {"an unreadable history marker, memory-saving", true, historyEntry, beBackupFailed, broken},
      {"a log that cannot be written", false,
       [](T& t, TRunOptions&, const std::string& r) { t.Add(r + "/src1", r + "/dst"); },
       beNoError, "ログファイルが壊れている可能性があります", true, false, "dst/old.txt/Log.txt"},
      {"a log that cannot be written, memory-saving", true,
       [](T& t, TRunOptions&, const std::string& r) { t.Add(r + "/src1", r + "/dst"); },
       beNoError, "ログファイルが壊れている可能性があります", true, false, "dst/old.txt/Log.txt"},
      {"a database that cannot be saved", false,
       [](T& t, TRunOptions& options, const std::string& r) {
         t.Add(r + "/src1", r + "/dst").IsHighSpeedFileCheck = true;
         options.FileListDBFileName = r + "/dst/old.txt/FileList.his";
       },
       beNoError, "", false, true},
  };
  for (const TEndCase& c : cases) {
    SCOPED_TRACE(c.Title);
    FEntries.Clear();
    WriteEarlierBackups();
    const std::string logFile = FRoot + "/" + c.LogFile;
    std::error_code ignored;
    fs::remove(logFile, ignored);
    FEnviron.IsLogWrite = true;
    FEnviron.LogFileName = logFile;
    TRunOptions options;
    c.Make(*this, options, FRoot);
    TUnreadableMarkers fileSystem;
    const TRunResult result = Run(c.IsMemorySaving, fileSystem, options);
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ(result.ErrorNo, c.ErrorNo);
    EXPECT_EQ(result.LogWriteFailed, c.IsLogWriteFailed);
    EXPECT_EQ(result.DatabaseSaveFailed, c.IsDatabaseSaveFailed);
    ASSERT_FALSE(result.Messages.empty());
    EXPECT_EQ(result.Messages[0].rfind(c.Message, 0), 0u) << result.Messages[0];
    if (c.IsLogWriteFailed) continue;
    TMemorySavingLog log;
    log.SetLogFileName(logFile);
    log.Read(0, "");
    EXPECT_EQ(log.ErrorNo(), c.ErrorNo);
    EXPECT_EQ(log.ErrorMessage().rfind(c.ErrorNo == beNoError ? "" : c.Message, 0), 0u)
        << log.ErrorMessage();
    if (c.ErrorNo == beNoError) {
      EXPECT_EQ(log.ErrorMessage(), "");
    }
  }
}

}  // namespace
}  // namespace kiv
