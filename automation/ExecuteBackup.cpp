#include "automation/ExecuteBackup.h"

#include <algorithm>

#include "automation/RunInteraction.h"
#include "automation/RunOutcome.h"
#include "crypto/SuiteCipher.h"
#include "engine/history/OverrideHistoryFolders.h"
#include "engine/history/RemoveOverrideHistoryFolder.h"
#include "engine/records/FileInfo.h"
#include "engine/run/BackupHistoryDatabase.h"
#include "engine/run/BackupPlan.h"
#include "engine/run/MemorySavingBackup.h"
#include "engine/run/ZipStep.h"
#include "log/MemorySavingLog.h"
#include "platform/KeepAwake.h"
#include "platform/KivError.h"

namespace kiv {
namespace {

const char* const kCrLf = "\r\n";
const char* const kLogWriteFailedMessage =
    "ログファイルが壊れている可能性があります\r\n「環境設定」で「ログファイル名」を変更してください";

// Folder names compare as the suite compares names (ASCII letters without case), so two
// entries writing into one FAT or NTFS folder are seen as duplicates.
bool SameFolder(const std::string& a, const std::string& b) { return SameName(a, b); }

std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The path with symbolic links resolved as far as it exists; the rest appended as written.
std::string Resolved(const std::string& path, TFileSystem& fs) {
  std::string resolved;
  fs.ResolvePath(path, resolved);  // on failure the path as written
  return resolved;
}

// The names of a path's folders: "/a//b/" -> "/", "a", "b". Empty parts (repeated or
// trailing separators) name no folder.
std::vector<std::string_view> PathParts(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!path.empty() && path.front() == '/') parts.push_back(path.substr(0, 1));
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool IsWithin(const std::string& inner, const std::string& outer) {
  const std::vector<std::string_view> innerParts = PathParts(inner);
  const std::vector<std::string_view> outerParts = PathParts(outer);
  if (outerParts.size() > innerParts.size()) return false;
  for (size_t k = 0; k < outerParts.size(); ++k) {
    if (!SameName(innerParts[k], outerParts[k])) return false;
  }
  return true;
}

// A check that failed: the run error number, the message and what it names.
struct TCheckFailure {
  TErrorNoBeforBackup ErrorNo = beNoError;
  std::string Message;
  std::string Subject;
};

// Expands the tokens of Info's folders into SourceFolder, DestFolder and
// OverrideHistoryFolder; the failure when a folder cannot be used.
TCheckFailure ResolveFolders(TBackupInfo& info, const TInDirectContext& context) {
  std::string device, devicePath;
  info.IsWpdSourceFolder = GetWpdInDirectFolder(info.InputSourceFolder, device, devicePath);
  info.WpdSourceDeviceName = info.IsWpdSourceFolder ? device : "";
  info.WpdSourcePath = info.IsWpdSourceFolder ? devicePath : "";
  // "<INP>" asks the user for a path when the file is opened; a silent run cannot ask, so
  // it expands to nothing and the entry fails here like any other unusable token.
  info.SourceFolder = info.IsWpdSourceFolder ? info.InputSourceFolder
                                             : GetInDirectFolder(info.InputSourceFolder, context);
  if (info.SourceFolder.empty()) {
    return {beInDirectParse, "バックアップ元フォルダの間接指定の設定が正しくありません", info.Title};
  }
  if (GetWpdInDirectFolder(info.InputDestFolder, device, devicePath)) {
    return {beInDirectParse, "バックアップ先フォルダではWPDの間接指定を設定できません", info.Title};
  }
  info.DestFolder = GetInDirectFolder(info.InputDestFolder, context);
  if (info.DestFolder.empty()) {
    return {beInDirectParse, "バックアップ先フォルダの間接指定の設定が正しくありません", info.Title};
  }
  info.OverrideHistoryFolder = GetInDirectFolder(info.InputOverrideHistoryFolder, context);
  // Checked after expansion: a token may stand for a relative path too. A portable
  // device's path form names no folder of this system and is refused by its own check.
  if (!info.IsWpdSourceFolder && !IsAbsoluteFolder(info.SourceFolder)) {
    return {beNotSourceFolder, kMsgSourceNotAbsolute, info.SourceFolder};
  }
  if (!IsAbsoluteFolder(info.DestFolder)) {
    return {beNoDestDrive, kMsgDestNotAbsolute, info.DestFolder};
  }
  if (info.IsOverrideHistory && info.IsOverrideHistoryFolder &&
      !info.OverrideHistoryFolder.empty() && !IsAbsoluteFolder(info.OverrideHistoryFolder)) {
    return {beOverrideHistoryFolder, kMsgHistoryFolderNotAbsolute, info.OverrideHistoryFolder};
  }
  // Settings files written by other means reach the run unchecked: an archive name that
  // is a path would replace a file outside the destination with the archive.
  if (info.IsArchiver && !IsArchiverFileName(GetInDirectFolder(info.ArchiverFileName, context))) {
    return {beBackupFailed, kMsgArchiverNameInvalid, info.Title};
  }
  return {};
}

// True when an entry removes, inside its destination, files it may not have written:
// mirroring deletes what its source lacks, and history kept in the destination is expired
// there across the whole tree. A zip entry only ever rewrites its own archive.
bool ClearsItsDestination(const TBackupInfo& info) {
  return !info.IsArchiver && (info.BackupCondition.IsMirroring ||
                              (info.IsOverrideHistory && !info.IsOverrideHistoryFolder));
}

// Deletes the history folders that outlived their entry's retention period, before the
// run adds new ones. A marker that cannot be read ends the run (TSystemError).
void ExpireHistory(const std::vector<TBackupInfo*>& entries, TFileSystem& fs, TVolumes& volumes,
                   TProgress* progress, TDateTime now) {
  for (const TBackupInfo* entry : entries) {
    const TBackupInfo& info = *entry;
    if (!info.IsOverrideHistory || info.OverrideHistoryPeriod <= 0) continue;
    if (progress != nullptr) {
      progress->SetCaption("世代管理");
      progress->SetText("世代管理中...");
      progress->SetStopEnabled(false);
    }
    TRemoveOverrideHistoryFolder expiry(fs, volumes);
    expiry.SetFolder(info.IsOverrideHistoryFolder ? info.OverrideHistoryFolder : info.DestFolder);
    expiry.SetIsDistinctionFolder(info.IsOverrideHistoryFolder);
    expiry.SetPeriod(info.OverrideHistoryPeriod);
    expiry.SetClock([now] { return now; });
    try {
      expiry.Remove();
    } catch (...) {
      if (progress != nullptr) progress->SetStopEnabled(true);
      throw;
    }
    if (progress != nullptr) progress->SetStopEnabled(true);
  }
}

// The streamed log record of a memory-saving run, written into the log file as the run
// goes from folder to folder. A log that cannot be written does not stop the backup: the
// record is given up and the run reports it at the end.
class TStreamedLogRecord : public TRunLogStream {
 public:
  explicit TStreamedLogRecord(TMemorySavingLog& log) : FLog(log) {}
  void Start() override { Guard([this] { FLog.Open(); }); }
  void Copied(const TBackupFileInfo& item) override { Guard([&] { FLog.WriteCopied(item); }); }
  void Failed(const TBackupFileInfo& item) override { Guard([&] { FLog.WriteFailed(item); }); }
  void Deleted(const TBackupFileInfo& item) override { Guard([&] { FLog.WriteDeleted(item); }); }
  // The history expiry after the walk still belongs to the run, and an error there must
  // reach the record: the end line waits for Finish. (Should the runner never get there,
  // the log closes the record as it goes.)
  void End() override {}
  // Writes the end line, with the error that ended the run when Failure is not empty.
  void Finish(const std::string& failure) {
    if (!failure.empty()) {
      FLog.SetErrorNo(beBackupFailed);
      FLog.SetErrorMessage(failure);
    }
    Guard([this] { FLog.Close(); });
  }
  bool IsBroken() const { return FIsBroken; }

