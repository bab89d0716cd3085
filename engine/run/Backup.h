#pragma once
// One backup run over a set of entries, read top to bottom:
//   AddBackupInfo  the entries of the run, in order;
//   Prepare        per entry: scan source and destination, filter, compare, plan
//                  (PrepareEntry) - the preview may then drop items from the plan;
//   Backup         delete what mirroring removes, create the folders the copies need
//                  (DestFolder: real folders, never links), write zip archives
//                  (TZipStep), copy the files (TCopyFiles), create the remaining planned
//                  folders, flush the destination file systems.
// Afterwards the caller reads the success and error lists and the counts for the result,
// the log and the fast file-check database, then frees the run.
//
// Nothing here talks to a window: a TProgress shows what happens and carries stop and
// pause, and the overwrite question goes through a callback.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/history/OverrideHistory.h"
#include "engine/records/BackupInfoAndFile.h"
#include "engine/records/FileInfoList.h"
#include "engine/records/FolderList.h"
#include "engine/records/Progress.h"
#include "engine/run/BackupPlan.h"
#include "engine/run/CopyFiles.h"
#include "engine/scan/FolderInfo.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"
#include "settings/DateTime.h"

namespace kiv {

class TBackup;
class TBackupInfo;
class TScanWorker;

// The zip step of a run: entries with IsArchiver keep their backup as one archive and are
// left out of the file-by-file copy and deletion.
class TZipStep {
 public:
  virtual ~TZipStep() = default;

  // Removes from the archive of each mirroring zip entry the members listed in its delete
  // list (keeping history copies when the entry asks for it); the delete list then names
  // exactly the members removed. Called by the mirroring step before the other entries'
  // deletions.
  virtual void DeleteArchiveEntries(TBackup& backup) = 0;

  // Writes the copy records of every zip entry into its archive; each file ends as a
  // success or an error record of the run. Called after mirroring, before the copy step,
  // unless the run was stopped.
  virtual void ZipEntries(TBackup& backup) = 0;
};

// Start of the names of working files in the work folder: the plain working copies of
// encrypted archives and plain members on their way into history. Each name ends in its
// process's id (see CreateUniqueFile), so the next run removes what a killed one left.
inline constexpr const char* kWorkFilePrefix = "KivBackupWork";

class TBackup {
 public:
  explicit TBackup(TFileSystem& fs = TFileSystem::Default());
  // Frees the plan with every entry and record, and the result lists. A plain working
  // copy still on the disk is deleted (its archive stays as it was): whatever way the run
  // ended, no plain copy of an encrypted archive stays behind.
  ~TBackup();
  TBackup(const TBackup&) = delete;
  TBackup& operator=(const TBackup&) = delete;

  // --- Configuration, before AddBackupInfo / Prepare ---

