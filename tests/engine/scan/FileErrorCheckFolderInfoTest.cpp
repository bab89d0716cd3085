/*
 * Tests TFileErrorCheckFolderInfo, a scan that walks a folder tree and reports two kinds of
 * finding: files whose last-write time falls outside an allowed window, and folders the walker
 * fails on with certain codes. Each finding goes to Records with a reason, path, message, code and
 * time. Files with a broken time are also listed in ErrorFileList, and ErrorDrive holds the damage
 * message met last. Walker wrappers inject open and read failures into the real directory walker,
 * and SetClock fixes "now" so the time bounds do not depend on the real date. GetInfo drops the
 * previous findings, and a stop request ends the walk without raising.
 */
#include "engine/scan/FileErrorCheckFolderInfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::MakeTree;
using test::TTempDir;

// A last-write time given as local time, as the check reads it.
test::TMeta AtLocal(TDateTime time) { return test::At(DateTimeToTimeT(time)); }

// The check runs on 2031-06-15 at 10:00 local time unless a test says otherwise.
TDateTime FixedNow() { return EncodeDateTime(2031, 6, 15, 10, 0, 0); }

// A walker that fails opening the sub-folders named in FailOpen, or reading the folder
// whose name is FailReadIn after its first entry.
class TDamagingWalker : public TDirectoryWalkerWrapper {
 public:
  // Wraps the default walker, so every call that is not overridden reaches the real file system.
  TDamagingWalker() : TDirectoryWalkerWrapper(TDirectoryWalker::Default()) {}

  // A matching name returns its code without opening anything, so the folder's contents are never
  // read.
  std::vector<std::pair<std::string, int>> FailOpen;  // name, code
  // Runs before every read, including the read that reports the end of a listing.
  std::function<void()> OnEntry;

  int OpenSubFolder(TDirectoryHandle& parent, std::string_view name,
                    std::unique_ptr<TDirectoryHandle>& folder) override {
    for (const auto& [failName, code] : FailOpen) {
      if (name == failName) return code;
    }
    return Target().OpenSubFolder(parent, name, folder);
  }
  int ReadEntry(TDirectoryHandle& folder, TWalkEntry& entry) override {
    if (OnEntry) OnEntry();
    return Target().ReadEntry(folder, entry);
  }
};

// Fails every read of one folder (identified by its inode) after its first entry.
class TReadFailingWalker : public TDirectoryWalkerWrapper {
 public:
  // The folder is matched by inode because ReadEntry receives only the handle, not a path.
  TReadFailingWalker(uint64_t inode, int code)
      : TDirectoryWalkerWrapper(TDirectoryWalker::Default()), FInode(inode), FCode(code) {}
  int ReadEntry(TDirectoryHandle& folder, TWalkEntry& entry) override {
    // Once one entry of the folder has come back, every later read of that folder fails with
    // FCode. The failure therefore lands in the middle of the listing rather than at open.
    if (folder.Inode == FInode && FRead) return FCode;
    const int code = Target().ReadEntry(folder, entry);
    // Only a successful read arms the failure, so an empty folder would never fail.
    if (folder.Inode == FInode && code == 0) FRead = true;
    return code;
  }

 private:
  uint64_t FInode;
  int FCode;
  bool FRead = false;
};

class FileErrorCheckFolderInfoTest : public ::testing::Test {
 protected:
  // Every test starts on the temporary root, silent so no caption or text is shown, with the fixed
  // clock.
  void SetUp() override {
    FCheck.Name = Root();
    FCheck.IsSilent = true;
    FCheck.SetClock(&FixedNow);
  }

  std::string Root() const { return FDir.Path().string(); }
  std::string Path(const std::string& relative) const { return FDir / relative; }
  // ErrorFileList follows the walk order, which the file system decides, so comparisons over
  // several files sort first.
  std::vector<std::string> SortedErrorFiles() const {
    std::vector<std::string> files = FCheck.ErrorFileList();
    std::sort(files.begin(), files.end());
    return files;
  }

  TTempDir FDir;
  TFileErrorCheckFolderInfo FCheck;
};

