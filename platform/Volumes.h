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

  // Path below the mount point that holds it, links resolved as far as it exists,
  // without a leading "/" ("" for the mount point itself): what stays the same when a
  // disk is mounted elsewhere or its mount folder is renamed, as a path without its
  // drive letter does on Windows.
  virtual std::string PathBelowMountPoint(const std::string& path) = 0;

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
  // mounted: writing there would fill an empty mount folder on the system disk, and
  // reading there would take the empty folder for the volume's contents.
  virtual bool IsOnMountedVolume(const std::string& path) = 0;

  // True when Path is, or lies below, a mount point that the file-system table
  // (/etc/fstab) lists, other than "/", while nothing is mounted there: a backup disk
  // mounted at, say, /backup and unplugged leaves an empty folder of the system disk that
  // must not pass for an empty backup. False when the table cannot be read.
  virtual bool IsOnUnmountedListedVolume(const std::string& path) {
    (void)path;
    return false;
  }
};

// The Linux implementation behind Default(): the mount table and the label folder are read
// afresh on every call, since drives come and go while the program runs. Tests give a
// fake table, a folder of fake label links and folders of their own that play the
// folders removable volumes are mounted under.
class TLinuxVolumes : public TVolumes {
 public:
  explicit TLinuxVolumes(std::string mountInfoPath = "/proc/self/mountinfo",
                         std::string byLabelFolder = "/dev/disk/by-label",
                         std::vector<std::string> removableRoots = {"/media", "/run/media",
                                                                    "/mnt"},
                         std::string fstabPath = "/etc/fstab");
  TLinuxVolumes(const TLinuxVolumes&) = delete;
  TLinuxVolumes& operator=(const TLinuxVolumes&) = delete;

  std::vector<TMountInfo> Mounts() override;
  std::string MountPointOf(const std::string& path) override;
  std::string PathBelowMountPoint(const std::string& path) override;
  std::string LabelOf(const std::string& path) override;
  std::string FindMountByLabel(const std::string& label) override;
  std::string FileSystemNameOf(const std::string& path) override;
  bool DiskFreeSize(const std::string& path, int64_t& total, int64_t& free) override;
  bool IsOnMountedVolume(const std::string& path) override;
  bool IsOnUnmountedListedVolume(const std::string& path) override;

  // The mount points the file-system table lists (swap and entries that are no absolute
  // folder left out), escapes decoded; empty when it cannot be read.
  std::vector<std::string> ListedMountPoints();

 private:
  // The mount holding Path (the last mounted on the longest matching mount point);
  // false when the table has none.
  bool MountOf(const std::string& path, TMountInfo& mount);

  std::string FMountInfoPath;
  std::string FByLabelFolder;
  std::vector<std::string> FRemovableRoots;
  std::string FFstabPath;
};

// Mountinfo and udev write blanks and other bytes in names as escapes: "\040" (octal,
// mountinfo) and "\x20" (hex, /dev/disk/by-label). Both decode to the bytes themselves.
std::string UnescapeOctal(const std::string& text);
std::string UnescapeHex(const std::string& text);

}  // namespace kiv
