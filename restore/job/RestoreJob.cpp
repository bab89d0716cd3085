#include "restore/job/RestoreJob.h"

#include <functional>

#include "archive/ArchiveFile.h"
#include "automation/ExecuteBackup.h"
#include "crypto/SuiteCipher.h"
#include "engine/history/OverrideHistory.h"
#include "engine/run/Backup.h"
#include "engine/records/DestFolder.h"
#include "engine/run/ZipStep.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"
#include "platform/SystemInfo.h"
#include "restore/job/HistoryFilter.h"
#include "restore/job/KeyProof.h"
#include "settings/SystemHelpers.h"

namespace kiv {

namespace {

std::string Resolve(const std::string& folder, const TInDirectContext& context) {
  return IsInDirectFolder(folder) ? GetInDirectFolder(folder, context) : folder;
}

bool IsDeviceEntry(const TBackupInfo& stored) {
  std::string device, path;
  return GetWpdInDirectFolder(stored.InputSourceFolder, device, path) ||
         GetWpdInDirectFolder(stored.InputDestFolder, device, path);
}

bool IsPlainKeyless(const TBackupInfo& stored) {
  return !stored.IsArchiver && stored.IsCipher && stored.CipherKind == ctCipherEncode &&
         stored.CipherKey.empty();
}

// Empties Folder, keeping every history folder in it (a folder holding the marker file)
// with its contents: the history of another backup kept there is not the restore's to
// throw away. Links are removed, never followed. Each file or folder that cannot be
// deleted is handed to Failed with its code.
void EmptyFolderKeepingHistory(TFileSystem& fs, const std::string& folder,
                               const std::function<void(int, const std::string&)>& failed) {
  std::vector<TDirEntry> entries;
  if (const int code = fs.ListDirectory(folder, entries); code != 0) {
    if (code != kErrorFileNotFound) failed(code, folder);
    return;
  }
  for (const TDirEntry& entry : entries) {
    const std::string path = JoinFolderLine(folder, entry.Name);
    if (entry.Type != TFileType::ftDirectory) {
      const int code = fs.DeleteFile(path);
      if (code != 0 && code != kErrorFileNotFound && !ForceDeleteFile(path, fs)) failed(code, path);
      continue;
    }
    if (fs.Exists(JoinFolderLine(path, kHistoryMarkerName))) continue;
    EmptyFolderKeepingHistory(fs, path, failed);
    if (ForceRemoveDir(path, fs)) continue;
    // It stays when a history folder lies below it, or when something in it failed
    // (already said); an empty folder that stays is a failure of its own.
    std::vector<TDirEntry> left;
    if (fs.ListDirectory(path, left) == 0 && left.empty()) failed(kErrorAccessDenied, path);
  }
}

// Folders of the system that "全削除" never empties: those where everything below belongs
// to the system too, and those that only hold other people's things.
bool IsSystemFolder(const std::string& resolved) {
  static const char* const kWhole[] = {"/usr", "/etc", "/boot", "/bin", "/sbin",
                                       "/proc", "/sys", "/dev"};
  static const char* const kItself[] = {"/home", "/root", "/var", "/opt", "/srv", "/tmp",
                                        "/run", "/media", "/mnt", "/snap", "/lost+found",
                                        "/run/media", "/var/lib", "/var/log", "/var/tmp"};
  for (const char* folder : kWhole) {
    if (IsAtOrBelow(resolved, folder)) return true;
  }
  for (const char* folder : kItself) {
    if (resolved == folder) return true;
  }
  // /lib, /lib32, /lib64, /libx32 and their like.
  const size_t slash = resolved.find('/', 1);
  return resolved.compare(0, 4, "/lib") == 0 && (slash == std::string::npos || slash > 4);
}

// True when Folder or a folder below it holds at least one file.
bool HoldsAnyFile(TFileSystem& fs, const std::string& folder) {
  std::vector<TDirEntry> entries;
  if (fs.ListDirectory(folder, entries) != 0) return false;
  for (const TDirEntry& entry : entries) {
    if (entry.Type == TFileType::ftFile) return true;
  }
  for (const TDirEntry& entry : entries) {
    if (entry.Type == TFileType::ftDirectory &&
        HoldsAnyFile(fs, JoinFolderLine(folder, entry.Name))) {
      return true;
    }
  }
  return false;
}

// The limit of the folders an unpack creates: no more open than the folder that holds
// the archive (which the backup made no more open than the original).
uint32_t UnpackFolderLimit(TFileSystem& fs, const std::string& archive) {
  const size_t slash = archive.rfind('/');
  TFileStat stat;
  if (slash == std::string::npos ||
      fs.StatTarget(slash == 0 ? std::string("/") : archive.substr(0, slash), stat) != 0) {
    return 0700;
  }
  return DestFolderMode(stat.Mode);
}

}  // namespace

std::unique_ptr<TBackupInfo> MakeRestoreEntry(const TBackupInfo& stored, bool isNewOnly,
                                              const TInDirectContext& context) {
  auto info = std::make_unique<TBackupInfo>();
  info->Title = stored.Title;
  info->InputSourceFolder = stored.InputDestFolder;
  info->InputDestFolder = stored.InputSourceFolder;
  info->SourceFolder = Resolve(stored.InputDestFolder, context);
  info->DestFolder = Resolve(stored.InputSourceFolder, context);
  if (stored.IsCipher && stored.CipherKind == ctCipherEncode) {
    info->IsCipher = true;
    info->CipherKind = ctCipherDecode;
    info->CipherKey = stored.CipherKey;
    info->CipherAlgorism = stored.CipherAlgorism;
  }
  if (isNewOnly) {
    // A restored file is never older than the one it replaces; the size alone says
    // nothing about which of the two the user wants.
    info->BackupCondition.BackupType = btCondition;
    info->BackupCondition.IsSize = false;
  } else {
    info->BackupCondition.BackupType = btAlways;
  }
  return info;
}

std::unique_ptr<TBackupInfo> MakeFolderRestoreEntry(const std::string& source,
                                                    const std::string& dest, bool isNewOnly,
                                                    const std::optional<std::string>& cipherKey) {
  auto info = std::make_unique<TBackupInfo>();
  info->InputSourceFolder = info->SourceFolder = source;
  info->InputDestFolder = info->DestFolder = dest;
  if (isNewOnly) {
    // A newer file at the destination is the user's latest edit, whatever its size.
    info->BackupCondition.IsSize = false;
  } else {
    info->BackupCondition.BackupType = btAlways;
  }
  if (cipherKey) {
    info->IsCipher = true;
    info->CipherKind = ctCipherDecode;
    info->CipherKey = *cipherKey;
  }
  return info;
}

const TBackupInfo* FindEntryOfBackup(const TBackupInfoList& entries,
                                     const std::string& backupFolder, TFileSystem& fs,
                                     const TInDirectContext& context) {
  std::string wanted;
  fs.ResolvePath(NormalPath(backupFolder), wanted);
  for (int i = 0; i < entries.Count(); ++i) {
    const std::string folder = Resolve(entries[i].InputDestFolder, context);
    if (folder.empty()) continue;
    std::string resolved;
    fs.ResolvePath(NormalPath(folder), resolved);
    if (resolved == wanted) return &entries[i];
  }
  return nullptr;
}

bool NeedsCopyKey(const TBackupInfoList& entries) {
  for (int i = 0; i < entries.Count(); ++i) {
    if (!IsDeviceEntry(entries[i]) && IsPlainKeyless(entries[i])) return true;
  }
  return false;
}

bool NeedsArchiveKey(const TBackupInfoList& entries) {
  for (int i = 0; i < entries.Count(); ++i) {
    const TBackupInfo& info = entries[i];
    if (!IsDeviceEntry(info) && info.IsArchiver && info.IsCipher && info.CipherKey.empty()) {
      return true;
    }
  }
  return false;
}

TRestoreJob::TRestoreJob(TFileSystem& fs, TVolumes& volumes, TPasswordDatabase& passwords)
    : FFs(fs), FVolumes(volumes), FPasswords(passwords) {}

std::string TRestoreJob::WorkFolder() {
  return FWorkDir.empty() ? TSystemInfo::Default().WorkFolder() : FWorkDir;
}

std::string TRestoreJob::CheckEntry(const TBackupInfo& info, bool isArchive) {
  const std::string backup = isArchive ? ArchivePathOf(info) : info.SourceFolder;
  const std::string target = isArchive ? info.SourceFolder : info.DestFolder;
  if (info.SourceFolder.empty() || info.DestFolder.empty()) {
    return "フォルダが正しくありません: " + info.Title;
  }
  // An empty mount folder of an unplugged disk would pass for an empty backup.
  if (!FVolumes.IsOnMountedVolume(backup) || FVolumes.IsOnUnmountedListedVolume(backup)) {
    return "リストア元のドライブが接続されていません: " + backup;
  }
  if (!FVolumes.IsOnMountedVolume(target) || FVolumes.IsOnUnmountedListedVolume(target)) {
    return "リストア先のドライブが接続されていません: " + target;
  }
  if (isArchive) {
    std::unique_ptr<TRandomAccessFile> file;
    if (FFs.OpenFile(backup, TOpenMode::omRead, 0, file) != 0 || FFs.IsDirectory(backup)) {
      return "圧縮ファイルを読み取れません: " + backup;
    }
    return std::string();
  }
  std::vector<TDirEntry> entries;
  if (!FFs.IsDirectory(backup)) return "リストア元フォルダがありません: " + backup;
  if (FFs.ListDirectory(backup, entries) != 0) return "リストア元フォルダを読み取れません: " + backup;
  if (FoldersOverlap(backup, target, FFs)) {
    return "リストア元とリストア先のフォルダが重なっています: " + backup + " / " + target;
  }
  return std::string();
}

std::string TRestoreJob::ProveKey(TBackupInfo& info, TRestoreResult& result) {
  const std::string key = info.CipherKey.empty() ? FCopyKey.value_or("") : info.CipherKey;
  std::string backupFile, originalFile;
  if (FindKeyProof(FFs, info.SourceFolder, info.DestFolder, backupFile, originalFile)) {
    try {
      if (IsKeyProvenBy(backupFile, originalFile, key, FFs)) return std::string();
      return std::string(kRestoreWrongKeyMessage) + ": " + info.Title + " (" + originalFile + ")";
    } catch (const TKivError&) {
      // The sample could not be read: the key stays unproven, as with no sample at all.
    }
  }
  std::vector<TDirEntry> existing;
  const bool isDestEmpty = FFs.ListDirectory(info.DestFolder, existing) != 0 || existing.empty();
  if (!isDestEmpty && (!FConditions.IsNewOnly || FConditions.IsAllDelete)) {
    return std::string(kRestoreKeyUnprovenRefusal) + ": " + info.DestFolder;
  }
  // Only new files: a garbled one beside an intact original is harmless, a garbled one in
  // its place is not.
  TBackupCondition& condition = info.BackupCondition;
  condition.BackupType = btCondition;
  condition.IsNew = true;
  condition.IsTime = false;
  condition.IsDifferTime = false;
  condition.IsSize = false;
  result.Notices.push_back(std::string(kRestoreKeyUnprovenMessage) + ": " + info.DestFolder);
  return std::string();
}

namespace {

[[noreturn]] void RefuseAllDelete(const std::string& reason) {
  throw TKivError(std::string(kRestoreNothingDeletedMessage) + "\r\n" + reason);
}

}  // namespace

void TRestoreJob::CheckPlacesToEmpty(const std::vector<TBackupInfo*>& copies) {
  std::vector<std::string> homes = FPasswords.HomeFolders();
  homes.push_back(FHomeFolder.empty() ? TSystemInfo::Default().HomeFolder() : FHomeFolder);
  for (std::string& home : homes) {
    std::string resolved;
    FFs.ResolvePath(NormalPath(home), resolved);
    home = resolved;
  }
  for (const TBackupInfo* info : copies) {
    std::string dest;
    FFs.ResolvePath(NormalPath(info->DestFolder), dest);
    if (dest == "/" || IsSystemFolder(dest)) {
      RefuseAllDelete("システムのフォルダは全削除できません: " + info->DestFolder);
    }
    for (const std::string& home : homes) {
      if (!home.empty() && home != "/" && IsAtOrBelow(home, dest)) {
        RefuseAllDelete("ホームフォルダとそれを含むフォルダは全削除できません: " + info->DestFolder);
      }
    }
  }
}

void TRestoreJob::CheckAllDelete(const std::vector<TBackupInfo*>& copies,
                                 const std::vector<TBackupInfo*>& unpacks) {
  CheckPlacesToEmpty(copies);
  std::vector<std::string> backups;
  for (const TBackupInfo* info : copies) backups.push_back(info->SourceFolder);
  for (const TBackupInfo* info : unpacks) backups.push_back(ArchivePathOf(*info));

  for (const TBackupInfo* info : copies) {
    for (const std::string& backup : backups) {
      if (FoldersOverlap(backup, info->DestFolder, FFs)) {
        RefuseAllDelete("全削除するフォルダにリストア元があります: " + info->DestFolder + " / " + backup);
      }
    }
    // An empty backup folder is what an unplugged disk leaves behind.
    if (!HoldsAnyFile(FFs, info->SourceFolder)) {
      RefuseAllDelete("リストア元フォルダにファイルがありません: " + info->SourceFolder);
    }
  }
}

void TRestoreJob::DeleteDestinations(const std::vector<TBackupInfo*>& entries,
                                     TRestoreResult& result) {
  int failures = 0;
  const auto failed = [&](int code, const std::string& path) {
    ++failures;
    result.ErrorFiles.push_back(std::to_string(code) + "\t" + path);
  };
  for (const TBackupInfo* info : entries) {
    if (FProgress != nullptr) {
      FProgress->SetCaption("削除中");
      FProgress->SetText(info->DestFolder);
    }
    EmptyFolderKeepingHistory(FFs, info->DestFolder, failed);
  }
  if (failures > 0) {
    result.Messages.push_back(std::string(kRestoreDeleteFailedMessage) + ": " +
                              std::to_string(failures) + " 件");
  }
}

void TRestoreJob::RunCopy(std::vector<TBackupInfo*>& entries, TRestoreResult& result) {
  TBackup backup(FFs);
  backup.SetIsRestore(true);
  backup.SetProgress(FProgress);
  backup.SetWorkDir(FWorkDir);
  backup.SetTempCipherKey(FCopyKey.value_or(std::string()));
  int added = 0;
  for (TBackupInfo* info : entries) {
    // The original folder may be gone with its disk: the restore makes it again, never
    // more open than the backup folder. One that cannot be made is one error, not one
    // per file of its backup.
    const int code = MakeDestFolder(FFs, info->SourceFolder, info->DestFolder, "");
    if (code != 0) {
      result.ErrorFiles.push_back(std::to_string(code) + "\t" + info->DestFolder);
      continue;
    }
    backup.AddBackupInfo(*info);
    ++added;
  }
  if (added == 0) return;
  try {
    backup.Prepare();
    if (!backup.IsStop()) {
      if (!FConditions.IsCopyHistory) LeaveOutHistoryFolders(backup, FFs);
      backup.Backup();
    }
  } catch (const TKivError& error) {
    // A broken medium ends the copy; what was restored so far stays, and the zip entries
    // still get their turn.
    result.Messages.push_back(std::string("リストアを中断しました") + "\r\n" + error.what());
  }
  result.IsStop = result.IsStop || backup.IsStop();
  result.CopyCount += backup.CopyFileCount();
  for (const auto& record : backup.ErrorFileList()) {
    result.ErrorFiles.push_back(std::to_string(record->Attr) + "\t" + record->FileName());
  }
}

void TRestoreJob::Unpack(TBackupInfo& info, TRestoreResult& result) {
  const std::string archive = ArchivePathOf(info);
  std::string source = archive;
  // The plain copy of an encrypted archive lives only while it is unpacked.
  struct TTemporary {
    TFileSystem& Fs;
    std::string Path;
    ~TTemporary() {
      if (!Path.empty()) Fs.DeleteFile(Path);
    }
  } temporary{FFs, std::string()};
  const auto fail = [&](const std::string& reason) {
    result.Messages.push_back(std::string(kRestoreUnpackFailedMessage) + ": " + archive +
                              (reason.empty() ? "" : "\r\n" + reason));
  };
  if (FProgress != nullptr) {
    FProgress->SetCaption("解凍中");
    FProgress->SetText(archive);
    FProgress->SetMarquee(true);  // the archive's total is not known before it is read
  }
  struct TMarqueeOff {
    TProgress* Progress;
    ~TMarqueeOff() {
      if (Progress != nullptr) Progress->SetMarquee(false);
    }
  } marqueeOff{FProgress};
  try {
    // A restore killed while it unpacked an encrypted archive left its plain copy there.
    RemoveAbandonedTemporaries(FFs, WorkFolder(), kWorkFilePrefix);
    if (info.IsCipher) {
      const std::string folder = WorkFolder();
      if (folder.empty()) return fail("作業フォルダがありません");
      FFs.CreateDirs(folder, 0700);  // a failure shows in the creation below
      const int error = FFs.CreateUniqueFile(folder, kWorkFilePrefix, temporary.Path);
      if (error != 0) return fail(SystemErrorMessage(error));
      CipherDecodeFileToPrivate(archive, temporary.Path,
                                info.CipherKey.empty() ? FArchiveKey.value_or("") : info.CipherKey,
                                FFs);
      source = temporary.Path;
    }
    TArchiveFile file(FFs);
    file.SetFileName(source);
    file.Options().a = 1;
    // "新しいファイルのみ" spares a newer file (the user's later edit) as the copy run
    // does, and a symbolic link at a member's place.
    file.Options().IsNewOnly = FConditions.IsNewOnly;
    file.Options().FolderModeLimit = UnpackFolderLimit(FFs, archive);
    file.SetProgress([this](const std::string& member, int64_t bytes) {
      if (FProgress == nullptr) return true;
      if (bytes == 0) FProgress->SetText(member);
      return !CheckStop(FProgress);
    });
    std::vector<TUnpackError> errors;
    file.UnpackFiles(info.SourceFolder, {}, errors);
    for (const TUnpackError& error : errors) {
      if (error.Code == kErrorCancelled) {
        result.IsStop = true;
        continue;
      }
      result.ErrorFiles.push_back(std::to_string(error.Code) + "\t" +
                                  JoinFolderLine(info.SourceFolder, error.Name));
    }
    ++result.UnpackCount;
  } catch (const TKivError& error) {
    fail(error.what());
  }
}

TRestoreResult TRestoreJob::RestoreEntries(const TBackupInfoList& stored) {
  TRestoreResult result;
  std::vector<std::unique_ptr<TBackupInfo>> plain, archives;
  for (int i = 0; i < stored.Count(); ++i) {
    const TBackupInfo& entry = stored[i];
    if (IsDeviceEntry(entry)) {
      result.Messages.push_back("携帯デバイスのエントリはまだリストアできません: " + entry.Title);
      continue;
    }
    if (entry.IsArchiver) {
      auto info = std::make_unique<TBackupInfo>();
      info->Assign(entry);
      info->SourceFolder = Resolve(entry.InputSourceFolder, FContext);
      info->DestFolder = Resolve(entry.InputDestFolder, FContext);
      archives.push_back(std::move(info));
    } else {
      plain.push_back(MakeRestoreEntry(entry, FConditions.IsNewOnly, FContext));
    }
  }
  if ((NeedsCopyKey(stored) && !FCopyKey) || (NeedsArchiveKey(stored) && !FArchiveKey)) {
    throw TKivError(kRestoreKeyMissingMessage);
  }

  std::vector<TBackupInfo*> copies, unpacks;
  if (FConditions.IsAllDelete) {
    // The places first: "/" also overlaps every backup, and the person should read why
    // it can never be emptied.
    std::vector<TBackupInfo*> places;
    for (auto& info : plain) places.push_back(info.get());
    CheckPlacesToEmpty(places);
  }
  for (auto& info : plain) {
    std::string reason = CheckEntry(*info, false);
    if (reason.empty() && info->IsCipher) reason = ProveKey(*info, result);
    if (reason.empty()) copies.push_back(info.get());
    else result.Messages.push_back(reason);
  }
  for (auto& info : archives) {
    const std::string reason = CheckEntry(*info, true);
    if (reason.empty()) unpacks.push_back(info.get());
    else result.Messages.push_back(reason);
  }
  if (FConditions.IsAllDelete) {
    // Emptying the originals is safe only when every backup is there to refill them.
    if (!result.Messages.empty()) {
      std::string text = kRestoreNothingDeletedMessage;
      for (const std::string& line : result.Messages) text += "\r\n" + line;
      throw TKivError(text);
    }
    CheckAllDelete(copies, unpacks);
    for (const TBackupInfo* info : unpacks) {
      result.Notices.push_back(std::string(kRestoreArchiveNotEmptiedMessage) + ": " + info->Title);
    }
    DeleteDestinations(copies, result);
  }
  result.StartedCount = static_cast<int>(copies.size() + unpacks.size());
  if (!copies.empty()) RunCopy(copies, result);
  for (TBackupInfo* info : unpacks) {
    if (result.IsStop || CheckStop(FProgress)) {
      result.IsStop = true;
      break;
    }
    Unpack(*info, result);
  }
  return result;
}

TRestoreResult TRestoreJob::RestoreFolders(const std::string& source, const std::string& dest,
                                           const std::optional<std::string>& cipherKey) {
  TRestoreResult result;
  if (cipherKey && cipherKey->empty()) throw TKivError(kRestoreKeyMissingMessage);
  auto info = MakeFolderRestoreEntry(source, dest, FConditions.IsNewOnly, cipherKey);
  if (FConditions.IsAllDelete) CheckPlacesToEmpty({info.get()});
  std::string reason = CheckEntry(*info, false);
  if (reason.empty() && info->IsCipher) reason = ProveKey(*info, result);
  if (!reason.empty()) {
    throw TKivError(FConditions.IsAllDelete ? std::string(kRestoreNothingDeletedMessage) + "\r\n" + reason
                                            : reason);
  }
  std::vector<TBackupInfo*> copies{info.get()};
  if (FConditions.IsAllDelete) {
    CheckAllDelete(copies, {});
    DeleteDestinations(copies, result);
  }
  result.StartedCount = 1;
  RunCopy(copies, result);
  return result;
}

}  // namespace kiv
