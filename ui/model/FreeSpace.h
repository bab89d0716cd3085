#pragma once
// The free-space list of the preview ("空き容量"): the drives (mount points) the planned
// copies go to, each with the bytes still free there.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/records/FileInfo.h"
#include "platform/Volumes.h"
#include "ui/model/FileSizeText.h"

namespace kiv {

struct TDriveFreeSize {
  std::string Drive;
  std::string FreeText;  // size text of the free bytes ("B" for the smallest sizes)
};

// The mount points holding the destination folders of the entries of Records, sorted,
// each once; a drive whose free space cannot be read is left out.
std::vector<TDriveFreeSize> DestinationFreeSizes(std::span<TBackupFileInfo* const> records,
                                                 TVolumes& volumes,
                                                 const TNumberFormat& format = {});

// The list as one text: "コピーファイル容量：" + CopySize, then a line per drive.
std::string FreeSpaceText(const std::string& copySize, const std::vector<TDriveFreeSize>& drives);

}  // namespace kiv
