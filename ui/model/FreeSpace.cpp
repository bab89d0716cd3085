/*
 * Finds the distinct entries behind the records, maps each entry's destination folder to its mount
 * point, and lists the free space of each distinct drive whose size can be read; FreeSpaceText
 * then joins the copy size and these lines.
 */
#include "ui/model/FreeSpace.h"

#include <set>

#include "settings/BackupInfo.h"

namespace kiv {

std::vector<TDriveFreeSize> DestinationFreeSizes(std::span<TBackupFileInfo* const> records,
                                                 TVolumes& volumes, const TNumberFormat& format) {
  std::set<const TBackupInfo*> entries;
  for (const TBackupFileInfo* record : records) {
    if (record != nullptr && record->BackupInfo != nullptr) entries.insert(record->BackupInfo);
  }
  // A set, so a drive shared by several entries shows once, and drives come in name order.
  std::set<std::string> drives;
  for (const TBackupInfo* entry : entries) drives.insert(volumes.MountPointOf(entry->DestFolder));
  std::vector<TDriveFreeSize> sizes;
  for (const std::string& drive : drives) {
    int64_t total = 0, free = 0;
    if (drive.empty() || !volumes.DiskFreeSize(drive, total, free)) continue;
    std::string text = FileSizeText(free, format);
    // Byte sizes are shortened: "512 Byte " becomes "512B", while KB, MB and GB texts keep their
    // form.
    if (text.ends_with(" Byte ")) text.replace(text.size() - 6, 6, "B");
    sizes.push_back({drive, " " + text});
  }
  return sizes;
}

std::string FreeSpaceText(const std::string& copySize, const std::vector<TDriveFreeSize>& drives) {
  std::string text = "コピーファイル容量：" + copySize;
  // Each drive goes on its own CRLF-separated line, with a TAB between the drive and its free
  // space.
  for (const TDriveFreeSize& drive : drives) text += "\r\n" + drive.Drive + "\t" + drive.FreeText;
  return text;
}

}  // namespace kiv
