/*
 * Tests TBackupSetModel, the model behind the backup entry dialog. It covers the checks Accept
 * runs on the title, source and destination, how Accept stores the folder texts, swapping,
 * browsing and dropping folders, the free-space text, and the free-space notice for the
 * destination's mount. The fixture builds a real temporary folder tree with a symlink, so the
 * overlap checks see real paths. Its TLinuxSystemInfo answers only the ROOT and REL environment
 * names. Each test builds its model from the shared context and a shared TRememberedFolders, calls
 * Load with an entry, then sets the texts and calls the method under test.
 */
#include "ui/model/BackupSetModel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "TestSupport.h"
#include "automation/ExecuteBackup.h"

namespace kiv {
namespace {

using test::TTempDir;

// Volumes with one fixed mount and free space, for the free-space notice.
class TFixedVolumes : public TVolumes {
 public:
  // Only one root mount is listed, and MountPointOf answers with Mount for every path, so every
  // destination resolves to that one mount folder.
  std::vector<TMountInfo> Mounts() override { return {{"/", "/dev/sda1", "ext4", ""}}; }
  std::string MountPointOf(const std::string&) override { return Mount; }
  std::string PathBelowMountPoint(const std::string&) override { return {}; }
  std::string LabelOf(const std::string&) override { return {}; }
  std::string FindMountByLabel(const std::string&) override { return {}; }
  std::string FileSystemNameOf(const std::string&) override { return "ext4"; }
  // Reports Free as both total and free space and records the path it was asked about, so a test
  // can check which folder the model queried; a negative Free makes the call report failure.
  bool DiskFreeSize(const std::string& path, int64_t& total, int64_t& free) override {
    AskedPath = path;
    total = free = Free;
    return Free >= 0;
  }
  // Clearing IsMounted lets a test make the mount folder look as if no drive sits behind it.
  bool IsOnMountedVolume(const std::string&) override { return IsMounted; }

  std::string Mount = "/media/u/USB";
  // 1536 bytes is the value that FreeSpaceText's table shows as "1.50 KB ".
  int64_t Free = 1536;
  bool IsMounted = true;
  std::string AskedPath;
};

// A root folder "r" with folders a, a/b, ab and a link to a, "<ENV_ROOT>" naming r and
// "<ENV_REL>" naming a relative folder.
class BackupSetModelTest : public ::testing::Test {
 protected:
  // The lookup answers REL with a relative folder and ROOT with the temporary root, and gives
  // empty text for every other name, which the cases use as an unset variable; the second argument
  // is a home folder inside the temporary folder.
  BackupSetModelTest()
      : FSystemInfo([this](const std::string& name) {
                      if (name == "REL") return std::string("usb/rel");
                      return name == "ROOT" ? R : std::string();
                    },
                    FDir / "home") {
    // Real folders are needed because the overlap checks resolve paths, and the link case only
    // overlaps once the symlink can be followed.
    std::filesystem::create_directories(R + "/a/b");
    std::filesystem::create_directories(R + "/ab");
    // The link points at r/a, so the source r/link and the destination r/a/b overlap once the link
    // is followed.
    std::filesystem::create_directory_symlink(R + "/a", R + "/link");
    // The context holds a pointer to the fixture's system info, so the fixture must outlive every
    // model built from FContext.
    FContext.SystemInfo = &FSystemInfo;
  }

