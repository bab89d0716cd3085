#pragma once
// The plan of one entry, from the disk to the run's plan: the source is scanned on a
// worker thread while this thread scans the destination, the source records and folder
// lines are filtered, then compared with the destination, and the folders to create and
// (for a mirroring entry) the files and folders to delete are planned.
//
// Source folders that could not be read are recorded as errors in the plan and keep
// their destination counterparts out of mirroring: the scan did not see them, which does
// not mean the source lost them.

#include <string>
#include <vector>

#include "engine/records/BackupInfoAndFile.h"
#include "engine/run/BackupPlan.h"
#include "engine/scan/FolderInfo.h"
#include "platform/DirectoryWalker.h"
#include "platform/FileSystem.h"

namespace kiv {

class TScanWorker;

struct TPrepareEntryOptions {
  // No caption or text is shown on the plan's progress.
  bool IsSilent = false;
  // The fast file-check database, for entries that list their destination from it.
  TBackupHistoryListing* BackupHistoryDB = nullptr;
  // How the source and the destination folders are read; null: the Linux walker.
  TDirectoryWalker* SourceWalker = nullptr;
  TDirectoryWalker* DestWalker = nullptr;
  // Where the filter reads folder attributes; null: the real file system.
  TFileSystem* FileSystem = nullptr;
  // Runs the source scan on this long-lived thread instead of a new one (not owned).
  TScanWorker* Worker = nullptr;
  // Both scans list the direct sub-folders of their folder (one folder at a time, the
  // entry without sub-folders), so folder creation and mirroring see that level.
  bool IsFolderLineList = false;
  // The source folder of the whole tree when Entry is one folder of it (a memory-saving
  // run): folder exclusions are tested below this folder. Empty: Entry's SourceFolder.
  std::string ExclusionSourceFolder = {};
  // A restore: the source is a backup and the destination the user's own folder. Links
  // in the backup are never followed (each is an error record), the destination is
  // always scanned, and a link standing in the user's folder stays (see RestoreLinks.h).
  bool IsRestore = false;
  // The destination of the whole tree, links resolved, when Entry is one folder of it: a
  // source link leading there is no folder of the source. Empty: Entry's DestFolder.
  std::string AvoidedFolder = {};
  // Source folder lines the whole tree's walk did not enter because it had walked them
  // already (a link back up the path): no folder of their own at the destination, as in a
  // normal run.
  std::vector<std::string> WalkedFolders = {};
};

// Builds the plan of Entry (whose BackupInfo has SourceFolder and DestFolder resolved,
// without a trailing separator) into Entry's copy and delete lists and Plan's folder
// lists; scan error records go to Plan.ErrorFileList(). Progress and stop come from
// Plan.Progress(): a stop sets Plan.IsStop() and returns with the plan made so far (an
// entry prepared while IsStop is already set does nothing).
// Throws TKivError when the source folder name is empty ("バックアップ元のフォルダ名が
// 設定されていません"), when a scan meets a broken medium (the scanner's text), and when
// a pattern cannot be used (the filter's text). The source thread has always ended
// before this returns or throws.
void PrepareEntry(TBackupInfoAndFile& entry, TBackupPlan& plan,
                  const TPrepareEntryOptions& options = {});

}  // namespace kiv
