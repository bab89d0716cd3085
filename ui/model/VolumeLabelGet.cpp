/*
 * Supplies the drive list, the labels and the preselected drive of the volume-label dialog through
 * a TVolumes source. VolumeDrives filters the mounts through the pseudo file-system table, and
 * VolumeLabelOfDrive asks the source for one label. DrivePreset expands a destination path with
 * its context before asking the context's TVolumes for the mount point that holds it.
 */
#include "ui/model/VolumeLabelGet.h"

#include <algorithm>
#include <array>

#include "ui/model/BackupSetModel.h"

namespace kiv {
namespace {

// File systems that hold no volume a user backs up to: kernel and memory file systems,
// the layered root of a container, read-only package images and desktop helper mounts.
constexpr std::array<std::string_view, 34> kPseudoFileSystems = {
    "autofs",     "binfmt_misc", "bpf",        "cgroup",      "cgroup2",    "configfs",
    "debugfs",    "devpts",      "devtmpfs",   "efivarfs",    "fusectl",    "hugetlbfs",
    "mqueue",     "nsfs",        "overlay",    "proc",        "pstore",     "ramfs",
    "rpc_pipefs", "securityfs",  "selinuxfs",  "squashfs",    "sysfs",      "tmpfs",
    "tracefs",    "nfsd",        "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "aufs",
    "shm",        "zonefs",      "ipathfs",    "none"};

bool IsNetworkName(const std::string& path) {
  return path.rfind("//", 0) == 0 || path.find("://") != std::string::npos;
}

}  // namespace

bool IsPseudoFileSystem(std::string_view type) {
  return std::find(kPseudoFileSystems.begin(), kPseudoFileSystems.end(), type) !=
         kPseudoFileSystems.end();
}

std::vector<std::string> VolumeDrives(TVolumes& volumes) {
  std::vector<std::string> drives;
  for (const TMountInfo& mount : volumes.Mounts()) {
    if (IsPseudoFileSystem(mount.FileSystemType)) continue;
    // A point mounted more than once is listed once, at its first position; the search is linear
    // over the drives gathered so far.
    if (std::find(drives.begin(), drives.end(), mount.MountPoint) != drives.end()) continue;
    drives.push_back(mount.MountPoint);
  }
  return drives;
}

std::string VolumeLabelOfDrive(const std::string& drive, TVolumes& volumes) {
  // An empty drive returns empty without querying the label table.
  return drive.empty() ? std::string() : volumes.LabelOf(drive);
}

std::string DrivePreset(const std::string& path, const TInDirectContext& context) {
  if (path.empty() || IsNetworkName(path)) return {};
  const std::string expanded = ExpandedFolderText(path, context);
  // Checked again after expansion because a token may expand to a network name; an empty expansion
  // is treated as one whose tokens could not be expanded.
  if (expanded.empty() || IsNetworkName(expanded)) return {};
  return context.Volumes->MountPointOf(expanded);
}

}  // namespace kiv
