#include "ui/model/VolumeLabelGet.h"

namespace kiv {

bool IsPseudoFileSystem(std::string_view) { return false; }
std::vector<std::string> VolumeDrives(TVolumes&) { return {}; }
std::string VolumeLabelOfDrive(const std::string&, TVolumes&) { return {}; }
std::string DrivePreset(const std::string&, const TInDirectContext&) { return {}; }

}  // namespace kiv