  // No caption or text is shown, and nobody is asked anything (see TCopyFiles).
  void SetIsSilent(bool value) { FIsSilent = value; }
  bool IsSilent() const { return FIsSilent; }
  // Display, stop and pause for the whole run; null: nothing shown, never stops.
  void SetProgress(TProgress* progress);
  TProgress* Progress() const { return FPlan.Progress(); }
  // Folder for working files (the plain working copies of encrypted archives); empty: the
  // per-user work folder (TSystemInfo::WorkFolder), never the program's folder.
  void SetWorkDir(std::string folder) { FWorkDir = std::move(folder); }
  const std::string& WorkDir() const { return FWorkDir; }
  // The folder working files go into: WorkDir, else the per-user one.
  std::string WorkFolder() const;
  // The key typed for this run, used by encrypted entries that store none. Handed to
  // every entry, also to those added before.
  void SetTempCipherKey(std::string key);
  const std::string& TempCipherKey() const { return FTempCipherKey; }
  // Mirroring also deletes history folders (asked for explicitly on the command line).
  void SetIsMirroringOverrideHistory(bool value) { FPlan.SetIsMirroringOverrideHistory(value); }
  bool IsMirroringOverrideHistory() const { return FPlan.IsMirroringOverrideHistory(); }
  // Created destination folders get the permission bits of their source folders (the
  // owner's write bit is always kept, so later runs can still write into them).
  void SetIsFolderAttributeCopy(bool value) { FIsFolderAttributeCopy = value; }
  bool IsFolderAttributeCopy() const { return FIsFolderAttributeCopy; }
  // Linux cannot set creation times: the option is accepted and copying them is a no-op
  // that succeeds.
  void SetIsFileCreationTimeCopy(bool value) { FIsFileCreationTimeCopy = value; }
  bool IsFileCreationTimeCopy() const { return FIsFileCreationTimeCopy; }
  // One folder at a time (the memory-saving run): entries are planned without sub-folders,
  // both sides list their direct sub-folders, and a mirrored destination sub-folder that
  // the source lacks is deleted with its contents (history folders excepted).
  void SetIsFolderLevel(bool value) { FIsFolderLevel = value; }
  // A restore: the entries copy backups back into the users' folders, where links are
  // the users' own and stay (see RestoreLinks.h and PrepareEntry's IsRestore).
  void SetIsRestore(bool value) { FIsRestore = value; }
  bool IsRestore() const { return FIsRestore; }
  // Folder level: the source folder of the whole tree the entries' folders belong to, so
  // that folder exclusions are tested below it, as in a normal run. Empty: each entry's
  // SourceFolder.
  void SetExclusionSourceFolder(std::string folder) { FExclusionSourceFolder = std::move(folder); }
  // Folder level: the destination of the whole tree with its links resolved; a source link
  // leading to, into or above it is left out (reported), as in a normal run. Empty: each
  // entry's DestFolder.
  void SetAvoidedFolder(std::string folder) { FAvoidedFolder = std::move(folder); }
  // Folder level: the names of sub-folders the whole tree's walk did not enter because it
  // had walked them already (links back up the path); they get no destination folder.
  void SetWalkedFolders(std::vector<std::string> names) { FWalkedFolders = std::move(names); }
  // Scans the source on this long-lived thread instead of one per entry (not owned).
  void SetScanWorker(TScanWorker* worker) { FScanWorker = worker; }
  // Whether Backup ends by flushing the destination file systems (default true); a caller
  // running many small runs flushes once at its end instead.
  void SetIsSyncDestinations(bool value) { FIsSyncDestinations = value; }
  // The fast file-check database of the run (not owned; may be null).
  void SetBackupHistoryDB(TBackupHistoryListing* database) { FBackupHistoryDB = database; }
  // Keeps replaced and deleted files of history entries (not owned; may be null, see
  // OverrideHistory.h for what a run without one does).
  void SetOverrideHistory(TOverrideHistory* history) { FHistory = history; }
  TOverrideHistory* OverrideHistory() const { return FHistory; }
  // Writes the archives of zip entries (not owned). Without one, the files of zip entries
  // become error records (code 50) and their archives are not touched.
  void SetZipStep(TZipStep* zipStep) { FZipStep = zipStep; }
  // The overwrite question of a visible run; empty: behave as a silent run.
  void SetAskOverwrite(TAskOverwrite ask) { FAskOverwrite = std::move(ask); }
  const TAskOverwrite& AskOverwriteHandler() const { return FAskOverwrite; }
  // Where mirroring with the recycle bin sends files; default: the user's trash.
  void SetTrash(TTrash& trash) { FTrash = &trash; }
  // The clock that dates the run's history folders.
  void SetClock(TClock clock) { FClock = std::move(clock); }
  TFileSystem& FileSystem() { return FFs; }

  // --- The run ---

  // Appends Info to the run. Removes one trailing "/" from its SourceFolder and DestFolder
  // (the entry itself changes; "/" stays "/"). Info is borrowed and must outlive the run.
  void AddBackupInfo(TBackupInfo& info);

  // Builds the plan of every entry in the order added. A stop sets IsStop and returns with
  // the plan made so far. Throws TKivError when an entry cannot be planned (see
  // PrepareEntry) or the working copy of an encrypted zip entry cannot be made in the
  // work folder; the run then ends. Working files that killed runs left in the work
  // folder are deleted first.
  void Prepare();

  // Executes the plan: folders, mirroring, zip step, copies, planned folders; then flushes
  // the destination file systems, so that a run that reports success survives a power cut
  // right after it. A stop ends the current step and skips the later ones (the counts then
  // stay 0). Per-file failures become error records; nothing is thrown for them.
  void Backup();

  // --- Results ---

  TBackupPlan& Plan() { return FPlan; }
  TBackupInfoAndFileList& InfoAndFileList() { return FPlan.InfoAndFileList(); }
  // One record per file written; its FileName is the destination file (for zip entries,
  // the source file added to the archive).
  TFileInfoList& CopySuccessFileList() { return FCopySuccessFileList; }
  // One record per failure of the run, from scanning and from copying; Attr holds the
  // Windows-numbered error code.
  TFileInfoList& ErrorFileList() { return FPlan.ErrorFileList(); }
  const TFileInfoView& CopyFileList() { return FPlan.CopyFileList(); }
  // After Backup: the files really deleted (or moved into history).
  const TFileInfoView& DeleteFileList() { return FPlan.DeleteFileList(); }
  TFolderList& CopyFolderList() { return FPlan.CopyFolderList(); }
  TFolderList& DeleteFolderList() { return FPlan.DeleteFolderList(); }
  bool DeleteCopyFileList(const TFileInfo* record) { return FPlan.DeleteCopyFileList(record); }