 private:
  template <typename TWrite>
  void Guard(TWrite write) {
    if (FIsBroken) return;
    try {
      write();
    } catch (const std::exception&) {
      FIsBroken = true;
    }
  }

  TMemorySavingLog& FLog;
  bool FIsBroken = false;
};

}  // namespace

bool IsAbsoluteFolder(std::string_view folder) { return !folder.empty() && folder.front() == '/'; }

bool IsArchiverFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || byte < 0x20 || byte == 0x7F;
  });
}

std::string FileListDBFileName(const TRunOptions& options, const TInDirectContext& context) {
  const std::string& named = options.FileListDBFileName;
  return TBackupHistoryDatabase::ChooseFileName(
      GetInDirectFolder(named, context),
      options.IsAppDataFolder, context.SystemInfo->AppDataFolder(),
      context.SystemInfo->ProgramFolder());
}

bool FoldersOverlap(const std::string& a, const std::string& b, TFileSystem& fs) {
  const std::string ra = Resolved(a, fs);
  const std::string rb = Resolved(b, fs);
  return IsWithin(ra, rb) || IsWithin(rb, ra);
}

TBackupRunner::TBackupRunner(TBackupInfoList& entries, TEnvironData& environ, TFileSystem& fs,
                             TVolumes& volumes)
    : FEntries(entries), FEnviron(environ), FFs(fs), FVolumes(volumes) {
  FContext.FileSystem = &fs;
  FContext.Volumes = &volumes;
}

