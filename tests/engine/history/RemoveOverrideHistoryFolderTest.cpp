// Expiry of history folders: by the marker's date and the retention period, only for
// folders whose marker names them, never the folder searched itself.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "engine/history/OverrideHistoryFolders.h"
#include "engine/history/RemoveOverrideHistoryFolder.h"
#include "engine/run/BackupPlan.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"
#include "platform/TextCodec.h"
#include "platform/Volumes.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

const std::string kMarker(kHistoryMarkerName);
const TDateTime kMarkerTime = EncodeDateTime(2022, 1, 1, 23, 59, 0);

class RemoveOverrideHistoryFolderTest : public ::testing::Test {
 protected:
  // A history folder Folder with a marker dated Time naming NamedFolder (default: itself).
  std::string MakeHistory(const std::string& folder, TDateTime time = kMarkerTime,
                          std::string named = "") {
    test::MakeTree(folder, {{kMarker, HistoryMarkerBytes(time, named.empty() ? folder : named)},
                            {"old.txt", "old"}});
    return folder;
  }

  void Remove(const std::string& folder, bool isSeparate, int period, TDateTime now,
              TFileSystem& fs = TFileSystem::Default(), TVolumes& volumes = TVolumes::Default()) {
    TRemoveOverrideHistoryFolder expiry(fs, volumes);
    expiry.SetFolder(folder);
    expiry.SetIsDistinctionFolder(isSeparate);
    expiry.SetPeriod(period);
    expiry.SetClock([now] { return now; });
    expiry.Remove();
  }

  test::TTempDir FTemp;
  std::string FRoot = FTemp / "dst";
};

// Period 7 and a marker of 2022-01-01 23:59: kept through the 8th, gone on the 9th;
// period 0 keeps it for ever. In place (any depth) and in a separate folder alike.
TEST_F(RemoveOverrideHistoryFolderTest, ExpiresByMarkerDateAndPeriod) {
  struct TCase {
    int Period;
    TDateTime Now;
    bool IsGone;       // the folder of 2022-01-01 23:59
    bool IsYoungGone;  // the folder of 2022-01-05 00:00
  };
  for (bool isSeparate : {false, true}) {
    for (const TCase& c : {TCase{7, EncodeDateTime(2022, 1, 8, 23, 59, 59), false, false},
                           TCase{7, EncodeDateTime(2022, 1, 9), true, false},
                           TCase{0, EncodeDateTime(2022, 1, 9), false, false},
                           TCase{0, EncodeDateTime(2030, 1, 1), false, false},
                           TCase{1, EncodeDateTime(2022, 1, 7, 12, 0, 0), true, true}}) {
      SCOPED_TRACE(std::to_string(isSeparate) + " period " + std::to_string(c.Period) + " " +
                   DateTimeToStr(c.Now));
      fs::remove_all(FRoot);
      const std::string history =
          MakeHistory(FRoot + (isSeparate ? "/世代 2022-01-01" : "/a/b/世代 2022-01-01"));
      const std::string young = MakeHistory(FRoot + "/世代 2022-01-05",
                                            EncodeDateTime(2022, 1, 5, 0, 0, 0));
      test::WriteBytes(FRoot + "/user.txt", "u");

      Remove(FRoot, isSeparate, c.Period, c.Now);

      EXPECT_EQ(fs::exists(history), !c.IsGone);
      EXPECT_EQ(fs::exists(young), !c.IsYoungGone);
      EXPECT_TRUE(fs::exists(FRoot + "/user.txt"));
      if (!isSeparate) {
        EXPECT_TRUE(fs::exists(FRoot + "/a/b"));
      }
    }
  }
}

// Only a folder whose marker names that very folder is history: a copied marker (naming
// another place), a folder without a marker, and the folder searched itself all stay.
TEST_F(RemoveOverrideHistoryFolderTest, DeletesOnlyFoldersTheirMarkerNames) {
  const TDateTime now = EncodeDateTime(2023, 1, 1);
  for (bool isSeparate : {false, true}) {
    SCOPED_TRACE(isSeparate);
    fs::remove_all(FRoot);
    const std::string copied = MakeHistory(FRoot + "/copied", kMarkerTime, "/elsewhere/copied");
    const std::string real = MakeHistory(FRoot + "/real");
    fs::create_directories(FRoot + "/foreign");
    test::WriteBytes(FRoot + "/foreign/f.txt", "f");
    test::WriteBytes(FRoot + "/" + kMarker, HistoryMarkerBytes(kMarkerTime, FRoot));
    const std::string trailing = MakeHistory(FRoot + "/trailing", kMarkerTime, FRoot + "/trailing/");

    Remove(FRoot, isSeparate, 7, now);

    EXPECT_TRUE(fs::exists(copied + "/old.txt"));
    EXPECT_FALSE(fs::exists(real));
    EXPECT_FALSE(fs::exists(trailing));
    EXPECT_TRUE(fs::exists(FRoot + "/foreign/f.txt"));
    EXPECT_TRUE(fs::exists(FRoot + "/" + kMarker));
  }
}

// A run gives a destination folder its source folder's new spelling when that changed in
// letter case only, and the history folders inside go along: their markers, naming the old
// spelling, still count once that place is gone. Where the old spelling is a folder of its
// own, this one is a copy and stays.
TEST_F(RemoveOverrideHistoryFolderTest, MarkersOfAFolderRenamedInCaseOnlyStillCount) {
  const TDateTime now = EncodeDateTime(2023, 1, 1);
  const std::string moved = MakeHistory(FRoot + "/photos/H", kMarkerTime, FRoot + "/Photos/H");
  const std::string copy = MakeHistory(FRoot + "/docs/H", kMarkerTime, FRoot + "/Docs/H");
  MakeHistory(FRoot + "/Docs/H", EncodeDateTime(2022, 12, 31, 0, 0, 0));  // not expired
  const std::string other = MakeHistory(FRoot + "/misc/H", kMarkerTime, FRoot + "/Mist/H");

  Remove(FRoot, false, 7, now);

  EXPECT_FALSE(fs::exists(moved));
  EXPECT_TRUE(fs::exists(copy + "/old.txt"));
  EXPECT_TRUE(fs::exists(FRoot + "/Docs/H/old.txt"));
  EXPECT_TRUE(fs::exists(other + "/old.txt"));
}

