#pragma once
// The rules of "ボリュームラベル取得": the drives are the mounts of the machine without
// pseudo and container file systems, a drive's label comes from the platform's label
// table, and the dialog starts at the mount that holds the destination folder.

#include <string>
#include <string_view>
#include <vector>

#include "platform/Volumes.h"
#include "settings/Func.h"

namespace kiv {

inline constexpr const char* kVolumeLabelGetCaption = "ボリュームラベル取得";

// True for file-system types that hold no user data (proc, sysfs, tmpfs, cgroup, devpts,
// overlay of containers, ...), decided by a table.
bool IsPseudoFileSystem(std::string_view type);

// Mount points of the real volumes, in mount order, each once.
std::vector<std::string> VolumeDrives(TVolumes& volumes = TVolumes::Default());

// Label of the volume mounted at Drive; empty when it has none or it cannot be read.
std::string VolumeLabelOfDrive(const std::string& drive, TVolumes& volumes = TVolumes::Default());

// The drive to preselect for Path (tokens expanded through Context): the mount point
// holding it. Empty for an empty path, one whose tokens cannot be expanded, or a network
// name ("//server/share", "smb://...").
std::string DrivePreset(const std::string& path, const TInDirectContext& context = TInDirectContext());

}  // namespace kiv