struct TTimeCase {
  const char* Label;
  TDateTime Time;
  bool IsBroken;
};

class FileErrorCheckTimeTest : public FileErrorCheckFolderInfoTest,
                               public ::testing::WithParamInterface<TTimeCase> {};

// At the lower edge, 09:00 on the first day of the lowest accepted year is fine and one second
// earlier is broken. At the upper edge, the midnight that starts the day after the clock's day is
// fine and two seconds later is broken.
TEST_P(FileErrorCheckTimeTest, FileTimeOutsideTheBoundsIsListedAsBroken) {
  const TTimeCase& timeCase = GetParam();
  MakeTree(Root(), {{"file.txt", "x", AtLocal(timeCase.Time)}});

  FCheck.GetInfo();

  if (timeCase.IsBroken) {
    EXPECT_EQ(FCheck.ErrorFileList(), std::vector<std::string>{Path("file.txt")});
    ASSERT_EQ(FCheck.Records().size(), 1u);
    const TIntegrityRecord& record = FCheck.Records()[0];
    EXPECT_EQ(record.Reason, TIntegrityReason::irBrokenTime);
    EXPECT_EQ(record.Path, Path("file.txt"));
    EXPECT_EQ(record.Message, "更新日時破損");
    EXPECT_EQ(record.Code, 0);
    // Time is compared as formatted text, so only the fields DateTimeToStr prints have to match.
    EXPECT_EQ(DateTimeToStr(record.Time), DateTimeToStr(timeCase.Time));
  } else {
    EXPECT_TRUE(FCheck.ErrorFileList().empty());
    EXPECT_TRUE(FCheck.Records().empty());
  }
  // A broken time is not damage, so ErrorDrive stays empty.
  EXPECT_EQ(FCheck.ErrorDrive(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, FileErrorCheckTimeTest,
    ::testing::Values(TTimeCase{"Year1979", EncodeDateTime(1979, 12, 31, 12), true},
                      TTimeCase{"Before0900On1980", EncodeDateTime(1980, 1, 1, 8, 59, 59), true},
                      TTimeCase{"At0900On1980", EncodeDateTime(1980, 1, 1, 9), false},
                      TTimeCase{"Today2359", EncodeDateTime(2031, 6, 15, 23, 59, 59), false},
                      TTimeCase{"TomorrowMidnight", EncodeDateTime(2031, 6, 16), false},
                      TTimeCase{"TomorrowMorning", EncodeDateTime(2031, 6, 16, 0, 0, 2), true},
                      TTimeCase{"TwoDaysAhead", EncodeDateTime(2031, 6, 17, 12), true},
                      TTimeCase{"Ordinary", EncodeDateTime(2020, 3, 1, 12), false}),
    [](const ::testing::TestParamInfo<TTimeCase>& info) { return std::string(info.param.Label); });

// With the real clock, now plus two days is past the upper bound, while now and now minus one day
// are inside it.
TEST_F(FileErrorCheckFolderInfoTest, RealClockFindsOldAndFutureFilesBelowSubFolders) {
  FCheck.SetClock(nullptr);
  const TDateTime now = Now();
  MakeTree(Root(), {{"old.txt", "x", AtLocal(EncodeDateTime(1979, 6, 1, 12))},
                    {"a/b/future.txt", "x", AtLocal(now + 2)},
                    {"a/fine.txt", "x", AtLocal(now - 1)},
                    {"a/b/fine.txt", "x", AtLocal(now)}});

  FCheck.GetInfo();

  EXPECT_EQ(SortedErrorFiles(), (std::vector<std::string>{Path("a/b/future.txt"), Path("old.txt")}));
  EXPECT_EQ(FCheck.Records().size(), 2u);

  FCheck.IsSubFolder = false;  // only the top folder: the future file is not reached
  FCheck.GetInfo();
  // The second run lists only old.txt, which also shows the list is rebuilt rather than appended
  // to.
  EXPECT_EQ(FCheck.ErrorFileList(), std::vector<std::string>{Path("old.txt")});
}

TEST_F(FileErrorCheckFolderInfoTest, ThreeBrokenFilesGiveThreeRecordsAndARerunStartsAfresh) {
  MakeTree(Root(), {{"x/1.doc", "x", AtLocal(EncodeDateTime(1970, 1, 2))},
                    {"x/2.doc", "x", AtLocal(EncodeDateTime(1975, 5, 5))},
                    {"x/3.doc", "x", AtLocal(EncodeDateTime(2040, 1, 1))},
                    {"x/ok.doc", "x", AtLocal(EncodeDateTime(2000, 1, 1))}});

  FCheck.GetInfo();
  EXPECT_EQ(SortedErrorFiles(),
            (std::vector<std::string>{Path("x/1.doc"), Path("x/2.doc"), Path("x/3.doc")}));
  ASSERT_EQ(FCheck.Records().size(), 3u);
  // Records and ErrorFileList keep the same order, entry for entry.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(FCheck.Records()[i].Path, FCheck.ErrorFileList()[i]);

  // A second check of a clean folder must not carry the old findings.
  FCheck.Name = Path("y");
  // y is created beside x. Because Name now points at y, the broken files in x are outside the
  // scan.
  MakeTree(Root(), {{"y/ok.doc", "x", AtLocal(EncodeDateTime(2000, 1, 1))}});
  FCheck.GetInfo();
  EXPECT_TRUE(FCheck.ErrorFileList().empty());
  EXPECT_TRUE(FCheck.Records().empty());
}

TEST_F(FileErrorCheckFolderInfoTest, MissingRootReportsNothingAndEmptyNameThrows) {
  FCheck.Name = Path("not-yet");
  // A missing root is treated as an empty folder: no record and no damage text.
  FCheck.GetInfo();
  EXPECT_TRUE(FCheck.Records().empty());
  EXPECT_EQ(FCheck.ErrorDrive(), "");

  FCheck.Name.clear();
  // An empty Name still throws, as in the base driver.
  EXPECT_THROW(FCheck.GetInfo(), TKivError);
}

struct TDamageCase {
  int Code;
  const char* Text;
};

class FileErrorCheckDamageTest : public FileErrorCheckFolderInfoTest,
                                 public ::testing::WithParamInterface<TDamageCase> {};

TEST_P(FileErrorCheckDamageTest, DamagedFolderIsReportedAndTheWalkGoesOn) {
  const TDamageCase& damage = GetParam();
  MakeTree(Root(), {{"bad/inside-old.txt", "x", AtLocal(EncodeDateTime(1970, 1, 2))},
                    {"good/old.txt", "x", AtLocal(EncodeDateTime(1970, 1, 2))}});
  TDamagingWalker walker;
  // Only opening "bad" fails; "good" is read normally.
  walker.FailOpen = {{"bad", damage.Code}};
  FCheck.Walker = &walker;

  FCheck.GetInfo();  // reported, not raised

  EXPECT_EQ(FCheck.ErrorDrive(), damage.Text);
  // The old file inside bad is never seen because its folder never opened, while the one in good
  // is listed.
  EXPECT_EQ(FCheck.ErrorFileList(), std::vector<std::string>{Path("good/old.txt")});
  // Two records: the damaged folder and the broken time of good/old.txt.
  ASSERT_EQ(FCheck.Records().size(), 2u);
  const auto folder = std::find_if(FCheck.Records().begin(), FCheck.Records().end(),
                                   [](const TIntegrityRecord& record) {
                                     return record.Reason == TIntegrityReason::irDamagedFolder;
                                   });
  ASSERT_NE(folder, FCheck.Records().end());
  EXPECT_EQ(folder->Path, Path("bad"));
  EXPECT_EQ(folder->Code, damage.Code);
  EXPECT_EQ(folder->Message, damage.Text);
}

// Each of these codes counts as damage and has its own message, which is compared exactly.
INSTANTIATE_TEST_SUITE_P(
    Codes, FileErrorCheckDamageTest,
    ::testing::Values(
        TDamageCase{53, "ネットワーク パスが見つかりません"},
        TDamageCase{54, "ネットワークがビジーです"},
        TDamageCase{1005,
                    "このボリュームは認識可能なファイル システムではありません。必要なファイルシステム、"
                    "ドライバがすべて読み込まれているか、ボリュームが壊れていないか確認してください"},
        TDamageCase{1392, "ファイルまたはディレクトリが壊れているため、読み取ることができません"},
        TDamageCase{1393, "\tディスク構造が壊れているため、読み取ることができません"}));

TEST_F(FileErrorCheckFolderInfoTest, OrdinaryFolderFailuresAreNoDamage) {
  MakeTree(Root(), {{"denied/old.txt", "x", AtLocal(EncodeDateTime(1970, 1, 2))}, {"gone/"}});
  TDamagingWalker walker;
  // Opening failures with these two codes are passed over without a record and without a damage
  // text, so the old file inside denied is simply not reached.
  walker.FailOpen = {{"denied", kErrorAccessDenied}, {"gone", kErrorPathNotFound}};
  FCheck.Walker = &walker;

  FCheck.GetInfo();

  EXPECT_EQ(FCheck.ErrorDrive(), "");
  EXPECT_TRUE(FCheck.Records().empty());
}

TEST_F(FileErrorCheckFolderInfoTest, FailedReadInTheMiddleOfAFolderIsDamage) {
  MakeTree(Root(), {{"disk/a.txt", "x", AtLocal(EncodeDateTime(2000, 1, 1))},
                    {"disk/b.txt", "x", AtLocal(EncodeDateTime(2000, 1, 1))},
                    {"disk/c.txt", "x", AtLocal(EncodeDateTime(2000, 1, 1))}});
  struct stat st {};
  // The folder's inode is taken with stat so that the walker can recognise the handle of disk.
  ASSERT_EQ(::stat(Path("disk").c_str(), &st), 0);
  TReadFailingWalker walker(static_cast<uint64_t>(st.st_ino), 1393);
  FCheck.Walker = &walker;

  FCheck.GetInfo();

  EXPECT_EQ(FCheck.ErrorDrive(), "\tディスク構造が壊れているため、読み取ることができません");
  // The files have ordinary times, so the damage is the only record, and its path is the folder
  // rather than the entry being read.
  ASSERT_EQ(FCheck.Records().size(), 1u);
  EXPECT_EQ(FCheck.Records()[0].Path, Path("disk"));
  EXPECT_EQ(FCheck.Records()[0].Code, 1393);
}

TEST_F(FileErrorCheckFolderInfoTest, EveryDamagedFolderIsRecordedAndTheLastOneIsShown) {
  MakeTree(Root(), {{"a/"}, {"b/deeper/"}});
  TDamagingWalker walker;
  // "deeper" is matched by its own name, so this failure happens one level down, under b.
  walker.FailOpen = {{"a", 54}, {"deeper", 1005}};
  FCheck.Walker = &walker;

  FCheck.GetInfo();

  ASSERT_EQ(FCheck.Records().size(), 2u);
  // The paths are sorted because the order in which a and b are walked is not fixed.
  std::vector<std::string> paths{FCheck.Records()[0].Path, FCheck.Records()[1].Path};
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{Path("a"), Path("b/deeper")}));
  // The walk order decides which text is shown: always the one met last.
  EXPECT_EQ(FCheck.ErrorDrive(), FCheck.Records().back().Message);
}

TEST_F(FileErrorCheckFolderInfoTest, StopRequestEndsTheWalkQuietly) {
  for (int i = 0; i < 10; ++i) {
    MakeTree(Root(), {{"d" + std::to_string(i) + "/old.txt", "x", AtLocal(EncodeDateTime(1970, 1, 2))}});
  }
  TProgress progress;
  TDamagingWalker walker;
  int reads = 0;
  // The stop is requested during the fifth read; the walk must end without throwing.
  walker.OnEntry = [&] {
    if (++reads == 5) progress.RequestStop();
  };
  FCheck.Walker = &walker;
  FCheck.Progress = &progress;

  FCheck.GetInfo();

  EXPECT_TRUE(FCheck.Terminated());
  // Fewer than ten broken files are listed, which shows the walk ended early.
  EXPECT_LT(FCheck.ErrorFileList().size(), 10u);
}

}  // namespace
}  // namespace kiv