// A backup disk mounted at another place (or whose mount folder was renamed) keeps its
// history expiring: a marker naming a folder whose path below the mount point is this
// folder's counts, unless the place it names still holds that folder (then this one is a
// copy). Other paths, partial names and relative ones do not.
TEST_F(RemoveOverrideHistoryFolderTest, MarkersOfADiskMountedElsewhereStillCount) {
  const std::string disk = fs::weakly_canonical(FTemp.Path()).string() + "/now";
  fs::create_directories(disk);
  test::WriteBytes(FTemp / "mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                        "40 22 8:17 / " + disk + " rw - vfat /dev/sdb1 rw\n");
  TLinuxVolumes moved(FTemp / "mountinfo", FTemp / "no-labels", {});
  struct TCase {
    const char* Named;  // line 2 of the marker in FOLDER = <disk>/hist/<name>
    bool IsGone;
  };
  const std::vector<TCase> cases = {
      {"/media/u/OLD/hist/FOLDER", true},      // mounted elsewhere before
      {"/mnt/backup-disk/hist/FOLDER/", true},  // a renamed mount folder, trailing "/"
      {"/media/u/OLD/other/FOLDER", false},     // another folder of that disk
      {"/media/u/OLDhist/FOLDER", false},       // only the end of a name
      {"hist/FOLDER", false},                   // not a full path
      {"/media/u/OLD/hist", false},            // its parent
      {"ORIGINAL/hist/FOLDER", false},          // a copy: the original is still there
  };
  for (const bool isSeparate : {false, true}) {
    for (const bool isMounted : {true, false}) {
      SCOPED_TRACE(std::string(isSeparate ? "separate" : "in place") +
                   (isMounted ? "" : ", the disk's own mount unknown"));
      fs::remove_all(disk + "/hist");
      std::vector<std::string> folders;
      for (size_t i = 0; i < cases.size(); ++i) {
        const std::string name = "世代 " + std::to_string(i);
        std::string named = cases[i].Named;
        if (const size_t at = named.find("FOLDER"); at != std::string::npos) {
          named.replace(at, 6, name);
        }
        if (named.starts_with("ORIGINAL")) {
          named.replace(0, 8, FTemp / "original");
          fs::create_directories(named);
        }
        folders.push_back(MakeHistory(disk + "/hist/" + name, kMarkerTime, named));
      }
      if (isMounted) {
        Remove(disk + "/hist", isSeparate, 7, EncodeDateTime(2023, 1, 1), TFileSystem::Default(),
               moved);
      } else {
        Remove(disk + "/hist", isSeparate, 7, EncodeDateTime(2023, 1, 1));
      }
      for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(fs::exists(folders[i]), !(cases[i].IsGone && isMounted)) << cases[i].Named;
      }
    }
  }
}

// A first line that is no date: the marker's (in place) or the folder's (separate)
// last-write time decides instead.
TEST_F(RemoveOverrideHistoryFolderTest, UndatedMarkerFallsBackToLastWriteTime) {
  const TDateTime now = DateTimeFromTimeT(1700000000) + 30;
  for (bool isSeparate : {false, true}) {
    SCOPED_TRACE(isSeparate);
    fs::remove_all(FRoot);
    for (const std::string name : {"old", "new"}) {
      const std::string folder = FRoot + "/" + name;
      fs::create_directories(folder);
      test::WriteBytes(folder + "/" + kMarker, EncodeUtf16LELines({"いつか", folder}));
      const time_t when = name == "old" ? 1700000000 : 1700000000 + 29 * 86400;
      ASSERT_TRUE(test::SetMTime(folder + "/" + kMarker, when));
      ASSERT_TRUE(test::SetMTime(folder, when));
    }
    Remove(FRoot, isSeparate, 7, now);
    EXPECT_FALSE(fs::exists(FRoot + "/old"));
    EXPECT_TRUE(fs::exists(FRoot + "/new"));
  }
}

// An in-place marker that is there but cannot be read ends the expiry with its error, so
// the run does not start; nothing is deleted by guesswork.
TEST_F(RemoveOverrideHistoryFolderTest, UnreadableInPlaceMarkerThrows) {
  class TUnreadable : public TFileSystemWrapper {
   public:
    TUnreadable() : TFileSystemWrapper(TFileSystem::Default()) {}
    std::string ReadWholeFile(const std::string& path) override {
      if (path.find("/locked/") != std::string::npos) {
        throw TSystemError("read", kErrorAccessDenied);
      }
      return Target().ReadWholeFile(path);
    }
  } unreadable;
  const std::string locked = MakeHistory(FRoot + "/locked");
  try {
    Remove(FRoot, false, 7, EncodeDateTime(2023, 1, 1), unreadable);
    FAIL() << "no error";
  } catch (const TSystemError& error) {
    EXPECT_EQ(error.Code(), kErrorAccessDenied);
  }
  EXPECT_TRUE(fs::exists(locked + "/old.txt"));
  // A separate history folder just skips it.
  Remove(FRoot, true, 7, EncodeDateTime(2023, 1, 1), unreadable);
  EXPECT_TRUE(fs::exists(locked + "/old.txt"));
}

}  // namespace
}  // namespace kiv
