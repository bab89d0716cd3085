#include "engine/run/MemorySavingBackup.h"

#include "engine/run/Backup.h"
#include "engine/run/BackupPlan.h"
#include "engine/run/DestFolder.h"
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
    // The walk goes one level at a time, so a link or bind mount leading back up the tree
    // would make it endless: each folder is entered once.
    std::set<std::pair<uint64_t, uint64_t>> visited;
    FExclusion = std::make_unique<TFolderExclusion>(&entry->SubJectFolderCondition, source, FFs,
                                                    TFolderOrder::foDepthFirst);
    WalkFolder(*entry, source, dest, visited);
    if (FIsStop) {
      return;
    }
  }
}

bool TMemorySavingBackup::IsExcluded(const std::string& path) {
  // The same rule as the normal run's filter, so both runs back up the same files. Folders
  // whose own files alone are excluded (by an attribute) are still walked: their
  // sub-folders are not excluded, and their folder's filter leaves the files out.
  std::string_view relative;
  return FExclusion->RelativeOf(path, relative) && FExclusion->IsTreeExcluded(relative);
}

void TMemorySavingBackup::WalkFolder(const TBackupInfo& entry, const std::string& source,
                                     const std::string& dest,
                                     std::set<std::pair<uint64_t, uint64_t>>& visited) {
  TFileStat stat;
  if (FFs.Stat(source, stat) == 0 && !visited.insert({stat.Device, stat.Inode}).second) {
    return;
  }
  std::vector<TDirEntry> contents;
  const int code = FFs.ListDirectory(source, contents);
  if (entry.IsSubFolder) {
    for (const TDirEntry& item : contents) {
      if (CheckStop(FProgress)) {
        FIsStop = true;
        return;
      }
      if (item.Type != TFileType::ftDirectory || item.Name == "." || item.Name == "..") {
        continue;
      }
      const std::string child = JoinFolderLine(source, item.Name);
      if (IsExcluded(child)) {
        continue;
      }
      WalkFolder(entry, child, JoinFolderLine(dest, item.Name), visited);
      if (FIsStop) {
        return;
      }
    }
  }
  contents.clear();
  ProcessFolder(entry, source, dest);
  if (IsBrokenFolderCode(code)) {
    throw TKivError(BrokenFolderText(code));
  }
}

void TMemorySavingBackup::ProcessFolder(const TBackupInfo& entry, const std::string& source,
                                        const std::string& dest) {
  if (FIsStop) {
    return;
  }
  // One folder as an entry of its own, without sub-folders: only its files are listed,
  // planned and copied, and all of it is freed before the next folder.
  TBackupInfo folderInfo;
  folderInfo.Assign(entry);
  folderInfo.SourceFolder = source;
  folderInfo.DestFolder = dest;
  folderInfo.IsSubFolder = false;
  TBackup backup(FFs);
  backup.SetIsFolderLevel(true);
  backup.SetExclusionSourceFolder(FExclusion->SourceFolder());
  backup.SetScanWorker(FWorker.get());
  backup.SetIsSyncDestinations(false);
  backup.SetIsSilent(FIsSilent);
  backup.SetProgress(FProgress);
  backup.SetOverrideHistory(FHistory);
  backup.SetClock([time = FRunTime] { return time; });
  backup.SetIsMirroringOverrideHistory(FIsMirroringOverrideHistory);
  backup.SetIsFolderAttributeCopy(FIsFolderAttributeCopy);
  backup.SetIsFileCreationTimeCopy(FIsFileCreationTimeCopy);
  backup.AddBackupInfo(folderInfo);
  // The destination folder exists afterwards even when it receives no file. It is made a
  // real folder before anything lists it: a link standing there is replaced, never
  // scanned, mirrored or written through (the rule of the normal run).
  std::string root = entry.DestFolder;
  if (root.size() > 1 && root.back() == '/') root.pop_back();
  const std::string relative = dest.size() > root.size() ? dest.substr(root.size() + 1) : std::string();
  std::string sourceRoot = entry.SourceFolder;
  if (sourceRoot.size() > 1 && sourceRoot.back() == '/') sourceRoot.pop_back();
  // A file the source replaced by this folder goes first, as the parent's mirroring would
  // delete it only after this folder's turn.
  if (!relative.empty()) {
    backup.DeleteFileInTheWay();
  }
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