void TBackupRunner::Fail(TRunResult& result, TErrorNoBeforBackup errorNo,
                         const std::string& message, const std::string& subject) {
  // A visible run ends at its first failed check: that one is shown, and only that one.
  if (FIsVisible && !result.Messages.empty()) return;
  result.ErrorNo = errorNo;
  result.Messages.push_back(subject.empty() ? message : message + kCrLf + "[" + subject + "]");
}

bool TBackupRunner::CheckEntries(const TRunSwitches& switches, TRunResult& result) {
  const TErrorNoBeforBackup before = result.ErrorNo;
  if (switches.IsPreview && switches.IsMemorySaving) {
    Fail(result, beMemorySavingBackup, kPreviewMemorySavingMessage, "");
  }
  // Two zip entries writing one archive, or two plain entries one folder, would overwrite
  // (and with mirroring delete) each other's backups.
  for (int i = 0; i < FEntries.Count(); ++i) {
    const TBackupInfo& later = FEntries[i];
    for (int j = 0; j < i; ++j) {
      const TBackupInfo& earlier = FEntries[j];
      if (later.IsArchiver != earlier.IsArchiver) continue;
      if (later.IsArchiver) {
        if (SameFolder(later.InputDestFolder + "/" + later.ArchiverFileName,
                       earlier.InputDestFolder + "/" + earlier.ArchiverFileName)) {
          Fail(result, beDuplicateArchiverFileName, "圧縮ファイル名が重なっています", later.Title);
        }
      } else if (SameFolder(WithoutTrailingSeparator(later.InputDestFolder),
                            WithoutTrailingSeparator(earlier.InputDestFolder))) {
        if (!FOptions.IsDestDuplicateNoCheck) {
          Fail(result, beDuplicateDestFolder, "バックアップ先フォルダが重なっています", later.Title);
        } else if (later.BackupCondition.IsMirroring) {
          Fail(result, beDuplicateDestFolder,
               "コマンドライン[DESTDUPLICATENOCHECK]とミラーリングは同時に使用できません",
               later.Title);
        }
      }
    }
    if (switches.IsMemorySaving && later.IsArchiver) {
      Fail(result, beMemorySavingBackup, "省メモリバックアップ時圧縮機能は使用できません", later.Title);
    }
    if (switches.IsMemorySaving && later.IsHighSpeedFileCheck) {
      Fail(result, beMemorySavingBackup, "省メモリバックアップ時高速ファイルチェック機能は使用できません",
           later.Title);
    }
  }
  return result.ErrorNo == before;
}

