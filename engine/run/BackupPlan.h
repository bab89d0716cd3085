#pragma once
// The plan of one run: the entries with the files each one copies and deletes, the
// folders the run creates and removes, and the per-file failures met while planning.
// Prepare fills it entry by entry (PrepareEntry), the preview may drop items from it,
// and the backup step executes what is left.
//
// The plan owns the entries and, through them, every planned record. The run-wide file
// views own nothing: they are rebuilt from the entries each time they are read, and
// taking a record out of a view takes it out of the entry list that holds it.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records/BackupInfoAndFile.h"
#include "engine/records/FileInfo.h"
#include "engine/records/FileInfoList.h"
#include "engine/records/FolderList.h"
#include "engine/records/Progress.h"

namespace kiv {

class TBackupInfo;

class TBackupPlan {
 public:
  TBackupPlan();
  ~TBackupPlan();
  TBackupPlan(const TBackupPlan&) = delete;
  TBackupPlan& operator=(const TBackupPlan&) = delete;

  // Appends an entry of the run with empty copy and delete lists; the entry object is
  // borrowed and must outlive the plan.
  TBackupInfoAndFile& AddBackupInfo(const TBackupInfo& info);
  TBackupInfoAndFileList& InfoAndFileList() { return FInfoAndFileList; }

  // Full destination paths of the folders to create and to remove, each with its entry.
  TFolderList& CopyFolderList() { return FCopyFolderList; }
  TFolderList& DeleteFolderList() { return FDeleteFolderList; }
  // Full destination paths, each with its entry, of source folders the destination holds
  // only under a name that differs in ASCII case: the run gives them the source's spelling
  // (TCaseOnlyRename) before it copies.
  TFolderList& CaseRenameFolderList() { return FCaseRenameFolderList; }
  // Per-file failures of the run (Attr = the Windows error code): scan errors so far.
  TFileInfoList& ErrorFileList() { return FErrorFileList; }

  // Every entry's copy records, entries in run order; rebuilt on each call.
  const TFileInfoView& CopyFileList();
  // Every entry's delete records, likewise; also sets DeleteFileCount to its length.
  const TFileInfoView& DeleteFileList();
  int DeleteFileCount() const { return FDeleteFileCount; }

  // Removes Record from whichever entry's copy list holds it and frees it. False when no
  // copy list holds it (nothing changes then).
  bool DeleteCopyFileList(const TFileInfo* record);
  // Takes each of Records out of the first entry list (copy or delete) that holds it and
  // out of the cached views, and hands it to the caller instead of freeing it. Records no
  // entry holds are skipped. One pass over the entry lists, however many records.
  std::vector<std::unique_ptr<TBackupFileInfo>> RemoveFromViews(
      std::span<const TFileInfo* const> records);
  std::unique_ptr<TBackupFileInfo> RemoveFromViews(const TFileInfo* record);

  // Polled for stop by the planning steps; may be null (never stops).
  void SetProgress(TProgress* progress) { FProgress = progress; }
  TProgress* Progress() const { return FProgress; }
  // Mirroring also removes history folders (the run asked for it explicitly).
  void SetIsMirroringOverrideHistory(bool value) { FIsMirroringOverrideHistory = value; }
  bool IsMirroringOverrideHistory() const { return FIsMirroringOverrideHistory; }
  // Set by a step whose stop check fired; the step returned at once. Later steps of the
  // run check it and do nothing.
  bool IsStop() const { return FIsStop; }
  void SetIsStop(bool value) { FIsStop = value; }

  // Plans the destination folders the entry lacks: each source folder line (relative,
  // "" for the root) that the destination folder lines do not hold, as DestFolder +
  // separator + line; a line they hold only in another ASCII case goes to
  // CaseRenameFolderList. Does nothing for entries on the fast file check or zip
  // archives, whose destination folder lines are not a listing of the disk.
  void PlanFolderCreation(TBackupInfoAndFile& entry, TFolderList& sourceFolders,
                          TFolderList& destFolders);

  // For a mirroring entry, plans the deletion of every destination record whose relative
  // name the filtered source list lacks (so files the filters left out are deleted too)
  // and, unless the entry uses the fast file check, of every destination folder line the
  // source folder lines lack. Records and folder lines at or below a line of
  // SkippedFolders (source folders that could not be read) are never planned: a folder
  // the scan could not see is not a folder the source lost. Then protects the history
  // folders unless IsMirroringOverrideHistory. The file lists keep their order.
  void PlanMirroring(TBackupInfoAndFile& entry, const TFileInfoList& sourceFiles,
                     const TFileInfoList& destFiles, TFolderList& sourceFolders,
                     TFolderList& destFolders, TFolderList* skippedFolders = nullptr);

  // Takes every folder holding the history marker, with everything below it, out of the
  // entry's delete list, and the marker folder's own line out of DeleteFolderList. Its
  // sub-folder lines stay: they still hold files, so the folder removal leaves them.
  void ProtectHistoryFolders(TBackupInfoAndFile& entry);

 private:
  // Sets IsStop and returns true when the progress asks to stop.
  bool StopCheck();

  TBackupInfoAndFileList FInfoAndFileList;
  TFolderList FCopyFolderList;
  TFolderList FDeleteFolderList;
  TFolderList FCaseRenameFolderList;
  TFileInfoList FErrorFileList;
  TFileInfoView FCopyView;
  TFileInfoView FDeleteView;
  int FDeleteFileCount = 0;
  TProgress* FProgress = nullptr;
  bool FIsMirroringOverrideHistory = false;
  bool FIsStop = false;
};

}  // namespace kiv
