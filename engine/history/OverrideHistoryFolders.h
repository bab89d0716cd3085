#pragma once
// The history folders themselves: where the old version of a destination file goes, the
// marker file that makes a folder recognisable as history, and moving files in and out.
//
// Layout for a destination file FOLDER/NAME of a run whose history folder name is N (the
// run's start formatted with the entry's OverrideHistoryFormat, "\" making sub-folders):
// - in place: FOLDER/N/NAME, so every destination folder that loses a file gets its own
//   dated sub-folder;
// - separate folder H: H/N/FOLDER/NAME, FOLDER taken below the mount point that holds the
//   destination (its "drive", links resolved), so that the history of a backup disk keeps
//   its place when the disk is mounted elsewhere.
// Each history folder the run creates (H/N, and the folder that receives the file) gets
// the marker: UTF-16 LE with a byte-order mark, line 1 the run's start as
// "yyyy/mm/dd hh:nn:ss", line 2 the full path of the folder holding it, each line ended
// by CR LF. Line 2 lets the expiry tell a real history folder from a copied marker.

#include <mutex>
#include <string>

#include "engine/history/OverrideHistory.h"
#include "engine/records/FileInfo.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"
#include "settings/BackupInfo.h"
#include "settings/DateTime.h"

namespace kiv {

// The fixed date-time form of marker files, whatever the locale, so that history moves
// between machines and is read back the same everywhere.
inline constexpr const char* kHistoryDateTimeFormat = "yyyy/mm/dd hh:nn:ss";

// Start of the temporary names a history file is transformed under, in its own folder.
inline constexpr const char* kHistoryTempPrefix = "KivBackupHistory";

// The dated folder name of a run: HistoryTime in Format, "\" turned into "/".
std::string HistoryFolderName(const std::string& format, TDateTime historyTime);

// The complete bytes of the marker file of Folder for a run started at HistoryTime.
std::string HistoryMarkerBytes(TDateTime historyTime, const std::string& folder);

class TOverrideHistoryFolders : public TOverrideHistory {
 public:
  explicit TOverrideHistoryFolders(TFileSystem& fs = TFileSystem::Default(),
                                   TVolumes& volumes = TVolumes::Default())
      : FFs(fs), FVolumes(volumes) {}
  TOverrideHistoryFolders(const TOverrideHistoryFolders&) = delete;
  TOverrideHistoryFolders& operator=(const TOverrideHistoryFolders&) = delete;

  void SetHistoryTime(TDateTime historyTime) override { FHistoryTime = historyTime; }
  TDateTime HistoryTime() const { return FHistoryTime; }

  // Creates the history folders as needed (with markers; failures there show up as a
  // failed move), then renames DestPath into it, replacing an older copy of the same run.
  // Across file systems the file is copied to a new name beside the copy, flushed, renamed
  // over it, and only then DestPath is deleted. 0, or the code with nothing changed.
  // DestPath that is the temporary of a killed run (a copy, a history transform or a
  // marker; IsAbandonedTemporary) is deleted instead: it holds no version of any file.
  int MoveToHistory(const TBackupFileInfo& record, const std::string& destPath) override;

  // Moves the history copy of DestPath back (replacing what is at DestPath); nothing when
  // there is none. Failures are ignored.
  void RestoreFromHistory(const TBackupFileInfo& record, const std::string& destPath) override;

  // Where MoveToHistory puts DestPath for Entry in this run; nothing is created. May be
  // called from several threads.
  std::string HistoryCopyPath(const TBackupInfo& entry, const std::string& destPath) const;

  // Writes the marker of this run into Folder. Errors are ignored: a folder without a
  // marker is simply not recognised as history.
  void WriteHistoryMarker(const std::string& folder);

  // For a history file that arrives in plain form (extracted from an encrypted entry's
  // working archive): transforms Path in place by Entry's cipher kind with Key, through a
  // new unique file in its folder renamed over it at the end. 0, or the code with Path
  // unchanged and no temporary left. A file moved out of the destination is already in the
  // entry's form and must not be transformed again.
  int TransformHistoryFile(const TBackupInfo& entry, const std::string& key,
                           const std::string& path);

  // Creates Folder with its parents when missing and marks it, and marks an existing
  // Folder that has no marker (its run was killed before writing it); errors are ignored.
  // Folders it creates get Mode (see DestFolderMode).
  void CreateMarkedFolder(const std::string& folder, uint32_t mode);

 private:
  // Rename, or copy + flush + rename + delete across file systems. 0 or the code.
  int MoveFile(const std::string& from, const std::string& to);

  TFileSystem& FFs;
  TVolumes& FVolumes;
  TDateTime FHistoryTime = 0;
  // The last destination folder asked about and its path below its mount point: the
  // mount table is read once per entry, not once per file.
  mutable std::mutex FDriveMutex;
  mutable std::string FDriveFolder;
  mutable std::string FDriveBelow;
};

}  // namespace kiv
