/*
 * Tests TLinuxVolumes against a mount table, a label-link folder and a file-system table written
 * into a temporary folder, so every answer is checked against known input. Each fixture test
 * builds a TLinuxVolumes from those paths, optionally with its own removable roots and table, and
 * queries mounts, mount points, labels and whether a path lies on a mounted volume. One test
 * rewrites the mount table after the object is built and expects the same object to see the new
 * mount. The escape decoders and the real machine's default volumes are checked at the end.
 */
#include "platform/Volumes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TestSupport.h"

namespace kiv {
namespace {

using test::TTempDir;
using test::WriteBytes;

// A mount table with blanks in names, a label link that is relative, a source that is a
// link to the device (as /dev/mapper names are) and optional fields of every count.
class VolumesTest : public ::testing::Test {
 protected:
  // The devices are empty files because only their paths matter: mount sources and label links
  // must resolve to the same file for a label to be found.
  void SetUp() override {
    ::mkdir((FDir / "dev").c_str(), 0755);
    ::mkdir((FDir / "by-label").c_str(), 0755);
    for (const char* device : {"sdb1", "sdc1", "dm-0"}) WriteBytes(FDir / ("dev/" + std::string(device)), "");
    ::symlink((FDir / "dev/dm-0").c_str(), (FDir / "dev/mapper-data").c_str());
    ::symlink("../dev/sdb1", (FDir / "by-label/BACKUP\\x20DISK").c_str());
    ::symlink((FDir / "dev/dm-0").c_str(), (FDir / "by-label/data").c_str());
    ::symlink((FDir / "dev/none").c_str(), (FDir / "by-label/dangling").c_str());
    // Mount sources use this absolute folder, so they can match the resolved targets of the label
    // links.
    const std::string dev = (FDir.Path() / "dev").string();
    WriteBytes(FDir / "mountinfo",
               "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
               "30 22 8:17 / /media/user/My\\040Disk rw,nosuid shared:5 master:1 - vfat " +
                   dev + "/sdb1 rw\n"
               "31 22 8:33 / /media/user/My rw - exfat " + dev + "/sdc1 rw\n"
               "32 22 254:0 / /mnt/data rw shared:7 - ntfs3 " + dev + "/mapper-data rw\n"
               "33 22 0:5 / /run/media/u/Stick rw - vfat " + dev + "/sdc1 rw\n"
               "garbage line\n");
  }

  // Uses the default removable roots, which the cases at 93 expect to cover /media, /run/media and
  // /mnt.
  TLinuxVolumes Volumes() { return TLinuxVolumes(FDir / "mountinfo", FDir / "by-label"); }

