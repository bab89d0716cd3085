/*
 * Tests the file-system helpers: forced deletion, folder removal, copying times and attributes,
 * attribute classes, the trash, shortcuts and volume facts. Every helper takes the file-system
 * object it works through as an argument. Most tests pass TUserFileSystem, which wraps the default
 * file system and refuses what permission bits would refuse an ordinary user, so the read-only
 * handling is exercised even when run as root. Trees are built under a fresh temporary folder with
 * MakeTree, and results are checked on disk directly through std::filesystem or
 * TFileSystem::Default, not through the wrapper. The trash, shortcut and volume helpers get Linux
 * objects pointed at paths inside the temporary folder.
 */
#include "settings/SystemHelpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TestSupport.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"

namespace kiv {
namespace {

using test::Link;
using test::MakeTree;
using test::Mode;
using test::ModeOf;

using test::ReadBytes;
using test::TTempDir;

namespace fs = std::filesystem;

// Gives the folder part of a path, e.g. "a/b/f.txt" gives "a/b"; the wrappers below use it to
// refuse changes inside a read-only folder.
std::string Parent(const std::string& path) { return fs::path(path).parent_path().string(); }

// Tests run as root, which ignores permission bits. This file system refuses what an
// ordinary user (and Windows) would be refused: deleting a read-only file or anything in a
// read-only folder, and changing the time of a read-only file. It also counts removals of
// folders that were not empty, which a deepest-first removal never attempts.
class TUserFileSystem : public TFileSystemWrapper {
 public:
  // Every operation not overridden here passes straight to the default file system.
  TUserFileSystem() : TFileSystemWrapper(TFileSystem::Default()) {}

  // Returns kErrorAccessDenied without touching the disk when the file or its folder is read-only,
  // so a helper must lift those bits itself before the delete can succeed.
  int DeleteFile(const std::string& path) override {
    if (IsReadOnly(path) || IsReadOnly(Parent(path))) return kErrorAccessDenied;
    return Target().DeleteFile(path);
  }
  // The real error is passed on unchanged; only kErrorDirNotEmpty is also counted, which shows
  // that a removal was tried before the folder's contents were gone.
  int RemoveDir(const std::string& path) override {
    if (IsReadOnly(path) || IsReadOnly(Parent(path))) return kErrorAccessDenied;
    int error = Target().RemoveDir(path);
    if (error == kErrorDirNotEmpty) ++FNotEmptyRemovals;
    return error;
  }
  // Only the target's own read-only bit blocks a time change; the folder's mode plays no part.
  int SetFileTime(const std::string& path, int64_t seconds, int32_t nanoseconds) override {
    if (IsReadOnly(path)) return kErrorAccessDenied;
    return Target().SetFileTime(path, seconds, nanoseconds);
  }

  // Starts at zero for each test, because the fixture builds a new wrapper per test.
  int FNotEmptyRemovals = 0;

