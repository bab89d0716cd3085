// History folders: where replaced and mirrored-away files go, the marker file, moves across
// file systems, failed moves, and history of encrypted entries, both through the history
// object alone and through whole runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TestSupport.h"
#include "crypto/SuiteCipher.h"
#include "engine/EngineTestSupport.h"
#include "engine/history/OverrideHistoryFolders.h"
#include "engine/run/Backup.h"
#include "engine/run/BackupPlan.h"
#include "platform/ErrorCode.h"
#include "platform/TextCodec.h"
#include "platform/Volumes.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using TNames = std::vector<std::string>;
using test::At;
using test::MakeTree;

const std::string kMarker(kHistoryMarkerName);

// Files below Root (relative, sorted), folders left out.
TNames FilesBelow(const std::string& root) {
  TNames names;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (item.is_regular_file()) names.push_back(fs::relative(item.path(), root).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Makes one chosen rename fail (or cross file systems) to reach the error paths.
class TRenameFailing : public TFileSystemWrapper {
 public:
  TRenameFailing(std::string nameEnd, int code)
      : TFileSystemWrapper(TFileSystem::Default()), FNameEnd(std::move(nameEnd)), FCode(code) {}
  int Rename(const std::string& from, const std::string& to) override {
    if (to.ends_with(FNameEnd) && from.find("KivBackupHistory") == std::string::npos) {
      ++Failed;
      return FCode;
    }
    return Target().Rename(from, to);
  }
  int Failed = 0;

 private:
  std::string FNameEnd;
  int FCode;
};

class OverrideHistoryTest : public test::TSourceDestTest {
 protected:
  void SetUp() override {
    FInfo.SourceFolder = FSource;
    FInfo.DestFolder = FDest;
    FInfo.IsOverrideHistory = true;
  }

  TBackupFileInfo Record(const std::string& relative) {
    TBackupFileInfo record;
    const fs::path path(relative);
    record.SetFileName(FDest + "/", path.parent_path().string(), path.filename().string());
    record.BackupInfo = &FInfo;
    return record;
  }

  // One silent run of FInfo with a real history; old destination files get an old time
  // so that the run replaces them.
  TBackup& Run(TFileSystem& fs = TFileSystem::Default(), bool mirrorHistory = false) {
    for (const auto& item : fs::recursive_directory_iterator(FDest)) {
      if (item.is_regular_file()) test::SetMTime(item.path().string(), 1600000000);
    }
    FHistory = std::make_unique<TOverrideHistoryFolders>(fs);
    FBackup = std::make_unique<TBackup>(fs);
    FBackup->SetIsSilent(true);
    FBackup->SetOverrideHistory(FHistory.get());
    FBackup->SetIsMirroringOverrideHistory(mirrorHistory);
    FBackup->AddBackupInfo(FInfo);
    FBackup->Prepare();
    FBackup->Backup();
    return *FBackup;
  }

  std::string Dated(TDateTime time) const { return FormatDateTime("'世代' yyyy-mm-dd", time); }

  TBackupInfo FInfo;
  std::unique_ptr<TOverrideHistoryFolders> FHistory;
  std::unique_ptr<TBackup> FBackup;
};

const TDateTime kRunTime = EncodeDateTime(2022, 1, 31, 9, 5, 7);

TEST(HistoryMarkerTest, IsUtf16WithDateAndOwnFolder) {
  EXPECT_EQ(HistoryMarkerBytes(kRunTime, "/d/bk/世代 2022-01-31/"),
            std::string("\xFF\xFE", 2) +
                Utf8ToUtf16LE("2022/01/31 09:05:07\r\n/d/bk/世代 2022-01-31\r\n"));
  // Midnight keeps its time: every marker has the one fixed form.
  EXPECT_EQ(DecodeText(HistoryMarkerBytes(EncodeDateTime(2022, 1, 31), "/x")).Text,
            "2022/01/31 00:00:00\r\n/x\r\n");
  EXPECT_EQ(HistoryFolderName("'世代' yyyy-mm-dd", kRunTime), "世代 2022-01-31");
  EXPECT_EQ(HistoryFolderName("yyyy\\mm\\dd", kRunTime), "2022/01/31");
}

// In place and in a separate folder: the exact place of the old file and the markers. A
// separate folder holds the destination's tree below its drive (the mount point holding
// it): below "/" the whole path, below a disk's mount point only the part on the disk.
TEST_F(OverrideHistoryTest, LayoutAndMarkers) {
  struct TCase {
    bool IsSeparate;
    std::string Format;
    bool IsOwnMount = false;  // the temporary folder is a disk's mount point
  };
  const std::string real = fs::canonical(FTemp.Path()).string();
  for (const TCase& c : {TCase{false, "'世代' yyyy-mm-dd"}, TCase{true, "'世代' yyyy-mm-dd"},
                         TCase{true, "'世代' yyyy-mm-dd", true}, TCase{false, "yyyy\\mm-dd"}}) {
    SCOPED_TRACE(std::to_string(c.IsSeparate) + " " + c.Format + (c.IsOwnMount ? " mounted" : ""));
    test::WriteBytes(FTemp / "mountinfo",
                     "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n" +
                         (c.IsOwnMount ? "40 22 8:17 / " + real + " rw - vfat /dev/sdb1 rw\n" : ""));
    TLinuxVolumes volumes(FTemp / "mountinfo", FTemp / "no-labels", {});
    fs::remove_all(FDest);
    fs::remove_all(FTemp / "hist");
    const std::string hist = FTemp / "hist";
    FInfo.IsOverrideHistoryFolder = c.IsSeparate;
    FInfo.OverrideHistoryFolder = hist;
    FInfo.OverrideHistoryFormat = c.Format;
    MakeTree(FDest, {{"docs/a.txt", "old a"}});
    const std::string dest = FDest + "/docs/a.txt";
    TOverrideHistoryFolders history(TFileSystem::Default(), volumes);
    history.SetHistoryTime(kRunTime);

    ASSERT_EQ(history.MoveToHistory(Record("docs/a.txt"), dest), 0);

    const std::string name = HistoryFolderName(c.Format, kRunTime);
    EXPECT_FALSE(fs::exists(dest));
    if (c.IsSeparate) {
      const std::string dated = hist + "/" + name;
      const std::string below = dated + (c.IsOwnMount ? "/dst/docs" : real + "/dst/docs");
      EXPECT_EQ(history.HistoryCopyPath(FInfo, dest), below + "/a.txt");
      EXPECT_EQ(test::ReadBytes(below + "/a.txt"), "old a");
      EXPECT_EQ(test::ReadBytes(dated + "/" + kMarker), HistoryMarkerBytes(kRunTime, dated));
      EXPECT_EQ(test::ReadBytes(below + "/" + kMarker), HistoryMarkerBytes(kRunTime, below));
      // Folders made on the way are no history folders.
      EXPECT_EQ(FilesBelow(hist).size(), 3u);
    } else {
      const std::string folder = FDest + "/docs/" + name;
      EXPECT_EQ(test::ReadBytes(folder + "/a.txt"), "old a");
      EXPECT_EQ(test::ReadBytes(folder + "/" + kMarker), HistoryMarkerBytes(kRunTime, folder));
      EXPECT_EQ(FilesBelow(FDest), (TNames{"docs/" + name + "/" + kMarker, "docs/" + name + "/a.txt"}));
    }
    // Nothing to move is no error and creates nothing.
    EXPECT_EQ(history.MoveToHistory(Record("docs/none.txt"), FDest + "/docs/none.txt"), 0);
  }
}

// Two replacements of one file on one day: the history keeps the later old version, and
// the marker is written once.
TEST_F(OverrideHistoryTest, SecondMoveOfTheDayReplacesTheCopy) {
  TOverrideHistoryFolders history;
  history.SetHistoryTime(kRunTime);
  MakeTree(FDest, {{"a.txt", "first"}});
  const std::string dest = FDest + "/a.txt";
  ASSERT_EQ(history.MoveToHistory(Record("a.txt"), dest), 0);
  const std::string folder = FDest + "/世代 2022-01-31";
  history.SetHistoryTime(kRunTime + 0.25);
  MakeTree(FDest, {{"a.txt", "second"}});
  ASSERT_EQ(history.MoveToHistory(Record("a.txt"), dest), 0);
  EXPECT_EQ(test::ReadBytes(folder + "/a.txt"), "second");
  EXPECT_EQ(test::ReadBytes(folder + "/" + kMarker), HistoryMarkerBytes(kRunTime, folder));

  // And a failed copy puts the old version back.
  MakeTree(FDest, {{"a.txt", "third"}});
  ASSERT_EQ(history.MoveToHistory(Record("a.txt"), dest), 0);
  history.RestoreFromHistory(Record("a.txt"), dest);
  EXPECT_EQ(test::ReadBytes(dest), "third");
  EXPECT_FALSE(fs::exists(folder + "/a.txt"));
}

// Across file systems the file is copied, and only then the original goes; an older copy
// of the same day is replaced, and no temporary stays behind.
TEST_F(OverrideHistoryTest, MoveAcrossFileSystemsCopies) {
  TRenameFailing crossing("/a.txt", kErrorNotSameDevice);
  TOverrideHistoryFolders history(crossing);
  history.SetHistoryTime(kRunTime);
  const std::string folder = FDest + "/世代 2022-01-31";
  MakeTree(folder, {{"a.txt", "older"}});
  MakeTree(FDest, {{"a.txt", "old a", At(1600000000, 5)}});
  const std::string dest = FDest + "/a.txt";

  ASSERT_EQ(history.MoveToHistory(Record("a.txt"), dest), 0);
  EXPECT_GE(crossing.Failed, 1);
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_EQ(test::ReadBytes(folder + "/a.txt"), "old a");
  TFileStat stat;
  ASSERT_EQ(TFileSystem::Default().Stat(folder + "/a.txt", stat), 0);
  EXPECT_EQ(stat.MTimeSeconds, 1600000000);
  EXPECT_EQ(stat.MTimeNanoseconds, 5);
  // The run's folder was there without its marker (as a killed run leaves it): it gets one.
  EXPECT_EQ(FilesBelow(FDest), (TNames{"世代 2022-01-31/" + kMarker, "世代 2022-01-31/a.txt"}));
}

// A run replaces and mirrors away files: all old versions land in the run's history
// folder; a second run leaves the first run's history alone although the source lacks it.
TEST_F(OverrideHistoryTest, RunKeepsReplacedAndDeletedFilesAndSparesHistory) {
  FInfo.BackupCondition.IsMirroring = true;
  MakeTree(FSource, {{"a.txt", "new a"}, {"sub/b.txt", "new b"}});
  MakeTree(FDest, {{"a.txt", "old a"}, {"sub/b.txt", "old b"}, {"sub/gone.txt", "gone"}});

  TBackup& first = Run();
  const std::string dated = Dated(first.HistoryTime());
  EXPECT_EQ(first.ErrorFileCount(), 0);
  EXPECT_EQ(first.DeleteFileCount(), 1);
  EXPECT_EQ(FilesBelow(FDest),
            (TNames{"a.txt", "sub/b.txt", "sub/" + dated + "/" + kMarker,
                    "sub/" + dated + "/b.txt", "sub/" + dated + "/gone.txt",
                    dated + "/" + kMarker, dated + "/a.txt"}));
  EXPECT_EQ(test::ReadBytes(FDest + "/sub/" + dated + "/gone.txt"), "gone");
  EXPECT_EQ(test::ReadBytes(FDest + "/" + dated + "/a.txt"), "old a");
  EXPECT_EQ(test::ReadBytes(FDest + "/a.txt"), "new a");

  // Same day, changed file: the history holds the version the second run replaced.
  MakeTree(FSource, {{"a.txt", "newer a"}});
  TBackup& second = Run();
  EXPECT_EQ(second.ErrorFileCount(), 0);
  EXPECT_EQ(test::ReadBytes(FDest + "/" + dated + "/a.txt"), "new a");
  EXPECT_EQ(test::ReadBytes(FDest + "/sub/" + dated + "/gone.txt"), "gone");
  EXPECT_EQ(test::ReadBytes(FDest + "/a.txt"), "newer a");
}

// A mirroring entry without history removes old history folders only when the run is
// told to ("MIRRORINGGENERATION").
TEST_F(OverrideHistoryTest, MirroringRemovesHistoryOnlyWhenAsked) {
  FInfo.IsOverrideHistory = false;
  FInfo.BackupCondition.IsMirroring = true;
  MakeTree(FSource, {{"a.txt", "a"}});
  const std::string folder = FDest + "/世代 2022-01-31";
  MakeTree(folder, {{kMarker, HistoryMarkerBytes(kRunTime, folder)}, {"a.txt", "old a"}});

  Run();
  EXPECT_EQ(test::ReadBytes(folder + "/a.txt"), "old a");
  Run(TFileSystem::Default(), true);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(FilesBelow(FDest), (TNames{"a.txt"}));
}

// When the old version cannot go into history it stays where it is, untouched: neither
// replaced by the copy nor removed by mirroring, and each file is an error of the run.
TEST_F(OverrideHistoryTest, FailedMoveKeepsTheDestinationAndRecordsAnError) {
  FInfo.BackupCondition.IsMirroring = true;
  MakeTree(FSource, {{"a.txt", "new a"}, {"ok.txt", "new ok"}});
  MakeTree(FDest, {{"a.txt", "old a"}, {"ok.txt", "old ok"}, {"gone.txt", "gone"}});
  // Moves of these two into history fail; every other rename works.
  class TRefusingHistory : public TFileSystemWrapper {
   public:
    TRefusingHistory() : TFileSystemWrapper(TFileSystem::Default()) {}
    int Rename(const std::string& from, const std::string& to) override {
      if ((to.ends_with("/a.txt") || to.ends_with("/gone.txt")) &&
          to.find("世代") != std::string::npos) {
        return kErrorAccessDenied;
      }
      return Target().Rename(from, to);
    }
  } refusing;

  TBackup& backup = Run(refusing);
  const std::string dated = Dated(backup.HistoryTime());
  EXPECT_EQ(test::ReadBytes(FDest + "/a.txt"), "old a");
  EXPECT_EQ(test::ReadBytes(FDest + "/gone.txt"), "gone");
  EXPECT_EQ(test::ReadBytes(FDest + "/ok.txt"), "new ok");
  EXPECT_EQ(test::ReadBytes(FDest + "/" + dated + "/ok.txt"), "old ok");
  TNames errors;
  for (const auto& record : backup.ErrorFileList()) {
    EXPECT_EQ(record->Attr, kErrorAccessDenied);
    errors.push_back(record->Name());
  }
  std::sort(errors.begin(), errors.end());
  EXPECT_EQ(errors, (TNames{"a.txt", "gone.txt"}));
  EXPECT_EQ(backup.DeleteFileCount(), 0);
  EXPECT_EQ(backup.CopyFileCount(), 1);
}

// An encrypted entry's destination holds cipher text; its history copy is that same cipher
// text, so it decrypts to the old version. A plain history file (extracted from a working
// archive) is transformed into the entry's form through a temporary that does not stay.
TEST_F(OverrideHistoryTest, EncryptedEntryHistory) {
  FInfo.IsCipher = true;
  FInfo.CipherKey = "key";
  MakeTree(FSource, {{"a.txt", "version one"}});
  Run();
  const std::string firstCipher = test::ReadBytes(FDest + "/a.txt");
  ASSERT_NE(firstCipher, "version one");
  MakeTree(FSource, {{"a.txt", "version two!"}});
  TBackup& second = Run();
  const std::string copy = FDest + "/" + Dated(second.HistoryTime()) + "/a.txt";
  EXPECT_EQ(test::ReadBytes(copy), firstCipher);
  CipherDecodeFile(copy, FTemp / "plain.txt", "key");
  EXPECT_EQ(test::ReadBytes(FTemp / "plain.txt"), "version one");

  MakeTree(FTemp / "x", {{"b.txt", "extracted b"}});
  const std::string plain = FTemp / "x/b.txt";
  TOverrideHistoryFolders history;
  ASSERT_EQ(history.TransformHistoryFile(FInfo, "key", plain), 0);
  test::WriteBytes(FTemp / "b-plain", "extracted b");
  CipherEncodeFile(FTemp / "b-plain", FTemp / "b-expected", "key");
  EXPECT_EQ(test::ReadBytes(plain), test::ReadBytes(FTemp / "b-expected"));
  EXPECT_EQ(FilesBelow(FTemp / "x"), (TNames{"b.txt"}));
  FInfo.CipherKind = ctCipherDecode;
  ASSERT_EQ(history.TransformHistoryFile(FInfo, "key", plain), 0);
  EXPECT_EQ(test::ReadBytes(plain), "extracted b");
}

}  // namespace
}  // namespace kiv
