#include "engine/run/Backup.h"

#include <functional>
#include <map>
#include <set>
#include <unordered_set>

#include "engine/records/DestFolder.h"
#include "engine/run/CaseOnlyRename.h"
#include "engine/run/PrepareEntry.h"
#include "platform/ErrorCode.h"
#include "platform/KeepAwake.h"
#include "platform/SystemInfo.h"
#include "settings/BackupInfo.h"
#include "settings/Func.h"
#include "settings/SystemHelpers.h"

namespace kiv {

namespace {

constexpr uint32_t kOwnerWrite = 0200;

// "a/b/" -> "a/b"; "/" stays "/".
std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

// Removes one trailing separator; "/" stays "/".
void RemoveOneTrailingSeparator(std::string& path) {
  if (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
}

// The folder line's path below DestFolder, without separators at either end.
std::string RelativeToDest(const std::string& line, const std::string& destFolder) {
  const std::string prefix = JoinFolderLine(destFolder, "");
  if (line.size() < prefix.size() || line.compare(0, prefix.size(), prefix) != 0) {
    return std::string();
  }
  std::string relative = WithoutTrailingSeparator(line.substr(prefix.size()));
  return relative == "/" ? std::string() : relative;
}

// Clears the marquee when a step ends, also by an exception.
class TMarqueeOff {
 public:
  explicit TMarqueeOff(TProgress* progress) : FProgress(progress) {}
  ~TMarqueeOff() {
    if (FProgress != nullptr) {
      FProgress->SetMarquee(false);
    }
  }
  TMarqueeOff(const TMarqueeOff&) = delete;
  TMarqueeOff& operator=(const TMarqueeOff&) = delete;

 private:
  TProgress* FProgress;
};

}  // namespace

TBackup::TBackup(TFileSystem& fs) : FFs(fs) {}

TBackup::~TBackup() {
  for (const auto& entry : FPlan.InfoAndFileList()) {
    if (!entry->CipherArchiveTempFileName.empty()) {
      FFs.DeleteFile(entry->CipherArchiveTempFileName);
    }
  }
}

std::string TBackup::WorkFolder() const {
  return WithoutTrailingSeparator(FWorkDir.empty() ? TSystemInfo::Default().WorkFolder() : FWorkDir);
}

void TBackup::SetProgress(TProgress* progress) { FPlan.SetProgress(progress); }

void TBackup::SetTempCipherKey(std::string key) {
  FTempCipherKey = std::move(key);
  for (const auto& entry : FPlan.InfoAndFileList()) {
    entry->SetTempCipherKey(FTempCipherKey);
  }
}

void TBackup::AddBackupInfo(TBackupInfo& info) {
  RemoveOneTrailingSeparator(info.SourceFolder);
  RemoveOneTrailingSeparator(info.DestFolder);
  FPlan.AddBackupInfo(info).SetTempCipherKey(FTempCipherKey);
}

bool TBackup::ShowProgressWindow(const std::string& caption, bool showText) {
  if (!IsShown()) {
    return false;
  }
  Progress()->SetCaption(caption);
  if (showText) {
    Progress()->SetText(caption);
  }
  return true;
}

void TBackup::ShowProgressText(const std::string& text) {
  if (IsShown()) {
    Progress()->SetText(text);
  }
}

bool TBackup::StopCheck() {
  if (CheckStop(Progress())) {
    FPlan.SetIsStop(true);
  }
  return FPlan.IsStop();
}

// --- Prepare ---

void TBackup::Prepare() {
  TKeepAwake keepAwake("バックアップの準備中");
  FPlan.SetIsStop(false);
  if (IsShown()) {
    Progress()->SetMarquee(true);
  }
  TMarqueeOff marqueeOff(IsShown() ? Progress() : nullptr);

  TPrepareEntryOptions options;
  options.IsSilent = FIsSilent;
  options.BackupHistoryDB = FBackupHistoryDB;
  options.FileSystem = &FFs;
  options.Worker = FScanWorker;
  options.IsFolderLineList = FIsFolderLevel;
  options.ExclusionSourceFolder = FExclusionSourceFolder;
  options.IsRestore = FIsRestore;
  options.AvoidedFolder = FAvoidedFolder;
  options.WalkedFolders = FWalkedFolders;
  if (!FIsFolderLevel) {
    // A killed run's plain copy of an encrypted archive would otherwise lie there for good.
    RemoveAbandonedTemporaries(FFs, WorkFolder(), kWorkFilePrefix);
  }
  TBackupInfoAndFileList& entries = FPlan.InfoAndFileList();
  for (int index = 0; index < entries.Count(); ++index) {
    TBackupInfoAndFile& entry = entries[index];
    NameWorkingCopy(entry);
    PrepareEntry(entry, FPlan, options);
    if (FPlan.IsStop()) {
      return;
    }
    DropUnneededWorkingCopy(entry);
  }
}

void TBackup::NameWorkingCopy(TBackupInfoAndFile& entry) {
  const TBackupInfo& info = *entry.BackupInfo;
  if (!info.IsCipher || !info.IsArchiver || !entry.CipherArchiveTempFileName.empty()) {
    return;
  }
  // A name of this run alone, created exclusively and readable by its owner only: two runs
  // started at once never share a working copy, and no other user reads the plain archive.
  const std::string folder = WorkFolder();
  if (folder.empty()) {
    throw MakeSystemError("作業ファイルを作成できません", info.Title, kErrorPathNotFound);
  }
  FFs.CreateDirs(folder, 0700);  // a failure shows in the creation below
  std::string path;
  const int code = FFs.CreateUniqueFile(folder, kWorkFilePrefix, path);
  if (code != 0) {
    throw MakeSystemError("作業ファイルを作成できません", folder, code);
  }
  entry.CipherArchiveTempFileName = path;
  entry.IsWorkingCopyChanged = false;
}

void TBackup::DropUnneededWorkingCopy(TBackupInfoAndFile& entry) {
  if (entry.CipherArchiveTempFileName.empty()) {
    return;
  }
  // Without a zip step nothing updates the archive, and the decrypted copy must not stay
  // on the disk.
  const bool isUnneeded =
      FZipStep == nullptr || (entry.CopyFileList.Count() == 0 && entry.DeleteFileList.Count() == 0);
  if (!isUnneeded) {
    return;
  }
  const int code = FFs.DeleteFile(entry.CipherArchiveTempFileName);
  if (code == 0 || code == kErrorFileNotFound) {
    entry.CipherArchiveTempFileName.clear();
  }
}

// --- Backup ---

void TBackup::Backup() {
  FCopyFileCount = 0;
  FDeleteFileCount = 0;
  FErrorFileCount = 0;
  FMetadataMisses = TMetadataMisses();
  TKeepAwake keepAwake("バックアップ中");
  FHistoryTime = NowBy(FClock);
  if (FHistory != nullptr) {
    FHistory->SetHistoryTime(FHistoryTime);
  }

  // Mirroring first: a file (or a link) the source replaced by a folder of the same name
  // must be gone before that folder can be made, so the swap completes in one run.
  if (!IsStop()) {
    DeleteMirroredFiles();
  }
  // After mirroring (whose records name the old spelling), before anything is copied
  // into the folders by their new one. Never in a restore: the destination is the
  // user's own folder, whose names are the user's to choose.
  if (!IsStop() && !FIsRestore) {
    RenameCaseOnlyFolders();
  }
  if (!IsStop()) {
    CreateCopyFolders();
  }
  if (!IsStop()) {
    ZipEntries();
  }
  if (!IsStop()) {
    CopyFiles();
  }
  if (!IsStop()) {
    CreatePlannedFolders();
  }
  // Also after a stop: what was copied so far must be on the disk. A run that wrote
  // nothing leaves the flush out: it would only wait for other programs' writes.
  if (FIsSyncDestinations && IsDestinationChanged()) {
    SyncDestinations();
  }

  if (!IsStop()) {
    FCopyFileCount = FCopySuccessFileList.Count();
    FErrorFileCount = ErrorFileList().Count();
    FDeleteFileCount = static_cast<int>(FPlan.DeleteFileList().size());
  }
}

void TBackup::RenameCaseOnlyFolders() {
  TFolderList& folders = FPlan.CaseRenameFolderList();
  if (folders.Count() == 0) {
    return;
  }
  // The lines are sorted, so a parent comes before its sub-folders and is renamed first.
  const TBackupInfo* lastInfo = nullptr;
  std::unique_ptr<TCaseOnlyRename> rename;
  for (const TFolderLine& line : folders.Lines()) {
    if (line.BackupInfo == nullptr) {
      continue;
    }
    const TBackupInfo& info = *line.BackupInfo;
    if (&info != lastInfo) {
      lastInfo = &info;
      rename = std::make_unique<TCaseOnlyRename>(FFs, info.SourceFolder, info.DestFolder);
    }
    rename->Rename(RelativeToDest(line.Line, info.DestFolder));
  }
}

void TBackup::CreateCopyFolders() {
  ShowProgressWindow("コピー中...", true);

  // Exact names, not the suite's name comparison: on a case-sensitive destination "Docs"
  // and "docs" are two folders, and each must exist before its files are copied.
  struct TNeeded {
    const TBackupInfo* Info;
    std::string Relative;
    bool IsArchive;
  };
  std::map<std::string, TNeeded> needed;
  for (const auto& entry : FPlan.InfoAndFileList()) {
    const TBackupInfo& info = *entry->BackupInfo;
    if (info.IsArchiver) {
      if (entry->CopyFileList.Count() > 0) {
        needed.emplace(info.DestFolder, TNeeded{&info, std::string(), true});
      }
      continue;
    }
    const TFolderPath* lastFolder = nullptr;
    for (const auto& record : entry->CopyFileList) {
      // Records of one folder share their folder object and mostly follow each other.
      if (record->Folder() && record->Folder().get() == lastFolder) {
        continue;
      }
      lastFolder = record->Folder().get();
      const std::string& relative = record->RelativePath();
      needed.emplace(relative.empty() ? info.DestFolder : JoinFolderLine(info.DestFolder, relative),
                     TNeeded{&info, relative, false});
    }
  }

  const bool isAttributeCopy = FIsFolderAttributeCopy || FIsFileCreationTimeCopy;
  int index = 0;
  for (const auto& [folder, item] : needed) {
    if (index++ % 5 == 0 && StopCheck()) {
      return;
    }
    const TBackupInfo& info = *item.Info;
    std::set<std::string> created;
    // A failure shows later, as the error of each file copied into the folder.
    MakeDestFolder(FFs, info.SourceFolder, info.DestFolder, item.Relative, &created,
                   !FIsRestore);
    if (!item.IsArchive && isAttributeCopy && !created.empty()) {
      CopyFolderAttributes(info.SourceFolder, info.DestFolder, item.Relative, &created);
    }
  }
}

void TBackup::CopyFolderAttributes(const std::string& sourceRoot, const std::string& destRoot,
                                   const std::string& relativeFolder,
                                   const std::set<std::string>* restriction) {
  if (!FIsFolderAttributeCopy && !FIsFileCreationTimeCopy) {
    return;
  }
  std::string source = sourceRoot;
  std::string dest = destRoot;
  size_t start = 0;
  while (start < relativeFolder.size()) {
    size_t end = relativeFolder.find('/', start);
    if (end == std::string::npos) {
      end = relativeFolder.size();
    }
    const std::string_view component(relativeFolder.data() + start, end - start);
    start = end + 1;
    if (component.empty()) {
      continue;
    }
    source = JoinFolderLine(source, component);
    dest = JoinFolderLine(dest, component);
    if (restriction != nullptr && !restriction->contains(dest)) {
      continue;
    }
    // Creation times cannot be set on Linux; that part succeeds without doing anything.
    if (FIsFolderAttributeCopy) {
      // The owner's write bit stays: a folder without it refuses new entries on Linux
      // (Windows ignores a folder's read-only attribute), and this run and later ones
      // must still write into it.
      TFileStat stat;
      if (FFs.StatTarget(source, stat) == 0) {
        FFs.SetMode(dest, (stat.Mode & 07777) | kOwnerWrite);
      }
    }
  }
}

void TBackup::DeleteMirroredFiles() {
  TBackupInfoAndFileList& entries = FPlan.InfoAndFileList();
  if (entries.IsDeleteFile() && ShowProgressWindow("ミラーリング中...", true)) {
    Progress()->SetMarquee(true);
  }
  TMarqueeOff marqueeOff(IsShown() ? Progress() : nullptr);

  if (FZipStep != nullptr) {
    FZipStep->DeleteArchiveEntries(*this);
  } else {
    // Nothing removes archive members: none is listed as deleted.
    for (const auto& entry : entries) {
      if (entry->BackupInfo->IsArchiver) {
        entry->DeleteFileList.Clear();
      }
    }
  }

  for (const auto& entry : entries) {
    if (!entry->BackupInfo->IsArchiver) {
      DeleteEntryFiles(*entry);
    }
  }
  if (IsStop()) {
    return;
  }

  // Deepest folders first, so that a parent emptied by its children's removal goes too.
  TFolderList& folders = FPlan.DeleteFolderList();
  for (int index = folders.Count() - 1; index >= 0; --index) {
    const TFolderLine& line = folders[index];
    if (index % 10 == 0) {
      ShowProgressText(line.Line);
      if (StopCheck()) {
        return;
      }
    }
    if (line.BackupInfo == nullptr || line.BackupInfo->IsArchiver) {
      continue;
    }
    // Only empty folders go; looking first also spares a read-only folder that still holds
    // files the forced removal's change of its mode.
    std::vector<TDirEntry> contents;
    if (FFs.ListDirectory(line.Line, contents) == 0 && contents.empty()) {
      ForceRemoveDir(line.Line, FFs);
    } else if (FIsFolderLevel && !contents.empty()) {
      // A folder-level plan never saw what lies below the destination's sub-folders.
      for (const auto& entry : FPlan.InfoAndFileList()) {
        if (entry->BackupInfo == line.BackupInfo) {
          DeleteFolderTree(*entry, line.Line);
          break;
        }
      }
    }
  }
}

void TBackup::DeleteEntryFiles(TBackupInfoAndFile& entry) {
  TFileInfoList& records = entry.DeleteFileList;
  if (IsStop()) {
    records.Clear();  // not reached: nothing of it was deleted
    return;
  }
  const TBackupInfo& info = *entry.BackupInfo;
  TTrash& trash = FTrash != nullptr ? *FTrash : TTrash::Default();
  std::unordered_set<const TBackupFileInfo*> kept;
  int index = 0;
  for (; index < records.Count(); ++index) {
    const TBackupFileInfo& record = records[index];
    if (index % 20 == 0) {
      ShowProgressText(record.FileName());
      if (StopCheck()) {
        break;
      }
    }
    const std::string path = JoinFolderLine(info.DestFolder, record.RelativeName());
    if (!DeleteDestFile(record, path, trash)) {
      kept.insert(&record);
    }
  }
  // The records a stop left unreached were not deleted either.
  for (int rest = index; rest < records.Count(); ++rest) {
    kept.insert(&records[rest]);
  }
  if (!kept.empty()) {
    records.RemoveIf([&](const TBackupFileInfo& record) { return kept.contains(&record); });
  }
}

bool TBackup::DeleteDestFile(const TBackupFileInfo& record, const std::string& path,
                             TTrash& trash) {
  const TBackupInfo& info = *record.BackupInfo;
  if (info.IsOverrideHistory) {
    if (FHistory != nullptr) {
      // An old version that cannot go to history is kept rather than deleted.
      if (const int code = FHistory->MoveToHistory(record, path); code != 0) {
        ErrorFileList().Add(MakeErrorRecord(record, code));
        return false;
      }
      return true;
    }
    // Without a history the old version would be lost: leave it and say so.
    TFileStat stat;
    if (FFs.Stat(path, stat) == 0) {
      ErrorFileList().Add(MakeErrorRecord(record, kErrorHistoryUnavailable));
      return false;
    }
    return true;
  }
  if (info.IsRecycleBin ? MoveToRecycleBin(path, trash) : ForceDeleteFile(path, FFs)) {
    return true;
  }
  // Gone already (another run of the same settings removed it meanwhile): the deletion's
  // aim is reached.
  TFileStat stat;
  const int code = FFs.Stat(path, stat);
  return code == kErrorFileNotFound || code == kErrorPathNotFound;
}

bool TBackup::DeleteFileInTheWay() {
  if (FPlan.InfoAndFileList().Count() != 1) {
    return false;
  }
  TBackupInfoAndFile& entry = FPlan.InfoAndFileList()[0];
  const TBackupInfo& info = *entry.BackupInfo;
  TFileStat stat;
  if (!info.BackupCondition.IsMirroring || FFs.Stat(info.DestFolder, stat) != 0 ||
      stat.IsDirectory || stat.IsSymlink) {
    return false;
  }
  const size_t slash = info.DestFolder.rfind('/');
  if (slash == std::string::npos || slash == 0) {
    return false;
  }
  auto record = std::make_unique<TBackupFileInfo>();
  record->BackupInfo = &info;
  record->SetFileName(info.DestFolder.substr(0, slash + 1), std::string(),
                      info.DestFolder.substr(slash + 1));
  record->Size = stat.Size;
  record->MTime = FileTimeFromUnix(stat.MTimeSeconds, stat.MTimeNanoseconds);
  TTrash& trash = FTrash != nullptr ? *FTrash : TTrash::Default();
  if (!DeleteDestFile(*record, info.DestFolder, trash)) {
    return false;
  }
  entry.DeleteFileList.Add(std::move(record));
  return true;
}

void TBackup::DeleteFolderTree(TBackupInfoAndFile& entry, const std::string& folder) {
  TFileStat self;
  if (FFs.Stat(folder, self) != 0) {
    return;
  }
  if (self.Type != TFileType::ftDirectory) {
    // A link to a folder goes as the link: what it points at is not the backup's.
    FFs.DeleteFile(folder);
    return;
  }
  if (!IsMirroringOverrideHistory() &&
      FFs.Exists(JoinFolderLine(folder, std::string(kHistoryMarkerName)))) {
    return;
  }
  std::vector<TDirEntry> contents;
  if (FFs.ListDirectory(folder, contents) != 0) {
    return;
  }
  TTrash& trash = FTrash != nullptr ? *FTrash : TTrash::Default();
  const auto base = std::make_shared<const std::string>(folder + "/");
  for (const TDirEntry& item : contents) {
    if (StopCheck()) {
      return;
    }
    const std::string path = JoinFolderLine(folder, item.Name);
    if (item.Type == TFileType::ftDirectory) {
      DeleteFolderTree(entry, path);
      continue;
    }
    auto record = std::make_unique<TBackupFileInfo>();
    record->BackupInfo = entry.BackupInfo;
    record->SetFolder(MakeFolder(base, std::string()));
    record->SetName(item.Name);
    TFileStat stat;
    if (FFs.Stat(path, stat) == 0) {
      record->Size = stat.Size;
    }
    // Only the files really gone are recorded: the log must not claim what did not happen.
    if (DeleteDestFile(*record, path, trash)) {
      entry.DeleteFileList.Add(std::move(record));
    }
  }
  ForceRemoveDir(folder, FFs);
}

void TBackup::ZipEntries() {
  if (FZipStep != nullptr) {
    FZipStep->ZipEntries(*this);
    return;
  }
  // No zip step in this program: say so for every file instead of reporting a backup
  // that did not happen.
  for (const auto& entry : FPlan.InfoAndFileList()) {
    if (entry->BackupInfo->IsArchiver) {
      for (const auto& record : entry->CopyFileList) {
        ErrorFileList().Add(MakeErrorRecord(*record, kErrorNotSupported));
      }
    }
  }
}

void TBackup::CopyFiles() {
  TCopyFiles step(FPlan, FCopySuccessFileList, ErrorFileList(), FFs);
  step.SetIsSilent(FIsSilent);
  step.SetProgress(Progress());
  step.SetOverrideHistory(FHistory);
  step.SetAskOverwrite(FAskOverwrite);
  step.CopyFiles();
  FMetadataMisses = step.MetadataMisses();
}

void TBackup::CreatePlannedFolders() {
  TFolderList& folders = FPlan.CopyFolderList();
  for (int index = folders.Count() - 1; index >= 0; --index) {
    const TFolderLine line = folders[index];
    if (line.BackupInfo != nullptr) {
      const TBackupInfo& info = *line.BackupInfo;
      const std::string relative = RelativeToDest(line.Line, info.DestFolder);
      std::set<std::string> created;
      MakeDestFolder(FFs, info.SourceFolder, info.DestFolder, relative, &created, !FIsRestore);
      if (!created.empty()) {
        CopyFolderAttributes(info.SourceFolder, info.DestFolder, relative, nullptr);
      }
    } else if (!FFs.IsDirectory(line.Line)) {
      FFs.CreateDirs(line.Line);
    }
    ShowProgressText(line.Line);
    if (StopCheck()) {
      return;
    }
  }
}

bool TBackup::IsDestinationChanged() {
  return FCopySuccessFileList.Count() > 0 || !DeleteFileList().empty() ||
         CopyFolderList().Count() > 0 || DeleteFolderList().Count() > 0 ||
         ErrorFileList().Count() > 0;
}

void TBackup::SyncDestinations() {
  std::vector<const TBackupInfo*> infos;
  for (const auto& entry : FPlan.InfoAndFileList()) infos.push_back(entry->BackupInfo);
  SyncDestinationFileSystems(FFs, infos, [this](std::unique_ptr<TBackupFileInfo> failure) {
    ErrorFileList().Add(std::move(failure));
  });
}

void SyncDestinationFileSystems(
    TFileSystem& fs, const std::vector<const TBackupInfo*>& entries,
    const std::function<void(std::unique_ptr<TBackupFileInfo>)>& failed) {
  std::set<uint64_t> devices;
  for (const TBackupInfo* info : entries) {
    TFileStat stat;
    if (fs.StatTarget(info->DestFolder, stat) != 0 || !devices.insert(stat.Device).second) {
      continue;
    }
    const int code = fs.SyncFileSystem(info->DestFolder);
    if (code != 0) {
      // The copies may not have reached the disk: the run must not look successful.
      TBackupFileInfo folder;
      folder.BackupInfo = info;
      const size_t slash = info->DestFolder.rfind('/');
      if (slash == std::string::npos || info->DestFolder == "/") {
        folder.SetFileName(std::string(), std::string(), info->DestFolder);
      } else if (slash == 0) {
        folder.SetFileName("/", std::string(), info->DestFolder.substr(1));
      } else {
        folder.SetFileName(std::string(), info->DestFolder.substr(0, slash),
                           info->DestFolder.substr(slash + 1));
      }
      failed(MakeErrorRecord(folder, code));
    }
  }
}

}  // namespace kiv
