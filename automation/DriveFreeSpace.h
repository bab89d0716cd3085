#pragma once
// What the free-space dialog ("空き容量") lists for a planned run: each drive (the mount
// point holding a destination folder) once, in sorted order, with its free bytes. Drives
// whose free space cannot be read are left out.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/records/FileInfoList.h"
#include "platform/Volumes.h"

namespace kiv {

struct TDriveFreeSpace {
  std::string Drive;
  int64_t FreeBytes = 0;
};

// The drives of the destination folders of the entries of CopyFileList's records.
std::vector<TDriveFreeSpace> DriveFreeSpaces(const TFileInfoView& copyFileList,
                                             TVolumes& volumes = TVolumes::Default());

// The same for a list of destination folders.
std::vector<TDriveFreeSpace> DriveFreeSpaces(const std::vector<std::string>& destFolders,
                                             TVolumes& volumes = TVolumes::Default());

}  // namespace kiv