bool TBackupRunner::CheckNestedDestinations(const std::vector<const TBackupInfo*>& entries,
                                            TRunResult& result) {
  // Where each entry writes (its folder, or a zip entry's archive), resolved once. Names
  // compare without ASCII case, as the duplicate check does: on the FAT and NTFS drives
  // backups often go to, two spellings are one folder, and on other drives a false alarm
  // costs a renamed folder while a missed one costs a backup.
  std::vector<std::string> targets;
  for (const TBackupInfo* info : entries) {
    std::string target = WithoutTrailingSeparator(info->DestFolder);
    if (info->IsArchiver) {
      target = JoinFolderLine(target, GetInDirectFolder(info->ArchiverFileName, FContext));
    }
    targets.push_back(Resolved(target, FFs));
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    for (size_t j = 0; j < entries.size(); ++j) {
      if (i == j || !IsWithin(targets[j], targets[i])) continue;
      const TBackupInfo& outer = *entries[i];
      const TBackupInfo& inner = *entries[j];
      // An archive holds no folder: two zip entries meet here only with one archive, which
      // each would rewrite without the other's files.
      const bool isOneArchive = outer.IsArchiver && inner.IsArchiver;
      if (!isOneArchive && !ClearsItsDestination(outer)) continue;
      Fail(result, isOneArchive ? beDuplicateArchiverFileName : beDuplicateDestFolder,
           isOneArchive ? "圧縮ファイル名が重なっています" : "バックアップ先フォルダが重なっています",
           targets[i] + " / " + targets[j]);
      return false;
    }
  }
  return true;
}

bool TBackupRunner::CheckEntry(TBackupInfo& info, const TRunSwitches& switches,
                               TRunResult& result) {
  // Network shares are mounted by the desktop; a run can only use one that is there.
  if (info.IsNetworkLogin && !FFs.IsDirectory(info.DestFolder) &&
      !FFs.IsDirectory(FVolumes.MountPointOf(info.DestFolder))) {
    Fail(result, beNoLogin, "バックアップ先ネットワークにログインできません [53]", info.DestFolder);
    return false;
  }
  if (info.IsWpdSourceFolder) {
    if (info.IsArchiver) {
      Fail(result, beWpdAndArchiver, "間接指定のWPD機能と圧縮機能は同時に使用できません", info.SourceFolder);
    } else if (info.IsCipher) {
      Fail(result, beWpdAndCipher, "間接指定のWPD機能と暗号化機能は同時に使用できません", info.SourceFolder);
    } else {
      Fail(result, beWpdDeviceOpen, "WPDのデバイスが開けません", info.WpdSourceDeviceName);
    }
    return false;
  }
  // A removable drive that is not mounted leaves its empty mount folder behind: read as an
  // empty source, it would make mirroring empty the backup.
  if (!FFs.IsDirectory(info.SourceFolder) || !FVolumes.IsOnMountedVolume(info.SourceFolder)) {
    Fail(result, beNotSourceFolder, "バックアップ元フォルダが存在しません", info.SourceFolder);
    return false;
  }
  std::vector<TDirEntry> entries;
  if (FFs.ListDirectory(info.SourceFolder, entries) != 0) {
    Fail(result, beNoAccessDenied, "バックアップ元フォルダにアクセス権がありません", info.SourceFolder);
    return false;
  }
  if (!FOptions.IsDestDriveExistNoCheck) {
    // An unmounted removable drive leaves an empty folder on the system disk; writing
    // there would fill the wrong disk and report success.
    const std::string drive = FVolumes.MountPointOf(info.DestFolder);
    if (!FFs.IsDirectory(drive) || !FVolumes.IsOnMountedVolume(info.DestFolder)) {
      Fail(result, beNoDestDrive, "バックアップ先が存在しません", drive);
      return false;
    }
  }
  if (info.IsVolumeLabelCheck) {
    const std::string label = FVolumes.LabelOf(info.DestFolder);
    if (label != info.VolumeLabel) {
      Fail(result, beDiffVolumeLabel, "ボリュームラベルが異なります", label);
      return false;
    }
  }
  // Mirroring between nested folders would delete the user's own files; copying into a
  // folder inside the source would back up the backup again on every run.
  if (FoldersOverlap(info.SourceFolder, info.DestFolder, FFs)) {
    Fail(result, beDuplicateDestFolder, "バックアップ元とバックアップ先のフォルダが重なっています",
         info.SourceFolder + " / " + info.DestFolder);
    return false;
  }
  if (info.IsOverrideHistory && info.IsOverrideHistoryFolder) {
    if (info.OverrideHistoryFolder.empty() || FFs.CreateDirs(info.OverrideHistoryFolder) != 0 ||
        !FFs.IsDirectory(info.OverrideHistoryFolder)) {
      Fail(result, beOverrideHistoryFolder, "世代管理フォルダが正しくありません", info.OverrideHistoryFolder);
      return false;
    }
  }
  if (switches.IsMemorySaving && info.IsArchiver) {
    result.Messages.push_back("省メモリバックアップ時圧縮機能は使用できません");
    return false;
  }
  if (info.IsOverrideHistory) {
    if (FIsVisible && FOptions.IsMirroringOverrideHistory) {
      // The person at the screen decides which of the two was meant.
      Fail(result, result.ErrorNo,
           "コマンドラインオプション「MIRRORINGGENERATION」と世代管理機能は同時に使用できません", "");
      return false;
    }
    // A silent run cannot ask which of the two the user meant: history wins, for the rest
    // of the process, so no history folder is ever mirrored away unasked.
    FOptions.IsMirroringOverrideHistory = false;
    if (info.IsArchiver && info.ArchiverMode == amFull) {
      Fail(result, beArchiverFullAndGeneration,
           std::string("圧縮機能を使用していてフルバックアップモードの場合、世代管理機能は使用できません") +
               kCrLf + "世代管理する場合は増分バックアップを選択してください",
           info.Title);
      return false;
    }
    // Replaced members can only go to a separate folder: an archive has no place for
    // dated history beside them, and the run would replace them without keeping them.
    if (info.IsArchiver && !info.IsOverrideHistoryFolder) {
      Fail(result, beOverrideHistoryFolder, kArchiverHistoryFolderMessage, info.Title);
      return false;
    }
  }
  return true;
}

