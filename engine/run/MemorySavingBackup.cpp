#include "engine/run/MemorySavingBackup.h"

#include <map>
#include <set>

#include "engine/run/Backup.h"
#include "engine/run/BackupPlan.h"
#include "engine/records/DestFolder.h"
#include "engine/run/CaseOnlyRename.h"
#include "engine/scan/FolderInfo.h"
#include "engine/scan/FolderWalk.h"
#include "platform/KeepAwake.h"
#include "platform/KivError.h"
#include "settings/BackupInfo.h"

namespace kiv {

namespace {

// Ends the streamed record however the run ends.
class TLogEnd {
 public:
  explicit TLogEnd(TRunLogStream* log) : FLog(log) {}
  ~TLogEnd() {
    if (FLog != nullptr) {
      try {
        FLog->End();
      } catch (...) {
        // The run's own result matters more than a log that could not be finished.
      }
    }
  }
  TLogEnd(const TLogEnd&) = delete;
  TLogEnd& operator=(const TLogEnd&) = delete;

 private:
  TRunLogStream* FLog;
};

}  // namespace

// Runs every folder of the walk as a folder-level backup once its sub-folders are done.
class TMemorySavingBackup::TFolderRunner : public TFolderVisitor {
 public:
  TFolderRunner(TMemorySavingBackup& run, const TBackupInfo& entry, const std::string& source,
                const std::string& dest)
      : FRun(run),
        FEntry(entry),
        FSource(source),
        FDest(dest),
        FRename(run.FFs, source, dest),
        FIsRenaming(!entry.IsArchiver && !entry.IsHighSpeedFileCheck &&
                    (entry.BackupCondition.BackupType == btCondition ||
                     entry.BackupCondition.IsMirroring)) {}

  // A folder whose name changed in case only takes the source's spelling before anything
  // below it runs: its sub-folders run first and would otherwise make a second folder.
  void FolderOpened(const std::string& relative) override {
    if (FIsRenaming && !FRun.FIsStop) FRename.Rename(relative);
  }

  bool IsStopRequested() override {
    if (!FRun.FIsStop && CheckStop(FRun.FProgress)) FRun.FIsStop = true;
    return FRun.FIsStop;
  }

  // The parent folder's own scan reports the link; here it is only not walked.
  bool IsAvoidedLink(const std::string& relative) override {
    return !FRun.FAvoidedFolder.empty() &&
           LinkLeadsToFolder(FRun.FFs, TFolderWalk::FullPath(FSource, relative),
                             FRun.FAvoidedFolder);
  }

  void WalkedFolderFound(const std::string& relative) override {
    const size_t slash = relative.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    FWalked[parent].push_back(slash == std::string::npos ? relative : relative.substr(slash + 1));
  }

  void FolderFailed(const TFolderFailure& failure) override {
    // A folder that cannot be opened still has its turn: its own scan records why, and a
    // broken medium ends the run after it. A failed listing is handled when it is done.
    if (!failure.IsListing) FolderDone(failure.Relative, failure.Code);
  }

  void FolderDone(const std::string& relative, int code) override {
    FRename.Forget(relative);
    if (FRun.FIsStop) return;
    std::vector<std::string> walked;
    if (const auto found = FWalked.find(relative); found != FWalked.end()) {
      walked = std::move(found->second);
      FWalked.erase(found);
    }
    FRun.ProcessFolder(FEntry, FSource, FDest, relative, std::move(walked));
    if (IsBrokenFolderCode(code)) {
      throw TKivError(BrokenFolderText(code));
    }
  }

