#pragma once
// The memory-saving run: instead of listing every file of an entry before copying, it walks
// the source tree one folder at a time (sub-folders before their parent) and scans, filters,
// compares, mirrors and copies just that folder, so memory holds one folder's files only.
// Each folder's results go to the streamed log right away; only the counts add up.

#include <memory>
#include <string>
#include <vector>

#include "engine/filter/FolderExclusion.h"
#include "engine/history/OverrideHistory.h"
#include "engine/records/Progress.h"
#include "engine/run/CopyFiles.h"
#include "engine/run/RunLogStream.h"
#include "engine/scan/ScanWorker.h"
#include "platform/FileSystem.h"

namespace kiv {

class TBackupInfo;

class TMemorySavingBackup {
 public:
  explicit TMemorySavingBackup(TFileSystem& fs = TFileSystem::Default());
  TMemorySavingBackup(const TMemorySavingBackup&) = delete;
  TMemorySavingBackup& operator=(const TMemorySavingBackup&) = delete;

  void SetIsSilent(bool value) { FIsSilent = value; }
  // Display, stop and pause; null: nothing shown, never stops.
  void SetProgress(TProgress* progress) { FProgress = progress; }
  // Keeps replaced and deleted files of history entries (not owned; may be null).
  void SetOverrideHistory(TOverrideHistory* history) { FHistory = history; }
  void SetIsMirroringOverrideHistory(bool value) { FIsMirroringOverrideHistory = value; }
  // As for a normal run (TBackup): the folders the run creates get their source folders'
  // permission bits; creation times (a no-op on Linux).
  void SetIsFolderAttributeCopy(bool value) { FIsFolderAttributeCopy = value; }
  void SetIsFileCreationTimeCopy(bool value) { FIsFileCreationTimeCopy = value; }
  // The key typed for this run, for encrypted entries that store none (see TBackup).
  void SetTempCipherKey(std::string key) { FTempCipherKey = std::move(key); }
  // The overwrite question of a visible run; its "to all" answers hold for the whole run,
  // not only for the folder where they were given. Empty: behave as a silent run.
  void SetAskOverwrite(TAskOverwrite ask) { FAskOverwrite = std::move(ask); }
  // The streamed log record (not owned); null: no log.
  void SetLogStream(TRunLogStream* log) { FLog = log; }
  // The clock read once when the run starts: every folder's history copies go into the
  // one dated history folder of that moment.
  void SetClock(TClock clock) { FClock = std::move(clock); }
  // Appends Info to the run; borrowed, must outlive the run. A trailing "/" of its folders
  // is ignored.
  void AddBackupInfo(const TBackupInfo& info) { FEntries.push_back(&info); }

  // Runs every entry in order. The log record is started first and always ended, also by
  // a stop or an error. Throws TKivError when a folder cannot be read because the medium
  // is broken, or when an entry cannot be planned. The destination file systems are
  // flushed once at the end (also after a stop or an error), not after every folder.
  void Run();

  bool IsStop() const { return FIsStop; }
  int CopyFileCount() const { return FCopyFileCount; }
  int DeleteFileCount() const { return FDeleteFileCount; }
  int ErrorFileCount() const { return FErrorFileCount; }
  // The copied files whose metadata the destination refused, over all folders.
  const TMetadataMisses& MetadataMisses() const { return FMetadataMisses; }

 private:
  class TFolderRunner;  // runs each folder of the walk

  // Runs the folder Relative (below the entry's SourceRoot and Root, both without a
  // trailing "/") as a backup of its own files. Walked: the names of its sub-folders the
  // walk did not enter because it had walked them already.
  void ProcessFolder(const TBackupInfo& entry, const std::string& sourceRoot,
                     const std::string& root, const std::string& relative,
                     std::vector<std::string> walked);
  // Flushes each destination file system once; a failure counts as a failed file.
  void SyncDestinations();

  TFileSystem& FFs;
  TProgress* FProgress = nullptr;
  TOverrideHistory* FHistory = nullptr;
  TRunLogStream* FLog = nullptr;
  std::vector<const TBackupInfo*> FEntries;
  // Every folder's source scan runs on this one thread (alive during Run).
  std::unique_ptr<TScanWorker> FWorker;
  // The excluded folders of the entry being walked.
  std::unique_ptr<TFolderExclusion> FExclusion;
  // The destination of the entry being walked, links resolved as far as it exists.
  std::string FAvoidedFolder;
  bool FIsSilent = false;
  std::string FTempCipherKey;
  TAskOverwrite FAskOverwrite;
  TOverwriteAnswers FOverwriteAnswers;  // over all folders of the run
  bool FIsMirroringOverrideHistory = false;
  bool FIsFolderAttributeCopy = false;
  bool FIsFileCreationTimeCopy = false;
  TClock FClock;
  TDateTime FRunTime = 0;
  bool FIsStop = false;
  bool FIsDestinationChanged = false;
  int FCopyFileCount = 0;
  int FDeleteFileCount = 0;
  int FErrorFileCount = 0;
  TMetadataMisses FMetadataMisses;
};

}  // namespace kiv