void TBackupRunner::FailRun(TRunResult& result, const std::string& message) {
  result.ErrorNo = beBackupFailed;
  result.Messages.push_back(message);
}

void TBackupRunner::WriteLog(TRunResult& result, TBackup* backup, TDateTime elapsed,
                             const std::string& failure) {
  if (!FEnviron.IsLogWrite) return;
  const std::string logFileName = GetInDirectFolder(FEnviron.LogFileName, FContext);
  TFileInfoList copied, failed, deleted;
  TMemorySavingLog log(FFs);
  log.SetLogFileName(logFileName);
  log.SetDataFileName(FSettingsFileName);
  if (backup != nullptr) {
    for (const TBackupFileInfo* record : backup->DeleteFileList()) {
      auto item = std::make_unique<TBackupFileInfo>();
      item->Assign(*record);
      deleted.Add(std::move(item));
    }
    log.SetCopyFileList(&backup->CopySuccessFileList());
    log.SetErrorFileList(&backup->ErrorFileList());
  } else {
    log.SetCopyFileList(&copied);
    log.SetErrorFileList(&failed);
  }
  log.SetMirroringFileList(&deleted);
  log.SetHistoryTimes(FEnviron.LogHistoryTimes);
  log.SetBackupTime(elapsed);
  log.SetErrorNo(result.ErrorNo);
  log.SetErrorMessage(failure);
  log.SetClock(FClock);
  try {
    if (logFileName.empty()) throw TKivError(kLogBrokenMessage);
    log.Write();
  } catch (const TKivError&) {
    result.LogWriteFailed = true;
    result.Messages.push_back(kLogWriteFailedMessage);
  }
}