 private:
  TMemorySavingBackup& FRun;
  const TBackupInfo& FEntry;
  const std::string& FSource;
  const std::string& FDest;
  // Per folder still open, the names of its sub-folders the walk found walked already.
  std::map<std::string, std::vector<std::string>> FWalked;
  TCaseOnlyRename FRename;
  const bool FIsRenaming;  // the destination is compared with the source at all
};

TMemorySavingBackup::TMemorySavingBackup(TFileSystem& fs) : FFs(fs) {}

void TMemorySavingBackup::Run() {
  FIsStop = false;
  FIsDestinationChanged = false;
  FCopyFileCount = 0;
  FDeleteFileCount = 0;
  FErrorFileCount = 0;
  FMetadataMisses = TMetadataMisses();
  FRunTime = NowBy(FClock);
  if (FLog != nullptr) {
    FLog->Start();
  }
  TLogEnd logEnd(FLog);
  TKeepAwake keepAwake("バックアップ中");
  FWorker = std::make_unique<TScanWorker>();
  // Flushes also when a stop or an error ends the run: what was copied must be on disk.
  struct TFinish {
    TMemorySavingBackup& Run;
    ~TFinish() {
      Run.FWorker.reset();
      Run.SyncDestinations();
    }
  } finish{*this};
  for (const TBackupInfo* entry : FEntries) {
    std::string source = entry->SourceFolder;
    std::string dest = entry->DestFolder;
    if (source.size() > 1 && source.back() == '/') source.pop_back();
    if (dest.size() > 1 && dest.back() == '/') dest.pop_back();
    FExclusion = std::make_unique<TFolderExclusion>(&entry->SubJectFolderCondition, source, FFs,
                                                    TFolderOrder::foDepthFirst);
    // Source folder links are followed as the normal run follows them: each place a
    // folder shows up in is backed up there, a link back up the path is not entered
    // again, and a link to, into or above the destination is never entered. Folders whose
    // own files alone are excluded (by an attribute) are still walked: their sub-folders
    // are not excluded, and their folder's filter leaves the files out.
    if (FFs.ResolvePath(dest, FAvoidedFolder) != 0) FAvoidedFolder.clear();
    TFolderWalk walk;
    walk.IsSubFolder = entry->IsSubFolder;
    walk.IsFollowLinks = true;
    walk.IsEachFolderOnce = false;
    walk.Exclusion = FExclusion.get();
    walk.Order = TWalkOrder::woSubFoldersFirst;
    TFolderRunner runner(*this, *entry, source, dest);
    walk.Walk(source, runner);
    if (FIsStop) {
      return;
    }
  }
}

void TMemorySavingBackup::ProcessFolder(const TBackupInfo& entry, const std::string& sourceRoot,
                                        const std::string& root, const std::string& relative,
                                        std::vector<std::string> walked) {
  if (FIsStop) {
    return;
  }
  // One folder as an entry of its own, without sub-folders: only its files are listed,
  // planned and copied, and all of it is freed before the next folder.
  TBackupInfo folderInfo;
  folderInfo.Assign(entry);
  folderInfo.SourceFolder = TFolderWalk::FullPath(sourceRoot, relative);
  folderInfo.DestFolder = TFolderWalk::FullPath(root, relative);
  folderInfo.IsSubFolder = false;
  TBackup backup(FFs);
  backup.SetIsFolderLevel(true);
  backup.SetExclusionSourceFolder(FExclusion->SourceFolder());
  backup.SetAvoidedFolder(FAvoidedFolder);
  backup.SetWalkedFolders(std::move(walked));
  backup.SetScanWorker(FWorker.get());
  backup.SetIsSyncDestinations(false);
  backup.SetIsSilent(FIsSilent);
  backup.SetProgress(FProgress);
  backup.SetOverrideHistory(FHistory);
  backup.SetClock([time = FRunTime] { return time; });
  backup.SetIsMirroringOverrideHistory(FIsMirroringOverrideHistory);
  backup.SetIsFolderAttributeCopy(FIsFolderAttributeCopy);
  backup.SetIsFileCreationTimeCopy(FIsFileCreationTimeCopy);
  backup.SetTempCipherKey(FTempCipherKey);
  if (FAskOverwrite) {
    backup.SetAskOverwrite([this](const TOverwriteQuestion& question) {
      if (FOverwriteAnswers.IsDecided()) {
        return FOverwriteAnswers.IsYesToAll() ? TOverwriteAnswer::oaYesToAll
                                              : TOverwriteAnswer::oaNoToAll;
      }
      const TOverwriteAnswer answer = FAskOverwrite(question);
      FOverwriteAnswers.Take(answer);
      return answer;
    });
  }
  backup.AddBackupInfo(folderInfo);
  // A file the source replaced by this folder goes first, as the parent's mirroring would
  // delete it only after this folder's turn.
  if (!relative.empty()) {
    backup.DeleteFileInTheWay();
  }
  // The destination folder exists afterwards even when it receives no file. It is made a
  // real folder before anything lists it: a link standing there is replaced, never
  // scanned, mirrored or written through (the rule of the normal run).
  std::set<std::string> created;
  MakeDestFolder(FFs, sourceRoot, root, relative, &created);
  // The folders made here are the run's new folders: they get the attributes the run asks
  // for, as the normal run gives its new folders.
  backup.CopyFolderAttributes(sourceRoot, root, relative, &created);
  backup.Prepare();
  if (backup.IsStop()) {
    FIsStop = true;
    return;
  }
  backup.Backup();
  if (backup.IsStop()) {
    FIsStop = true;
  }
  if (FLog != nullptr) {
    for (const auto& record : backup.CopySuccessFileList()) FLog->Copied(*record);
    for (const auto& record : backup.ErrorFileList()) FLog->Failed(*record);
    for (const TBackupFileInfo* record : backup.DeleteFileList()) FLog->Deleted(*record);
  }
  FIsDestinationChanged = FIsDestinationChanged || backup.IsDestinationChanged();
  FCopyFileCount += backup.CopySuccessFileList().Count();
  FErrorFileCount += backup.ErrorFileList().Count();
  FDeleteFileCount += static_cast<int>(backup.DeleteFileList().size());
  FMetadataMisses.Add(backup.MetadataMisses());
}

void TMemorySavingBackup::SyncDestinations() {
  if (!FIsDestinationChanged) {
    return;  // nothing of ours to wait for
  }
  SyncDestinationFileSystems(FFs, FEntries, [this](std::unique_ptr<TBackupFileInfo> failure) {
    ++FErrorFileCount;
    if (FLog != nullptr) {
      try {
        FLog->Failed(*failure);
      } catch (...) {
        // The count still tells the caller.
      }
    }
  });
}

}  // namespace kiv
