/*
 * Checks, against a made-up mount table and an empty label folder, three things: which mount
 * points TLinuxVolumes lists as drives, which file-system types IsPseudoFileSystem rejects, and
 * which drive DrivePreset picks for a path. The table mixes two real disks and a USB stick with
 * kernel, container and snap mounts, and lists the USB mount twice.
 */
#include "ui/model/VolumeLabelGet.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace kiv {
namespace {

using test::TTempDir;
using test::WriteBytes;

TEST(VolumeLabelGetTest, DrivesWithoutPseudoFileSystems) {
  TTempDir dir;
  // Spaces in mountinfo paths are written as the octal escape \040, and the expected drive list
  // shows them decoded.
  WriteBytes(dir / "mountinfo",
             "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
             "23 22 0:21 / /proc rw - proc proc rw\n"
             "24 22 0:22 / /sys rw - sysfs sysfs rw\n"
             "25 24 0:23 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
             "26 22 0:5 / /dev rw - devtmpfs udev rw\n"
             "27 26 0:24 / /dev/pts rw - devpts devpts rw\n"
             "28 22 0:25 / /run rw - tmpfs tmpfs rw\n"
             "29 22 0:26 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
             "30 22 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
             "31 22 8:17 / /media/u/USB\\040Disk rw - vfat /dev/sdb1 rw\n"
             "32 22 8:2 / /home rw - ext4 /dev/sda2 rw\n"
             "33 22 8:17 / /media/u/USB\\040Disk rw - vfat /dev/sdb1 rw\n");
  ::mkdir((dir / "by-label").c_str(), 0755);
  TLinuxVolumes volumes(dir / "mountinfo", dir / "by-label");
  // The drives come in table order, and the repeated USB mount appears once.
  EXPECT_EQ(VolumeDrives(volumes),
            (std::vector<std::string>{"/", "/media/u/USB Disk", "/home"}));

  struct TCase {
    const char* Type;
    bool IsPseudo;
  };
  for (const TCase& c : {TCase{"proc", true}, TCase{"tmpfs", true}, TCase{"overlay", true},
                         TCase{"cgroup", true}, TCase{"ext4", false}, TCase{"vfat", false},
                         TCase{"exfat", false}, TCase{"ntfs3", false}, TCase{"btrfs", false},
                         TCase{"cifs", false}}) {
    // Each failing expectation reports the type it was checking.
    SCOPED_TRACE(c.Type);
    EXPECT_EQ(IsPseudoFileSystem(c.Type), c.IsPseudo);
  }

  TInDirectContext context;
  context.Volumes = &volumes;
  // Both "/" and the USB mount are prefixes of this path; the longer mount point wins.
  EXPECT_EQ(DrivePreset("/media/u/USB Disk/backup/x", context), "/media/u/USB Disk");
  EXPECT_EQ(DrivePreset("/home/u", context), "/home");
  // UNC paths, URLs, empty text and placeholder-led paths all give an empty preset.
  EXPECT_EQ(DrivePreset("//server/share/x", context), "");
  EXPECT_EQ(DrivePreset("smb://server/share", context), "");
  EXPECT_EQ(DrivePreset("", context), "");
  EXPECT_EQ(DrivePreset("<INP>/x", context), "");
}

}  // namespace
}  // namespace kiv