TRunResult TBackupRunner::ExecuteBackup(const TRunSwitches& switches) {
  TRunResult result;
  FContext.SettingsFileName = FSettingsFileName;
  FIsVisible = !switches.IsSilent && FInteraction != nullptr;
  FTypedKey.clear();
  // Checks that concern the run as a whole: when one fails, nothing runs — with logging on
  // or off — since running the rest would still write over a shared destination.
  if (!CheckEntries(switches, result)) {
    // A visible run shows why and leaves no record; a memory-saving run writes its record
    // only while it runs.
    if (FIsVisible) {
      ShowFailure(result);
    } else if (!switches.IsMemorySaving) {
      WriteLog(result, nullptr, 0);
    }
    return result;
  }
  if (FIsVisible && !AskCipherKey(result)) {
    ShowFailure(result);
    return result;
  }
  if (switches.IsMemorySaving) {
    return ExecuteMemorySavingBackup(switches, result);
  }

  const TDateTime start = NowBy(FClock);
  TOverrideHistoryFolders history(FFs, FVolumes);
  TBackup backup(FFs);
  backup.SetOverrideHistory(&history);
  backup.SetClock(FClock);
  TArchiveZipStep zipStep(FFs);
  backup.SetZipStep(&zipStep);
  // Whatever way the run ends (also a stop or an error), no plain working copy of an
  // encrypted archive stays on the disk: each is encrypted back over its archive.
  struct TFinishWorkingCopies {
    TArchiveZipStep& Step;
    TBackup& Backup;
    ~TFinishWorkingCopies() { Step.FinishWorkingCopies(Backup); }
  } finishWorkingCopies{zipStep, backup};
  // Whoever hands in a progress sees the run on it, silent or not: the engine's silence
  // is only that of a run nobody watches. Questions need a handler, which only a visible
  // run sets.
  backup.SetIsSilent(!FIsVisible && FProgress == nullptr);
  backup.SetProgress(FProgress);
  backup.SetTempCipherKey(FTypedKey);
  if (FIsVisible) {
    backup.SetAskOverwrite(
        [this](const TOverwriteQuestion& question) { return FInteraction->AskOverwrite(question); });
  }
  backup.SetWorkDir(FOptions.WorkDir);
  backup.SetIsFolderAttributeCopy(FOptions.IsFolderAttributeCopy);
  backup.SetIsFileCreationTimeCopy(FOptions.IsFileCreationTimeCopy);
  std::vector<TBackupInfo*> accepted;
  if (!ResolveEntries(switches, result, accepted)) {
    if (FIsVisible) {
      ShowFailure(result);
    } else {
      WriteLog(result, nullptr, 0);
    }
    return result;
  }
  for (TBackupInfo* info : accepted) backup.AddBackupInfo(*info);
  backup.SetIsMirroringOverrideHistory(FOptions.IsMirroringOverrideHistory);

  // Entries with the fast file check take their destination listing from the database.
  // A broken database stops the run before it starts; a missing one is simply empty.
  std::unique_ptr<TBackupHistoryDatabase> database;
  if (std::any_of(accepted.begin(), accepted.end(),
                  [](const TBackupInfo* info) { return info->IsHighSpeedFileCheck; })) {
    database = std::make_unique<TBackupHistoryDatabase>(FFs);
    database->SetFileName(FileListDBFileName(FOptions, FContext));
    database->StartLoad();  // overlaps the first source scan
    backup.SetBackupHistoryDB(database.get());
  }

  result.IsRun = true;
  // One keep-awake lock for the whole run rather than one per step.
  TKeepAwake keepAwake("バックアップ中");
  try {
    backup.Prepare();
    // A run stopped while it prepared, or whose preview was cancelled, wrote nothing and
    // leaves no log record.
    if (!backup.IsStop() && FIsVisible && switches.IsPreview && !FInteraction->Preview(backup)) {
      backup.Plan().SetIsStop(true);
    }
    if (backup.IsStop()) {
      result.IsStop = true;
      return result;
    }
    // The sorted list is needed only to add copied files; it overlaps the copying.
    if (database && !backup.CopyFileList().empty()) database->StartSort();
    ExpireHistory(accepted, FFs, FVolumes, FProgress, NowBy(FClock));
    backup.Backup();
  } catch (const TKivError& error) {
    FailRun(result, error.what());
    if (database && database->IsLoadFailed()) {
      // A database that cannot be used stops the run before anything was written.
      result.IsRun = false;
      WriteLog(result, nullptr, 0, error.what());
      return result;
    }
    // A broken medium ends the run; the log still tells what happened.
    result.ErrorCount = backup.ErrorFileList().Count() + 1;
    const TDateTime elapsed = NowBy(FClock) - start;
    WriteLog(result, &backup, elapsed, error.what());
    KeepLists(backup, elapsed);
    if (FIsVisible) ShowFailure(result);
    return result;
  }
  result.IsStop = backup.IsStop();
  result.CopyCount = backup.CopySuccessFileList().Count();
  result.ErrorCount = backup.ErrorFileList().Count();
  result.DeleteCount = static_cast<int>(backup.DeleteFileList().size());
  result.CopyBytes = backup.CopySuccessFileList().Size();
  for (const auto& record : backup.ErrorFileList()) {
    result.ErrorFiles.push_back(std::to_string(record->Attr) + "\t" + record->FileName());
  }
  if (backup.MetadataMisses().Count > 0) {
    result.Messages.push_back(MetadataMissesNotice(backup.MetadataMisses()));
  }
  const TDateTime elapsed = NowBy(FClock) - start;
  WriteLog(result, &backup, elapsed);
  if (database && !result.IsStop) {
    try {
      database->UpdateAfterRun(backup.DeleteFileList(), backup.CopySuccessFileList());
    } catch (const TKivError& error) {
      result.DatabaseSaveFailed = true;
      result.Messages.push_back(error.what());
    }
  }
  KeepLists(backup, elapsed);
  if (FIsVisible && result.LogWriteFailed) FInteraction->ShowError(kLogWriteFailedMessage);
  return result;
}

