/*
 * Gathers the destination folders of a run's records, maps each to its mount point, and lists each
 * distinct drive once with its free bytes. Drives whose size query fails are left out.
 */
#include "automation/DriveFreeSpace.h"

#include <set>

#include "settings/BackupInfo.h"

namespace kiv {

std::vector<TDriveFreeSpace> DriveFreeSpaces(const TFileInfoView& copyFileList,
                                             TVolumes& volumes) {
  std::vector<std::string> folders;
  const TBackupInfo* last = nullptr;
  for (const TBackupFileInfo* record : copyFileList) {
    // Skips only a repeat of the immediately preceding BackupInfo. Repeats that are not adjacent
    // still add folders, and the set below merges them.
    if (record->BackupInfo == nullptr || record->BackupInfo == last) continue;
    last = record->BackupInfo;
    folders.push_back(last->DestFolder);
  }
  return DriveFreeSpaces(folders, volumes);
}

std::vector<TDriveFreeSpace> DriveFreeSpaces(const std::vector<std::string>& destFolders,
                                             TVolumes& volumes) {
  // The set merges folders on one drive into a single entry and sorts the drives.
  std::set<std::string> drives;
  for (const std::string& folder : destFolders) drives.insert(volumes.MountPointOf(folder));
  std::vector<TDriveFreeSpace> spaces;
  for (const std::string& drive : drives) {
    int64_t total = 0;
    int64_t free = 0;
    if (volumes.DiskFreeSize(drive, total, free)) spaces.push_back({drive, free});
  }
  return spaces;
}

}  // namespace kiv
