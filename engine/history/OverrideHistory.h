#pragma once
// Keeping the old versions of history entries: before the copy step replaces a destination
// file, or mirroring deletes one, the old file moves into a dated history folder, so that
// the user can still restore what a run overwrote or removed.
//
// The run (TBackup) borrows one history object and calls it for every entry that keeps
// history. A run without one refuses to overwrite or delete the existing files of such an
// entry rather than lose their old versions silently.

#include <string>
#include <string_view>

#include "engine/records/FileInfo.h"
#include "settings/DateTime.h"

namespace kiv {

// The file every history folder carries. Mirroring recognises history folders by it and
// leaves them alone, so that what a mirror removed can still be restored from history.
inline constexpr std::string_view kHistoryMarkerName = "KivBackup世代管理フォルダ";

class TOverrideHistory {
 public:
  virtual ~TOverrideHistory() = default;

  // The start time of the run, which names its dated history folders: every history copy
  // of one run goes to the same folder. The run sets it before the first move.
  virtual void SetHistoryTime(TDateTime historyTime) = 0;

  // Moves the existing destination file DestPath of Record (a copy or delete record whose
  // BackupInfo is the entry) into the run's history folder. Returns 0 when it moved or
  // there was nothing to move, else the error code: DestPath and any older history copy
  // are then as they were, and the caller must neither overwrite nor delete DestPath.
  virtual int MoveToHistory(const TBackupFileInfo& record, const std::string& destPath) = 0;

  // Moves the history copy that MoveToHistory made of DestPath back to DestPath, after the
  // copy that was to replace it failed. Does nothing when there is no history copy;
  // failures are not reported.
  virtual void RestoreFromHistory(const TBackupFileInfo& record, const std::string& destPath) = 0;
};

}  // namespace kiv