void TBackupRunner::KeepLists(TBackup& backup, TDateTime elapsed) {
  if (FOutcome == nullptr) return;
  FOutcome->SetElapsed(elapsed);
  FOutcome->CopiedFiles() = std::move(backup.CopySuccessFileList());
  FOutcome->FailedFiles() = std::move(backup.ErrorFileList());
  // The delete list is a view of the plan's records, which go with the engine.
  for (const TBackupFileInfo* record : backup.DeleteFileList()) {
    auto item = std::make_unique<TBackupFileInfo>();
    item->Assign(*record);
    FOutcome->DeletedFiles().Add(std::move(item));
  }
}

void TBackupRunner::ShowFailure(const TRunResult& result) {
  if (!result.Messages.empty()) FInteraction->ShowError(result.Messages.front());
}

bool TBackupRunner::AskCipherKey(TRunResult& result) {
  for (int i = 0; i < FEntries.Count(); ++i) {
    const TBackupInfo& info = FEntries[i];
    if (!info.IsCipher || !info.CipherKey.empty()) continue;
    // One key for the run: every encrypted entry without a stored key uses it.
    std::optional<std::string> key = FInteraction->AskCipherKey();
    if (!key) {
      result.Messages.push_back(kCipherKeyCancelledMessage);
      return false;
    }
    // "?" in place of what CP932 lacks would encrypt under another key than the typed one.
    if (std::string refusal = TypedKeyRefusal(*key); !refusal.empty()) {
      result.Messages.push_back(std::move(refusal));
      return false;
    }
    FTypedKey = std::move(*key);
    return true;
  }
  return true;
}