  TTempDir FDir;
  // R is built from FDir, which is declared before it, so this member order must stay; the system
  // info's lookup also reads R through this.
  const std::string R = FDir / "r";
  TLinuxSystemInfo FSystemInfo;
  TInDirectContext FContext;
  // Shared by every model in a test, so a later dialog can start browsing where an earlier one
  // ended.
  TRememberedFolders FRemembered;
};

TEST_F(BackupSetModelTest, EntryCheckTable) {
  struct TCase {
    const char* Name;
    // The default title is not empty, so only the empty-title case fails on the title.
    std::string Title = "日次";
    std::string Source;
    std::string Dest;
    bool IsHighSpeedFileCheck = false;
    std::string Expected;  // the one message, empty when accepted
  };
  // Each case expects at most one message. Folders count as the same after removing a trailing
  // separator, after folding "." and ".." segments and regardless of letter case. Overlap is found
  // through a subfolder that does not exist yet, from the root, through a link and after token
  // expansion, but a shared name prefix (a and ab) is no overlap. Tokens that cannot expand now,
  // and unknown variables, pass the check. A relative folder fails on its own side, and so does
  // "~", which is not expanded.
  const TCase cases[] = {
      {.Name = "empty title", .Title = "", .Source = R + "/a", .Dest = R + "/ab",
       .Expected = kMsgTitleEmpty},
      {.Name = "empty source", .Source = "", .Dest = R + "/ab", .Expected = kMsgSourceEmpty},
      {.Name = "empty destination", .Source = R + "/a", .Dest = "", .Expected = kMsgDestEmpty},
      {.Name = "equal as typed", .Source = R + "/a", .Dest = R + "/a", .Expected = kMsgSameFolder},
      {.Name = "equal but for a trailing separator", .Source = R + "/a/", .Dest = R + "/a",
       .Expected = kMsgSameFolder},
      {.Name = "equal after normalising", .Source = R + "/a/./b/..", .Dest = R + "/a",
       .Expected = kMsgSameFolder},
      {.Name = "equal but for letter case", .Source = R + "/A", .Dest = R + "/a",
       .Expected = kMsgSameFolder},
      {.Name = "destination inside source", .Source = R + "/a", .Dest = R + "/a/b",
       .Expected = kMsgFoldersOverlap},
      {.Name = "source inside destination, not yet made", .Source = R + "/a/new/x",
       .Dest = R + "/a", .Expected = kMsgFoldersOverlap},
      {.Name = "the root holds everything", .Source = "/", .Dest = R + "/ab",
       .Expected = kMsgFoldersOverlap},
      {.Name = "through a link", .Source = R + "/link", .Dest = R + "/a/b",
       .Expected = kMsgFoldersOverlap},
      {.Name = "a name prefix is no folder", .Source = R + "/a", .Dest = R + "/ab"},
      {.Name = "after token expansion", .Source = "<ENV_ROOT>/a", .Dest = R + "/a/b",
       .Expected = kMsgFoldersOverlap},
      {.Name = "tokens that cannot be expanded now are left to the run",
       .Source = "<INP>/a", .Dest = "<INP>/a/b"},
      {.Name = "absent volume left to the run", .Source = "<ENV_NONE>/a", .Dest = R + "/a"},
      {.Name = "indirect destination and fast check", .Source = R + "/a",
       .Dest = "<ENV_ROOT>/ab", .IsHighSpeedFileCheck = true, .Expected = kMsgIndirectAndFastCheck},
      {.Name = "plain destination and fast check", .Source = R + "/a", .Dest = R + "/ab",
       .IsHighSpeedFileCheck = true},
      // A relative folder counts from wherever the program is started.
      {.Name = "relative source", .Source = "usb/rel", .Dest = R + "/ab",
       .Expected = kMsgSourceNotAbsolute},
      {.Name = "relative destination", .Source = R + "/a", .Dest = "usb/rel",
       .Expected = kMsgDestNotAbsolute},
      {.Name = "dot-relative destination", .Source = R + "/a", .Dest = "./backup",
       .Expected = kMsgDestNotAbsolute},
      {.Name = "home shorthand is not expanded", .Source = "~/docs", .Dest = R + "/ab",
       .Expected = kMsgSourceNotAbsolute},
      {.Name = "token expanding to a relative folder", .Source = R + "/a",
       .Dest = "<ENV_REL>/x", .Expected = kMsgDestNotAbsolute},
      {.Name = "portable device path is no relative folder", .Source = "<WPD_phone>/DCIM",
       .Dest = R + "/ab"},
  };
  for (const TCase& c : cases) {
    // Tags every failure with the case name, since all cases run inside one test.
    SCOPED_TRACE(c.Name);
    // A new model for each case, so no text set by one case carries into the next.
    TBackupSetModel model(FContext, FRemembered);
    TBackupInfo entry;
    entry.IsHighSpeedFileCheck = c.IsHighSpeedFileCheck;
    // Load takes the fast-check flag from the entry before the texts are set, and the
    // indirect-destination message depends on that flag.
    model.Load(entry);
    model.Title = c.Title;
    model.SourceText = c.Source;
    model.DestText = c.Dest;
    const TFieldMessages failures = model.Accept();
    if (c.Expected.empty()) {
      // The streamed text is only built when the expectation fails, which means failures is not
      // empty, so front() is valid there.
      EXPECT_TRUE(failures.empty()) << failures.front().Message;
    } else {
      // ASSERT returns from the whole test, so a wrong count also ends the remaining cases, but
      // front() is never reached on an empty list.
      ASSERT_EQ(failures.size(), 1u);
      EXPECT_EQ(failures.front().Message, c.Expected);
    }
  }
}

TEST_F(BackupSetModelTest, AcceptStoresTheTextsWithoutOneTrailingSeparator) {
  TBackupSetModel model(FContext, FRemembered);
  TBackupInfo entry;
  entry.VolumeLabel = "DISK";
  model.Load(entry);
  // Load carries the entry's other fields, such as the volume label, into the model's Entry.
  EXPECT_EQ(model.Entry().VolumeLabel, "DISK");
  model.Title = "t";
  model.SourceText = "/";
  // Two trailing separators on purpose: only one is removed, so the stored destination is R/ab/.
  model.DestText = R + "/ab//";
  // "/" holds every folder: refused, but the texts were stored first as the dialog does.
  EXPECT_EQ(model.Accept().front().Message, kMsgFoldersOverlap);
  // A lone "/" is kept as it is, not reduced to empty text.
  EXPECT_EQ(model.Entry().InputSourceFolder, "/");
  EXPECT_EQ(model.Entry().InputDestFolder, R + "/ab/");

  // A title with a line break is refused with one message, and that message names the line break.
  model.Title = "line\nbreak";
  model.SourceText = R + "/a/";
  model.DestText = R + "/ab";
  const TFieldMessages failures = model.Accept();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures.front().Message.find("改行"), std::string::npos);
  model.Title = "t";
  // Once the title is valid, Accept passes and the source is stored without its trailing
  // separator.
  EXPECT_TRUE(model.Accept().empty());
  EXPECT_EQ(model.Entry().InputSourceFolder, R + "/a");
}

TEST_F(BackupSetModelTest, SwapBrowseDrop) {
  TBackupSetModel model(FContext, FRemembered);
  model.SourceText = "/s";
  model.DestText = "/d";
  // Swap exchanges the two folder texts.
  model.Swap();
  EXPECT_EQ(model.SourceText, "/d");
  EXPECT_EQ(model.DestText, "/s");

  model.DestText.clear();
  // With empty text and nothing remembered for that side yet, browsing starts from empty text.
  EXPECT_EQ(model.BrowseStart(TFolderSide::fsDest), "");
  // The chosen folder is stored without its trailing separator and is remembered for its side in
  // FRemembered.
  model.BrowseChosen(TFolderSide::fsDest, "/media/u/USB/");
  EXPECT_EQ(model.DestText, "/media/u/USB");
  // A chosen root stays "/".
  model.BrowseChosen(TFolderSide::fsSource, "/");
  EXPECT_EQ(model.SourceText, "/");
  // Another dialog of the same run starts where the last browse ended, side by side.
  TBackupSetModel next(FContext, FRemembered);
  // A new model with empty texts falls back to the folder last remembered for each side.
  EXPECT_EQ(next.BrowseStart(TFolderSide::fsDest), "/media/u/USB");
  EXPECT_EQ(next.BrowseStart(TFolderSide::fsSource), "/");
  next.DestText = "/typed";
  // Text typed into the field takes precedence over the remembered folder.
  EXPECT_EQ(next.BrowseStart(TFolderSide::fsDest), "/typed");

  // Dropping no paths returns false and leaves both texts alone.
  EXPECT_FALSE(model.Drop(TFolderSide::fsSource, {}));
  // Of several dropped paths only the first is used, and only the side it was dropped on changes.
  EXPECT_TRUE(model.Drop(TFolderSide::fsSource, {"/x/1", "/x/2"}));
  EXPECT_EQ(model.SourceText, "/x/1");
  EXPECT_EQ(model.DestText, "/media/u/USB");
}

TEST(FreeSpaceTextTest, Table) {
  struct TCase {
    int64_t Bytes;
    const char* Expected;
  };
  constexpr int64_t KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024;
  // Exactly 1024 of a unit stays in that unit (1,024B, 1,024 KB), while 1536 bytes moves up to KB.
  // Values up to 10 show two decimals, so 10 KiB gives 10.00 but 10 KiB plus one byte gives 10.0;
  // 50 shows one decimal and 200 or 500 show none. GB is the top unit, so 2048 GiB reads 2,048 GB.
  // Every unit except bytes ends with a space.
  const TCase cases[] = {
      {0, "0B"},
      {1000, "1,000B"},
      {1024, "1,024B"},
      {1536, "1.50 KB "},
      {10 * KiB, "10.00 KB "},
      {10 * KiB + 1, "10.0 KB "},
      {500 * KiB, "500 KB "},
      {MiB, "1,024 KB "},
      {15 * MiB / 2, "7.50 MB "},
      {5 * GiB, "5.00 GB "},
      {50 * GiB, "50.0 GB "},
      {200 * GiB, "200 GB "},
      {2048 * GiB, "2,048 GB "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Bytes);
    EXPECT_EQ(FreeSpaceText(c.Bytes), c.Expected);
  }
}

TEST_F(BackupSetModelTest, FreeSpaceOfTheDestinationsMount) {
  TFixedVolumes volumes;
  FContext.Volumes = &volumes;
  TBackupSetModel model(FContext, FRemembered);
  // The destination lies below the mount, so the model has to ask for the free space of the mount
  // folder, not of the destination itself.
  model.DestText = "/media/u/USB/backup";
  std::string message;
  ASSERT_TRUE(model.FreeSpaceMessage(message));
  // The notice is a heading, the mount folder and the size, joined by CRLF.
  EXPECT_EQ(message, " 空き容量\r\n/media/u/USB\r\n1.50 KB ");
  // AskedPath shows that the query went to the folder returned by MountPointOf.
  EXPECT_EQ(volumes.AskedPath, "/media/u/USB");

  // An absent drive's empty mount folder would show the system disk's space.
  volumes.IsMounted = false;
  EXPECT_FALSE(model.FreeSpaceMessage(message));
  volumes.IsMounted = true;
  // A token destination cannot be resolved now, so no notice is given.
  model.DestText = "<INP>";
  EXPECT_FALSE(model.FreeSpaceMessage(message));
  model.DestText = "/media/u/USB";
  // A failing free-space query (negative Free) also gives no notice.
  volumes.Free = -1;
  EXPECT_FALSE(model.FreeSpaceMessage(message));
}

}  // namespace
}  // namespace kiv