  // After Backup: the copied files whose permission bits, times or extended attributes
  // the destination refused (they count as copied; the run reports them once).
  const TMetadataMisses& MetadataMisses() const { return FMetadataMisses; }

  bool IsStop() const { return FPlan.IsStop(); }
  int CopyFileCount() const { return FCopyFileCount; }
  int DeleteFileCount() const { return FDeleteFileCount; }
  int ErrorFileCount() const { return FErrorFileCount; }
  // For a folder-level run of a mirroring entry: deletes (or hands to the history) the
  // file that stands at the entry's destination folder, where the source now has a folder
  // of that name, as the parent folder's mirroring would; the record joins the entry's
  // delete list. True when nothing stands in the way any more.
  bool DeleteFileInTheWay();

  // Copies the attributes the run asks for (creation time, permission bits) from each
  // folder of SourceRoot + "/" + RelativeFolder to its counterpart under DestRoot, from
  // the top down; only to folders in Restriction when one is given. Failures are ignored.
  // The memory-saving run calls it for the folders it makes itself.
  void CopyFolderAttributes(const std::string& sourceRoot, const std::string& destRoot,
                            const std::string& relativeFolder,
                            const std::set<std::string>* restriction);

  // After Backup: the run may have written to a destination (copied, deleted, created a
  // folder, or failed somewhere on the way), so its file systems need a flush.
  bool IsDestinationChanged();
  // The start of Backup; names the history folders of the run.
  TDateTime HistoryTime() const { return FHistoryTime; }

 private:
  // The steps of Backup, in order.
  void DeleteMirroredFiles();
  // Gives destination folders the source's spelling where it changed in ASCII case only.
  void RenameCaseOnlyFolders();
  void CreateCopyFolders();
  void ZipEntries();
  void CopyFiles();
  void CreatePlannedFolders();
  void SyncDestinations();

  // Shows Caption (and, when asked, the same text) unless the run is silent; true when
  // something was shown.
  bool ShowProgressWindow(const std::string& caption, bool showText);
  void ShowProgressText(const std::string& text);
  // Sets IsStop and returns true when the progress asks to stop.
  bool StopCheck();
  bool IsShown() const { return !FIsSilent && Progress() != nullptr; }

  // Deletes the destination files of one entry's delete list, leaving in the list exactly
  // the files deleted or handed to the history.
  void DeleteEntryFiles(TBackupInfoAndFile& entry);
  // Deletes (or hands to the history) the destination file Path of Record; false when it
  // is still there. An old version that cannot go to history becomes an error record.
  bool DeleteDestFile(const TBackupFileInfo& record, const std::string& path, TTrash& trash);
  // Deletes Folder with everything in it for Entry, recording each file that went in the
  // entry's delete list; a folder holding the history marker stays with its contents
  // unless history folders are mirrored too.
  void DeleteFolderTree(TBackupInfoAndFile& entry, const std::string& folder);
  // Creates the plain working copy of an encrypted zip entry, empty, as a new file of this
  // run in the work folder (its owner's alone); throws TSystemError when it cannot.
  void NameWorkingCopy(TBackupInfoAndFile& entry);
  // Deletes the working copy of an entry that has nothing to do.
  void DropUnneededWorkingCopy(TBackupInfoAndFile& entry);
  // Deletes the working files of ended processes in the work folder (a killed run's).

  TFileSystem& FFs;
  TBackupPlan FPlan;
  TFileInfoList FCopySuccessFileList;
  TMetadataMisses FMetadataMisses;
  TBackupHistoryListing* FBackupHistoryDB = nullptr;
  TOverrideHistory* FHistory = nullptr;
  TZipStep* FZipStep = nullptr;
  TScanWorker* FScanWorker = nullptr;
  TTrash* FTrash = nullptr;
  TClock FClock;
  TAskOverwrite FAskOverwrite;
  std::string FWorkDir;
  std::string FTempCipherKey;
  TDateTime FHistoryTime = 0;
  bool FIsSilent = false;
  bool FIsFolderLevel = false;
  bool FIsRestore = false;
  std::string FExclusionSourceFolder;
  std::string FAvoidedFolder;
  std::vector<std::string> FWalkedFolders;
  bool FIsSyncDestinations = true;
  bool FIsFolderAttributeCopy = false;
  bool FIsFileCreationTimeCopy = false;
  int FCopyFileCount = 0;
  int FDeleteFileCount = 0;
  int FErrorFileCount = 0;
};

// Flushes the file system of each entry's destination folder, once per device. Each flush
// that fails gives Failed an error record naming the folder, with the code in Attr.
void SyncDestinationFileSystems(
    TFileSystem& fs, const std::vector<const TBackupInfo*>& entries,
    const std::function<void(std::unique_ptr<TBackupFileInfo>)>& failed);

}  // namespace kiv
