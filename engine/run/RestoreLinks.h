#pragma once
// Symbolic links in a restore. A restore runs the backup engine the other way round: its
// source is a backup medium, its destination the user's own folder. Links on both sides
// are the user's (or a stranger's) and are never followed:
// - A link inside the backup is not followed: a medium that went through other hands
//   could plant one leading to /etc/shadow or into another user's folder. It is left out
//   of the restore as an error record (kErrorCantResolveFilename), never copied.
// - A link standing in the user's folder where the backup has a file is left alone when
//   what it points at is the backup's file (same size, same time), or newer; otherwise
//   it stays too, with an error record (kErrorFileExists), unless the entry copies always
//   (-ALWAYS), which replaces the link itself (never what it points at).
// - A link standing where the backup has a folder is never replaced by a folder and never
//   written through: everything the backup holds below it is left out, with one error
//   record naming the link.

#include "engine/records/BackupInfoAndFile.h"
#include "engine/records/FileInfoList.h"
#include "engine/run/BackupPlan.h"
#include "platform/FileSystem.h"

namespace kiv {

// Moves every link record of a backup's scan (SourceFiles) to Errors as an error record.
void LeaveOutBackupLinks(TFileInfoList& sourceFiles, TFileInfoList& errors);

// After the comparison of a restore entry: takes out of Entry's copy list (and out of the
// plan's folders to create) whatever would replace or write through a link of DestFiles,
// the scan of the user's folder, as the header says. Costs nothing when the user's folder
// holds no link.
void KeepDestinationLinks(TBackupInfoAndFile& entry, TBackupPlan& plan,
                          const TFileInfoList& destFiles, TFileSystem& fs);

}  // namespace kiv
