#pragma once
// Volumes of the machine: which mount holds a path, its label, file system and free space.
// On Linux the "drive" of a path is the mount point that holds it (the longest matching
// mount in /proc/self/mountinfo) and labels come from /dev/disk/by-label.

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

struct TMountInfo {
  std::string MountPoint;      // e.g. "/media/user/USB"
  std::string Device;          // e.g. "/dev/sdb1"
  std::string FileSystemType;  // e.g. "vfat"
  std::string Label;           // empty when the volume has none or it cannot be read
};

class TVolumes {
 public:
  virtual ~TVolumes() = default;

  // The process-wide Linux implementation.
  static TVolumes& Default();

  // Every mount in mount order. Never throws; an unreadable table gives an empty list.
  virtual std::vector<TMountInfo> Mounts() = 0;

  // The mount point holding Path (which need not exist yet: its nearest existing parent
  // counts). "/" when nothing longer matches.
  virtual std::string MountPointOf(const std::string& path) = 0;

  // Label of the volume holding Path; empty when there is none or it cannot be read.
  virtual std::string LabelOf(const std::string& path) = 0;

  // Mount point of the first mounted volume whose label equals Label without regard to
  // ASCII case; empty when none is mounted.
  virtual std::string FindMountByLabel(const std::string& label) = 0;

  // File-system type of the mount holding Path ("ext4", "vfat", ...); empty on failure.
  virtual std::string FileSystemNameOf(const std::string& path) = 0;

  // Total size of the volume and bytes free to the caller; false on failure.
  virtual bool DiskFreeSize(const std::string& path, int64_t& total, int64_t& free) = 0;

  // False for a path below /media, /run/media or /mnt whose removable volume is not
  // mounted: writing there would fill an empty mount folder on the system disk.
  virtual bool IsOnMountedVolume(const std::string& path) = 0;
};

}  // namespace kiv
