#pragma once
// How a run makes the folders its copies go into. One rule for the normal run and the
// folder-by-folder run:
// - A folder is made a real folder, component by component below the entry's destination:
//   a symbolic link standing where a folder is needed is removed (the link itself, never
//   what it points at) and replaced, so no copy ever writes through a link to a place
//   outside the destination.
// - A folder created at the destination is never more open than its source folder: its
//   group and other permission bits are at most the source's (the owner keeps full
//   access, so this run and later ones can still write into it). A private folder's
//   files stay private on the backup disk.

#include <set>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace kiv {

// Permission bits for a new destination folder whose source folder has Mode: the owner's
// bits in full, group and other bits only where the source has them.
uint32_t DestFolderMode(uint32_t sourceMode);

// Makes DestRoot/Relative a real folder (Relative "" for the root itself, components
// separated by "/"). Missing folders up to and including DestRoot are created with the
// mode of SourceRoot; below it each with the mode of its source counterpart
// (SourceRoot/Relative...). A link in the way below DestRoot is replaced; DestRoot itself
// may be a link to a folder (the user's own choice of destination). Folders created are
// added to Created when it is given. Returns 0, or the error code when something that is
// not a folder or a link stands in the way or a folder cannot be created.
// IsLinkReplaced false (a restore into the user's own folder): a link in the way is the
// user's and stays; the call gives kErrorFileExists instead.
int MakeDestFolder(TFileSystem& fs, const std::string& sourceRoot, const std::string& destRoot,
                   std::string_view relative, std::set<std::string>* created = nullptr,
                   bool isLinkReplaced = true);

}  // namespace kiv