 private:
  // A path that cannot be stat'ed, such as a missing one, counts as writable, so errors for
  // missing paths come from the real file system.
  bool IsReadOnly(const std::string& path) {
    TFileStat stat;
    return Target().Stat(path, stat) == 0 && stat.IsReadOnly;
  }
};

// gtest builds a new fixture for each test, so each gets an empty temporary folder and a fresh
// wrapper.
class SystemHelpersTest : public ::testing::Test {
 protected:
  TTempDir FDir;
  TUserFileSystem FUser;
};

// Four mode combinations, each in its own folder named after the case. For "read-only folder", the
// 0555 folder makes the wrapper refuse the delete until the helper makes the folder writable, and
// afterwards the folder must read 0555 again.
TEST_F(SystemHelpersTest, ForceDeleteFileGetsPastReadOnlyFilesAndFolders) {
  const struct {
    const char* Name;
    mode_t FileMode;
    mode_t FolderMode;
  } cases[] = {
      {"plain", 0644, 0755},
      {"read-only file", 0444, 0755},
      {"read-only folder", 0644, 0555},
      {"read-only file in read-only folder", 0444, 0555},
  };
  for (const auto& c : cases) {
    MakeTree(FDir.Path(), {{std::string(c.Name) + "/", {}, Mode(c.FolderMode)},
                           {std::string(c.Name) + "/f.txt", "x", Mode(c.FileMode)}});
    const std::string folder = FDir / c.Name;
    const std::string file = folder + "/f.txt";
    EXPECT_TRUE(ForceDeleteFile(file, FUser)) << c.Name;
    EXPECT_FALSE(fs::exists(file)) << c.Name;
    // The folder is given back its own mode.
    EXPECT_EQ(ModeOf(folder), c.FolderMode) << c.Name;
  }
  // A missing file gives false rather than an exception.
  EXPECT_FALSE(ForceDeleteFile(FDir / "missing", FUser));
}

// This wrapper reports a sharing violation for every delete, so clearing attributes cannot help:
// the helper must give up with false and leave the file.
TEST_F(SystemHelpersTest, ForceDeleteFileFailsWhenTheFileStaysLocked) {
  class TLocked : public TFileSystemWrapper {
   public:
    using TFileSystemWrapper::TFileSystemWrapper;
    int DeleteFile(const std::string&) override { return kErrorSharingViolation; }
  } locked(TFileSystem::Default());
  MakeTree(FDir.Path(), {{"locked.txt", "x"}});
  const std::string file = FDir / "locked.txt";
  EXPECT_FALSE(ForceDeleteFile(file, locked));
  EXPECT_TRUE(fs::exists(file));
}

// With both folders 0555, the wrapper refuses removing inner until outer is writable. Outer must
// get its 0555 back, and a path with a trailing slash is accepted.
TEST_F(SystemHelpersTest, ForceRemoveDirRemovesReadOnlyEmptyFolders) {
  fs::create_directories(FDir / "outer/inner");
  ::chmod((FDir / "outer/inner").c_str(), 0555);
  ::chmod((FDir / "outer").c_str(), 0555);
  EXPECT_TRUE(ForceRemoveDir(FDir / "outer/inner/", FUser));
  EXPECT_FALSE(fs::exists(FDir / "outer/inner"));
  EXPECT_EQ(ModeOf(FDir / "outer"), 0555u);
  // A missing folder gives false here, whereas RemoveFolder counts a missing folder as success.
  EXPECT_FALSE(ForceRemoveDir(FDir / "missing", FUser));
}

// The tree mixes a read-only file, a read-only folder, a hidden folder, nesting, and three links:
// one to an outside folder, one to an outside file, and one dangling. Each link must be removed as
// a link and never followed, so keep.txt keeps its bytes.
TEST_F(SystemHelpersTest, RemoveFolderDeletesTreeButNothingBehindLinks) {
  const std::string keep = FDir / "outside/keep.txt";
  const std::string root = FDir / "tree";
  MakeTree(FDir.Path(), {{"outside/keep.txt", "keep"},
                         {"tree/a.txt", "x"},
                         {"tree/sub/ro.txt", "x", Mode(0444)},
                         {"tree/sub/deeper/x.txt", "x"},
                         {"tree/.hidden/y", "x"},
                         {"tree/rosub/z.txt", "x"},
                         {"tree/rosub/", {}, Mode(0555)},
                         {"tree/sub/folder-link", Link(FDir / "outside")},
                         {"tree/file-link", Link(keep)},
                         {"tree/dangling", Link(FDir / "gone")}});

  EXPECT_TRUE(RemoveFolder(root + "/", FUser));
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(ReadBytes(keep), "keep");
  // Zero means every folder was already empty when its removal was tried.
  EXPECT_EQ(FUser.FNotEmptyRemovals, 0) << "folders are removed deepest first";
}

// When the path itself is a link to a folder, only the link goes; the folder behind it and its
// file stay.
TEST_F(SystemHelpersTest, RemoveFolderOfALinkRemovesOnlyTheLink) {
  const std::string keep = FDir / "outside/keep.txt";
  MakeTree(FDir.Path(), {{"outside/keep.txt", "keep"}, {"link", Link(FDir / "outside")}});
  EXPECT_TRUE(RemoveFolder(FDir / "link", FUser));
  EXPECT_FALSE(fs::is_symlink(FDir / "link"));
  EXPECT_EQ(ReadBytes(keep), "keep");
}

// An empty name throws TKivError with this exact message, while a name that never existed returns
// true.
TEST_F(SystemHelpersTest, RemoveFolderNeedsAName) {
  try {
    RemoveFolder("", FUser);
    FAIL() << "no exception";
  } catch (const TKivError& error) {
    EXPECT_STREQ(error.what(), "フォルダ名が設定されていません");
  }
  EXPECT_TRUE(RemoveFolder(FDir / "never-existed", FUser));
}

// The source gets a time with nanoseconds. Both a writable and a read-only destination must
// receive it exactly. The wrapper refuses time changes on read-only files, so the helper must lift
// the bit and then restore it, which the before-and-after mode comparison checks.
TEST_F(SystemHelpersTest, CopyFileTimeKeepsNanosecondsAndReadOnlyAttribute) {
  MakeTree(FDir.Path(), {{"src.txt", "x"}, {"plain.txt", "x"}, {"ro.txt", "x", Mode(0444)}});
  const std::string source = FDir / "src.txt";
  ASSERT_EQ(TFileSystem::Default().SetFileTime(source, 1600000000, 123456789), 0);
  const std::string dests[] = {FDir / "plain.txt", FDir / "ro.txt"};
  for (const auto& dest : dests) {
    const mode_t mode = ModeOf(dest);
    EXPECT_TRUE(CopyFileTime(source, dest, FUser)) << dest;
    TFileStat stat;
    ASSERT_EQ(TFileSystem::Default().Stat(dest, stat), 0);
    EXPECT_EQ(stat.MTimeSeconds, 1600000000) << dest;
    EXPECT_EQ(stat.MTimeNanoseconds, 123456789) << dest;
    EXPECT_EQ(ModeOf(dest), mode) << dest;
  }
  // A missing source or a missing destination gives false.
  EXPECT_FALSE(CopyFileTime(FDir / "missing", dests[0], FUser));
  EXPECT_FALSE(CopyFileTime(source, FDir / "missing", FUser));
}

// Folder times keep their nanoseconds too. CopyFileAttributes is then checked in both directions,
// 0444 and then 0640, so the destination's mode follows the source rather than only gaining a
// read-only bit.
TEST_F(SystemHelpersTest, CopyFolderTimeAndAttributes) {
  fs::create_directories(FDir / "a");
  fs::create_directories(FDir / "b");
  ASSERT_EQ(TFileSystem::Default().SetFileTime(FDir / "a", 1500000000, 5), 0);
  EXPECT_TRUE(CopyFolderTime(FDir / "a", FDir / "b", FUser));
  TFileStat stat;
  ASSERT_EQ(TFileSystem::Default().Stat(FDir / "b", stat), 0);
  EXPECT_EQ(stat.MTimeSeconds, 1500000000);
  EXPECT_EQ(stat.MTimeNanoseconds, 5);

  MakeTree(FDir.Path(), {{"dest.txt", "x"}, {"ro.txt", "x", Mode(0444)}, {"rw.txt", "x", Mode(0640)}});
  const std::string dest = FDir / "dest.txt";
  EXPECT_TRUE(CopyFileAttributes(FDir / "ro.txt", dest, FUser));
  EXPECT_EQ(ModeOf(dest), 0444u);
  EXPECT_TRUE(CopyFileAttributes(FDir / "rw.txt", dest, FUser));
  EXPECT_EQ(ModeOf(dest), 0640u);
  EXPECT_FALSE(CopyFileAttributes(FDir / "missing", dest, FUser));
}

// The local date time goes through DateTimeToTimeT into the folder's time and must come back equal
// within 1e-7. A missing folder gives 0.
TEST_F(SystemHelpersTest, GetFolderTimeIsLocalDateTime) {
  const TDateTime when = EncodeDateTime(2020, 5, 6, 7, 8, 9);
  fs::create_directories(FDir / "f");
  ASSERT_EQ(TFileSystem::Default().SetFileTime(FDir / "f", DateTimeToTimeT(when), 0), 0);
  EXPECT_NEAR(GetFolderTime(FDir / "f", FUser), when, 1e-7);
  EXPECT_EQ(GetFolderTime(FDir / "missing", FUser), 0);
}

// Each path reports a single class, picked by priority. Read-only wins over hidden
// (".hidden-ro.txt") and over directory ("ro-folder"). Hidden wins over directory
// (".hidden-folder") and over link (".hidden-link"). A pipe and a missing path give 0. The last
// two checks pin the constants to their numeric values.
TEST_F(SystemHelpersTest, AttributeClassHasOnlyTheFirstAttribute) {
  MakeTree(FDir.Path(), {{".hidden-folder/"},
                         {"folder/"},
                         {"ro-folder/", {}, Mode(0555)},
                         {"plain.txt", "x"},
                         {"ro.txt", "x", Mode(0444)},
                         {".hidden.txt", "x"},
                         {".hidden-ro.txt", "x", Mode(0444)},
                         {"link", Link(FDir / "folder")},
                         {"dangling", Link(FDir / "gone")},
                         {".hidden-link", Link(FDir / "plain.txt")}});
  ::mkfifo((FDir / "pipe").c_str(), 0644);
  const struct {
    const char* Name;
    uint16_t Class;
  } cases[] = {
      {"plain.txt", kAttrClassNormal},       {"ro.txt", kAttrClassReadOnly},
      {".hidden.txt", kAttrClassHidden},     {".hidden-ro.txt", kAttrClassReadOnly},
      {".hidden-folder", kAttrClassHidden},  {"folder", kAttrClassDirectory},
      {"ro-folder", kAttrClassReadOnly},     {"link", kAttrClassReparsePoint},
      {"dangling", kAttrClassReparsePoint},  {".hidden-link", kAttrClassHidden},
      {"pipe", 0},                           {"missing", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileAttributeClass(FDir / c.Name, FUser), c.Class) << c.Name;
  }
  EXPECT_EQ(kAttrClassNormal, 0x40);
  EXPECT_EQ(kAttrClassReparsePoint, 0x4000);
}

// The root is canonicalised before any paths are built from it. The trash gets a home folder
// inside the temporary folder, and a trashed file must land under .local/share/Trash/files with
// its name and bytes. An empty path gives false.
TEST_F(SystemHelpersTest, RecycleBinShortcutsAndVolumeFacts) {
  const std::string root = fs::canonical(FDir.Path()).string();
  TLinuxTrash trash(root + "/home", "");
  MakeTree(FDir.Path(), {{"trash-me.txt", "t"}});
  const std::string file = FDir / "trash-me.txt";
  EXPECT_TRUE(MoveToRecycleBin(file, trash));
  EXPECT_EQ(ReadBytes(root + "/home/.local/share/Trash/files/trash-me.txt"), "t");
  EXPECT_FALSE(MoveToRecycleBin("", trash));

  TLinuxDesktopEntries entries({});
  ASSERT_TRUE(CreateShortcut("KivBackup", "/opt/kiv/KivBackup", "-AUTO", root + "/autostart",
                             entries));
  EXPECT_EQ(GetShortcutTarget(root + "/autostart/KivBackup.desktop", entries),
            "/opt/kiv/KivBackup");

  // A fake table that mounts a labelled volume on the temporary folder.
  MakeTree(root, {{"dev/sdz1", ""},
                  {"by-label/USB\\x20BACKUP", Link(root + "/dev/sdz1")},
                  {"mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                "2 1 8:2 / " + root + " rw - vfat " + root + "/dev/sdz1 rw\n"}});
  // The table mounts the temporary folder from dev/sdz1 as vfat. The by-label link's name carries
  // the escape "\x20", which must come back as a space. "some/folder" does not exist; it only has
  // to lie under the mount point.
  TLinuxVolumes volumes(root + "/mountinfo", root + "/by-label");
  EXPECT_EQ(GetVolumeLabel(root + "/some/folder", volumes), "USB BACKUP");
  EXPECT_EQ(GetFileSystemName(root + "/some/folder", volumes), "vfat");
  int64_t total = 0, free = 0;
  EXPECT_TRUE(GetDiskFreeSize(root + "/some/folder", total, free, volumes));
  EXPECT_GT(total, 0);
  EXPECT_GT(GetFreePhysicalMemory(), 0);
}

}  // namespace
}  // namespace kiv