  TTempDir FDir;
};

// Mounts come back in table order; sdc1 has no label link, so mounts[2] has an empty label, and
// mounts[3]'s source mapper-data resolves to dm-0, the same file the "data" link leads to.
TEST_F(VolumesTest, ReadsMountsWithUnescapedNamesAndLabels) {
  TLinuxVolumes volumes = Volumes();
  const std::vector<TMountInfo> mounts = volumes.Mounts();
  ASSERT_EQ(mounts.size(), 5u);
  EXPECT_EQ(mounts[0].MountPoint, "/");
  EXPECT_EQ(mounts[0].Device, "/dev/sda1");
  EXPECT_EQ(mounts[0].FileSystemType, "ext4");
  EXPECT_EQ(mounts[1].MountPoint, "/media/user/My Disk");
  EXPECT_EQ(mounts[1].FileSystemType, "vfat");
  EXPECT_EQ(mounts[1].Label, "BACKUP DISK");
  EXPECT_EQ(mounts[2].Label, "");
  EXPECT_EQ(mounts[3].Label, "data") << "source link resolved to the labelled device";
}

TEST_F(VolumesTest, MountPointIsTheLongestWholeComponentPrefix) {
  TLinuxVolumes volumes = Volumes();
  // Matching is by whole components after ".." and "." are resolved and repeated or trailing
  // slashes dropped: "/media/user/Myself/x" shares characters with "/media/user/My" but not a
  // component, so it falls to "/", and "/media/user/My/../My Disk/a" becomes "/media/user/My
  // Disk/a" before matching; a path that does not exist still maps by its text.
  const struct {
    const char* Path;
    const char* MountPoint;
    const char* Below;  // the path below it
  } cases[] = {
      {"/media/user/My Disk/backup/file.txt", "/media/user/My Disk", "backup/file.txt"},
      {"/media/user/My Disk", "/media/user/My Disk", ""},
      {"/media/user/My/x", "/media/user/My", "x"},
      {"/media/user/Myself/x", "/", "media/user/Myself/x"},
      {"/media/user/My/../My Disk/a", "/media/user/My Disk", "a"},
      {"/mnt/data//deep/./er/", "/mnt/data", "deep/er"},
      {"/no-such-top/u", "/", "no-such-top/u"},
      {"/", "/", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(volumes.MountPointOf(c.Path), c.MountPoint) << c.Path;
    EXPECT_EQ(volumes.PathBelowMountPoint(c.Path), c.Below) << c.Path;
  }
  EXPECT_EQ(volumes.LabelOf("/media/user/My Disk/backup"), "BACKUP DISK");
  // /home/u lies on "/", whose /dev/sda1 has no label link.
  EXPECT_EQ(volumes.LabelOf("/home/u"), "");
  EXPECT_EQ(volumes.FileSystemNameOf("/mnt/data/x"), "ntfs3");
}

// The comparison ignores case; a dangling link matches no mount source, and an empty label finds
// nothing even though several mounts have no label.
TEST_F(VolumesTest, FindsMountByLabelWithoutCase) {
  TLinuxVolumes volumes = Volumes();
  EXPECT_EQ(volumes.FindMountByLabel("backup disk"), "/media/user/My Disk");
  EXPECT_EQ(volumes.FindMountByLabel("DATA"), "/mnt/data");
  EXPECT_EQ(volumes.FindMountByLabel("dangling"), "");
  EXPECT_EQ(volumes.FindMountByLabel(""), "");
}

// Below a removable root a path needs a mount of its own: "/media/user" lies only on "/" and
// fails, while the root "/mnt" itself and "/home/u", outside every root, pass.
TEST_F(VolumesTest, PathsUnderRemovableRootsNeedARealMount) {
  TLinuxVolumes volumes = Volumes();
  const struct {
    const char* Path;
    bool Mounted;
  } cases[] = {
      {"/media/user/My Disk/backup", true},
      {"/media/user/Gone/backup", false},
      {"/media/user", false},
      {"/run/media/u/Stick/a", true},
      {"/run/media/u/Other/a", false},
      {"/mnt/data/a", true},
      {"/mnt/other", false},
      {"/mnt", true},
      {"/home/u/backup", true},
  };
  for (const auto& c : cases) EXPECT_EQ(volumes.IsOnMountedVolume(c.Path), c.Mounted) << c.Path;
}

// Tests give folders of their own to play the removable roots.
TEST_F(VolumesTest, RemovableRootsCanBeChosen) {
  const std::string media = (FDir.Path() / "media").string();
  WriteBytes(FDir / "mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                 "30 22 8:17 / " + media + "/usb rw - vfat /dev/sdb1 rw\n");
  // The third argument replaces the default removable roots, which is why case 121 passes.
  TLinuxVolumes volumes(FDir / "mountinfo", FDir / "by-label", {media});
  EXPECT_TRUE(volumes.IsOnMountedVolume(media + "/usb/photos"));
  EXPECT_FALSE(volumes.IsOnMountedVolume(media + "/other/photos"));
  // ".." is resolved first, so this path lies in media/other, which has no mount.
  EXPECT_FALSE(volumes.IsOnMountedVolume(media + "/usb/../other"));
  EXPECT_TRUE(volumes.IsOnMountedVolume("/media/user/Gone/backup"));  // no longer a root
}

// A disk the file-system table mounts at a folder of its own (/backup) leaves an empty
// folder of the system disk when it is unplugged: that folder is no volume's contents.
TEST_F(VolumesTest, ListedMountPointsNeedTheirMount) {
  // The comment line, the blank line and the swap entry with mount point "none" must all be
  // skipped, and \040 decoded.
  WriteBytes(FDir / "fstab",
             "# <file system> <mount point> <type> <options> <dump> <pass>\n"
             "UUID=1234 / ext4 errors=remount-ro 0 1\n"
             "UUID=5678 /backup ext4 defaults,nofail 0 2\n"
             "LABEL=Data /srv/My\\040Data ext4 noauto 0 0\n"
             "UUID=9abc none swap sw 0 0\n"
             "\n"
             "/dev/sdb1 /media/user/My\\040Disk vfat noauto 0 0\n");
  TLinuxVolumes volumes(FDir / "mountinfo", FDir / "by-label", {"/media", "/run/media", "/mnt"},
                        FDir / "fstab");
  // Points keep the table's order.
  EXPECT_EQ(volumes.ListedMountPoints(),
            (std::vector<std::string>{"/", "/backup", "/srv/My Data", "/media/user/My Disk"}));
  // A path counts when it is at or below a listed point that has no mount: "/backupx" is not below
  // "/backup" by component, "/srv" is above "/srv/My Data", and "/" and "/media/user/My Disk" are
  // listed but mounted in the fixture table.
  const struct {
    const char* Path;
    bool Unmounted;
  } cases[] = {
      {"/backup", true},
      {"/backup/docs/a", true},
      {"/backupx", false},
      {"/srv/My Data/x", true},
      {"/srv", false},
      {"/media/user/My Disk/b", false},  // mounted
      {"/home/u", false},
  };
  for (const auto& c : cases) EXPECT_EQ(volumes.IsOnUnmountedListedVolume(c.Path), c.Unmounted) << c.Path;

  // Rewritten after construction: the same object must now find /backup mounted.
  WriteBytes(FDir / "mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                 "40 22 8:49 / /backup rw - ext4 /dev/sdd1 rw\n");
  EXPECT_FALSE(volumes.IsOnUnmountedListedVolume("/backup/docs"));
  // No table: nothing can be said to be missing.
  TLinuxVolumes without(FDir / "mountinfo", FDir / "by-label", {}, FDir / "no-fstab");
  EXPECT_FALSE(without.IsOnUnmountedListedVolume("/backup/docs"));
}

// A path reached through a link lies where the link leads: below that mount.
TEST_F(VolumesTest, PathBelowMountPointFollowsLinks) {
  // Canonical, so the mount point written into the table is the path the alias link resolves to.
  const std::string disk = std::filesystem::canonical(FDir.Path()).string() + "/disk";
  ::mkdir(disk.c_str(), 0755);
  ::symlink(disk.c_str(), (FDir / "alias").c_str());
  WriteBytes(FDir / "mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                 "30 22 8:17 / " + disk + " rw - vfat /dev/sdb1 rw\n");
  TLinuxVolumes volumes = Volumes();
  // The alias is resolved even though hist/... does not exist; the non-ASCII name must come back
  // unchanged.
  EXPECT_EQ(volumes.PathBelowMountPoint(FDir / "alias/hist/世代 2022-01-31"), "hist/世代 2022-01-31");
  EXPECT_EQ(volumes.PathBelowMountPoint(disk + "/hist"), "hist");
}

// Both lines mount /mnt/data; the later one, a child of the first, must win.
TEST_F(VolumesTest, LaterMountOnTheSamePointHidesTheEarlier) {
  WriteBytes(FDir / "mountinfo",
             "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
             "40 22 8:1 / /mnt/data rw - ext4 /dev/sda1 rw\n"
             "41 40 8:49 / /mnt/data rw - xfs /dev/sdd1 rw\n");
  TLinuxVolumes volumes = Volumes();
  EXPECT_EQ(volumes.FileSystemNameOf("/mnt/data/file"), "xfs");
}

// With no table, every path maps to "/", and a path under /media has no mount of its own.
TEST_F(VolumesTest, UnreadableTableMeansNothingIsMounted) {
  TLinuxVolumes volumes(FDir / "no-such-file", FDir / "no-such-folder");
  EXPECT_TRUE(volumes.Mounts().empty());
  EXPECT_EQ(volumes.MountPointOf("/media/x/y"), "/");
  EXPECT_FALSE(volumes.IsOnMountedVolume("/media/x/y"));
  EXPECT_EQ(volumes.FindMountByLabel("data"), "");
}

TEST(VolumesEscapeTest, DecodesOctalAndHexEscapes) {
  // An octal escape needs exactly three digits 0-7: "\\04" at the end and "\\999" are left as
  // written, and \134 yields a backslash.
  EXPECT_EQ(UnescapeOctal("a\\040b\\011c\\134d"), "a b\tc\\d");
  EXPECT_EQ(UnescapeOctal("end\\04"), "end\\04");
  EXPECT_EQ(UnescapeOctal("no\\999"), "no\\999");
  // A hex escape needs two hex digits; \x2f decodes to "/" inside the name, while "\\x2" and
  // "\\xZZ" stay literal and non-ASCII bytes pass through.
  EXPECT_EQ(UnescapeHex("My\\x20Disk\\x2f1"), "My Disk/1");
  EXPECT_EQ(UnescapeHex("\\x2"), "\\x2");
  EXPECT_EQ(UnescapeHex("\\xZZ"), "\\xZZ");
  EXPECT_EQ(UnescapeHex("バックアップ"), "バックアップ");
}

// The real machine: the temporary folder lies on some mount and has free space; a folder
// not yet created is measured on its nearest existing parent.
TEST(VolumesDefaultTest, RealVolumeOfTemporaryFolder) {
  TTempDir dir;
  TVolumes& volumes = TVolumes::Default();
  const std::string real = std::filesystem::canonical(dir.Path()).string();
  // The folder "not/yet" does not exist, yet its mount point must be a prefix of the real
  // temporary path.
  const std::string mountPoint = volumes.MountPointOf(dir / "not/yet");
  EXPECT_EQ(real.compare(0, mountPoint.size(), mountPoint), 0) << mountPoint;
  EXPECT_FALSE(volumes.FileSystemNameOf(dir.Path().string()).empty());
  int64_t total = 0, free = 0;
  // Sizes come back through the two out parameters, and the call reports success for a path that
  // is not created yet.
  ASSERT_TRUE(volumes.DiskFreeSize(dir / "not/yet", total, free));
  EXPECT_GT(total, 0);
  EXPECT_GE(free, 0);
  EXPECT_LE(free, total);
}

}  // namespace
}  // namespace kiv