bool TBackupRunner::ResolveEntries(const TRunSwitches& switches, TRunResult& result,
                                   std::vector<TBackupInfo*>& accepted) {
  // Every entry is resolved before any is checked, since the destinations are compared
  // with each other; failures are reported afterwards in list order, as the checks were.
  std::vector<TCheckFailure> failures;
  std::vector<const TBackupInfo*> resolved;
  for (int i = 0; i < FEntries.Count(); ++i) {
    failures.push_back(ResolveFolders(FEntries[i], FContext));
    if (failures.back().ErrorNo == beNoError) resolved.push_back(&FEntries[i]);
  }
  // Also an entry that the checks below leave out: its backup would still be deleted by
  // the other entry's mirroring.
  if (!CheckNestedDestinations(resolved, result)) return false;
  for (int i = 0; i < FEntries.Count(); ++i) {
    const TCheckFailure& failure = failures[static_cast<size_t>(i)];
    if (failure.ErrorNo != beNoError) {
      Fail(result, failure.ErrorNo, failure.Message, failure.Subject);
    } else if (CheckEntry(FEntries[i], switches, result)) {
      accepted.push_back(&FEntries[i]);
      continue;
    }
    // A visible run leaves no entry out: its first failed check ends it before anything
    // is written.
    if (FIsVisible) return false;
  }
  return true;
}

TRunResult TBackupRunner::ExecuteMemorySavingBackup(const TRunSwitches& switches,
                                                     TRunResult& result) {
  TOverrideHistoryFolders history(FFs, FVolumes);
  TMemorySavingBackup run(FFs);
  run.SetIsSilent(!FIsVisible && FProgress == nullptr);
  run.SetProgress(FProgress);
  run.SetTempCipherKey(FTypedKey);
  if (FIsVisible) {
    run.SetAskOverwrite(
        [this](const TOverwriteQuestion& question) { return FInteraction->AskOverwrite(question); });
  }
  run.SetOverrideHistory(&history);
  run.SetClock(FClock);
  std::vector<TBackupInfo*> accepted;
  // A memory-saving run writes its record only while it runs, as after the run-wide checks.
  if (!ResolveEntries(switches, result, accepted)) {
    if (FIsVisible) ShowFailure(result);
    return result;
  }
  for (const TBackupInfo* info : accepted) run.AddBackupInfo(*info);
  run.SetIsMirroringOverrideHistory(FOptions.IsMirroringOverrideHistory);
  run.SetIsFolderAttributeCopy(FOptions.IsFolderAttributeCopy);
  run.SetIsFileCreationTimeCopy(FOptions.IsFileCreationTimeCopy);

  // The record goes into the log while the run proceeds, so that no list of the whole
  // run is ever held; without logging there is no record at all.
  TMemorySavingLog log(FFs);
  std::unique_ptr<TStreamedLogRecord> record;
  if (FEnviron.IsLogWrite) {
    log.SetLogFileName(GetInDirectFolder(FEnviron.LogFileName, FContext));
    log.SetDataFileName(FSettingsFileName);
    log.SetErrorNo(result.ErrorNo);
    log.SetClock(FClock);
    record = std::make_unique<TStreamedLogRecord>(log);
    run.SetLogStream(record.get());
  }

  result.IsRun = true;
  std::string failure;
  try {
    run.Run();
    if (!run.IsStop()) {
      ExpireHistory(accepted, FFs, FVolumes, FProgress, NowBy(FClock));
    }
  } catch (const TKivError& error) {
    // A broken medium ends the run; the record in the log still ends, with the error.
    failure = error.what();
    FailRun(result, failure);
    result.ErrorCount = 1;
  }
  if (record) record->Finish(failure);
  if (record && record->IsBroken()) {
    result.LogWriteFailed = true;
    result.Messages.push_back(kLogWriteFailedMessage);
  }
  if (FIsVisible && !failure.empty()) FInteraction->ShowError(failure);
  if (FIsVisible && result.LogWriteFailed) FInteraction->ShowError(kLogWriteFailedMessage);
  result.IsStop = run.IsStop();
  result.CopyCount = run.CopyFileCount();
  result.DeleteCount = run.DeleteFileCount();
  result.ErrorCount += run.ErrorFileCount();
  if (run.MetadataMisses().Count > 0) {
    result.Messages.push_back(MetadataMissesNotice(run.MetadataMisses()));
  }
  return result;
}

}  // namespace kiv
