#include "restore/job/RestoreJob.h"

#include "archive/ArchiveFile.h"
#include "automation/ExecuteBackup.h"
#include "crypto/SuiteCipher.h"
#include "engine/history/OverrideHistory.h"
#include "engine/run/Backup.h"
#include "engine/run/DestFolder.h"
#include "engine/run/ZipStep.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"
#include "platform/SystemInfo.h"
#include "restore/job/HistoryFilter.h"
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
// throw away. Links are removed, never followed.
void EmptyFolderKeepingHistory(TFileSystem& fs, const std::string& folder) {
  std::vector<TDirEntry> entries;
  if (fs.ListDirectory(folder, entries) != 0) return;
  for (const TDirEntry& entry : entries) {
    const std::string path = JoinFolderLine(folder, entry.Name);
    if (entry.Type != TFileType::ftDirectory) {
      ForceDeleteFile(path, fs);
      continue;
    }
    if (fs.Exists(JoinFolderLine(path, kHistoryMarkerName))) continue;
    EmptyFolderKeepingHistory(fs, path);
    ForceRemoveDir(path, fs);  // stays when a history folder lies below it
  }
}

// A restore killed while it unpacked an encrypted archive left its plain copy in the work
// folder; nothing else would ever remove it.
void RemoveAbandonedWorkFiles(TFileSystem& fs, const std::string& folder) {
  std::vector<TDirEntry> entries;
  if (folder.empty() || fs.ListDirectory(folder, entries) != 0) return;
  for (const TDirEntry& entry : entries) {
    if (entry.Type == TFileType::ftFile && IsAbandonedTemporary(entry.Name, kWorkFilePrefix)) {
      fs.DeleteFile(JoinFolderLine(folder, entry.Name));
    }
  }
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
                                                    const std::string& dest, bool isNewOnly) {
  auto info = std::make_unique<TBackupInfo>();
  info->InputSourceFolder = info->SourceFolder = source;
  info->InputDestFolder = info->DestFolder = dest;
  if (!isNewOnly) info->BackupCondition.BackupType = btAlways;
  return info;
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

TRestoreJob::TRestoreJob(TFileSystem& fs, TVolumes& volumes) : FFs(fs), FVolumes(volumes) {}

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
  if (!FVolumes.IsOnMountedVolume(backup)) return "リストア元のドライブが接続されていません: " + backup;
  if (!FVolumes.IsOnMountedVolume(target)) return "リストア先のドライブが接続されていません: " + target;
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

void TRestoreJob::DeleteDestinations(const std::vector<TBackupInfo*>& entries) {
  std::string home = FHomeFolder.empty() ? TSystemInfo::Default().HomeFolder() : FHomeFolder;
  FFs.ResolvePath(home, home);
  // Every destination is checked before the first one is emptied.
  for (const TBackupInfo* info : entries) {
    std::string dest;
    FFs.ResolvePath(info->DestFolder, dest);
    if (dest == "/" || dest == home) {
      throw TKivError("このフォルダは全削除できません: " + info->DestFolder);
    }
  }
  for (const TBackupInfo* info : entries) {
    if (FProgress != nullptr) {
      FProgress->SetCaption("削除中");
      FProgress->SetText(info->DestFolder);
    }
    EmptyFolderKeepingHistory(FFs, info->DestFolder);
  }
}

void TRestoreJob::RunCopy(std::vector<TBackupInfo*>& entries, TRestoreResult& result) {
  TBackup backup(FFs);
  backup.SetProgress(FProgress);
  backup.SetWorkDir(FWorkDir);
  backup.SetTempCipherKey(FCopyKey.value_or(std::string()));
  for (TBackupInfo* info : entries) {
    // The original folder may be gone with its disk: the restore makes it again.
    FFs.CreateDirs(info->DestFolder);
    backup.AddBackupInfo(*info);
  }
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
    RemoveAbandonedWorkFiles(FFs, WorkFolder());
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
  for (auto& info : plain) {
    const std::string reason = CheckEntry(*info, false);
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
      std::string text = "リストア元を確認できないため、何も削除していません";
      for (const std::string& line : result.Messages) text += "\r\n" + line;
      throw TKivError(text);
    }
    DeleteDestinations(copies);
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

TRestoreResult TRestoreJob::RestoreFolders(const std::string& source, const std::string& dest) {
  TRestoreResult result;
  auto info = MakeFolderRestoreEntry(source, dest, FConditions.IsNewOnly);
  const std::string reason = CheckEntry(*info, false);
  if (!reason.empty()) throw TKivError(reason);
  std::vector<TBackupInfo*> copies{info.get()};
  if (FConditions.IsAllDelete) DeleteDestinations(copies);
  result.StartedCount = 1;
  RunCopy(copies, result);
  return result;
}

}  // namespace kiv
