#include "engine/run/CopyFiles.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "crypto/CipherManager.h"
#include "crypto/SuiteCipher.h"
#include "engine/scan/FolderInfo.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"
#include "settings/BackupInfo.h"

namespace kiv {

namespace {

constexpr uint32_t kOwnerWrite = 0200;

// "/a/b/c.txt" -> "/a/b"; "/c.txt" -> "/".
std::string ParentFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

// Opens a read-only folder for writing while a copy puts its file into it, and gives the
// folder its mode back afterwards. Windows ignores the read-only attribute of folders, so
// a folder the user made read-only must still take its backup copies.
class TFolderWriteAccess {
 public:
  explicit TFolderWriteAccess(TFileSystem& fs) : FFs(fs) {}
  ~TFolderWriteAccess() {
    if (FIsOpened) {
      FFs.SetMode(FFolder, FMode);
    }
  }
  TFolderWriteAccess(const TFolderWriteAccess&) = delete;
  TFolderWriteAccess& operator=(const TFolderWriteAccess&) = delete;

  // True when Folder was read-only and is writable now.
  bool Open(const std::string& folder) {
    TFileStat stat;
    if (FFs.StatTarget(folder, stat) != 0 || !stat.IsDirectory || !stat.IsReadOnly) {
      return false;
    }
    FMode = stat.Mode & 07777;
    if (FFs.SetMode(folder, FMode | kOwnerWrite) != 0) {
      return false;
    }
    FFolder = folder;
    FIsOpened = true;
    return true;
  }

 private:
  TFileSystem& FFs;
  std::string FFolder;
  uint32_t FMode = 0;
  bool FIsOpened = false;
};

std::string OverwriteQuestionText(const std::string& destPath, TDateTime sourceTime,
                                  TDateTime destTime) {
  std::string text = destPath + " を上書きしてもいいですか?\n\n";
  text += "バックアップ元： " + DateTimeToStr(sourceTime) + "\n";
  text += "バックアップ先： " + (destTime != 0 ? DateTimeToStr(destTime) : std::string());
  return text;
}

std::unique_ptr<TBackupFileInfo> MakeErrorRecord(const TBackupFileInfo& record, int code) {
  auto error = std::make_unique<TBackupFileInfo>();
  error->Assign(record);
  error->Attr = code;
  if (code == kErrorInvalidName) {
    const std::string name = record.FileName();
    if (HasInvalidNameCharacter(name)) {
      const std::string escaped = EscapeInvalidName(name);
      const size_t slash = escaped.rfind('/');
      if (slash == std::string::npos) {
        error->SetFileName(std::string(), std::string(), escaped);
      } else if (slash == 0) {
        error->SetFileName("/", std::string(), escaped.substr(1));
      } else {
        error->SetFileName(std::string(), escaped.substr(0, slash), escaped.substr(slash + 1));
      }
    }
  }
  return error;
}

void TMetadataMisses::Add(const std::string& file, int code) {
  if (Count++ == 0) {
    FirstFile = file;
    FirstCode = code;
  }
}

void TMetadataMisses::Add(const TMetadataMisses& other) {
  if (other.Count == 0) {
    return;
  }
  if (Count == 0) {
    FirstFile = other.FirstFile;
    FirstCode = other.FirstCode;
  }
  Count += other.Count;
}

std::string MetadataMissesNotice(const TMetadataMisses& misses) {
  return "コピー先がアクセス権・日時・拡張属性の設定を受け付けませんでした (データはコピー済み): " +
         std::to_string(misses.Count) + " 件 [" + std::to_string(misses.FirstCode) + "] 最初のファイル: " +
         misses.FirstFile;
}

TCopyFiles::TCopyFiles(TBackupPlan& plan, TFileInfoList& successList, TFileInfoList& errorList,
                       TFileSystem& fs)
    : FPlan(plan), FSuccessList(successList), FErrorList(errorList), FFs(fs) {}

bool TCopyFiles::IsShown() const {
  return !FIsSilent && FProgress != nullptr;
}

bool TCopyFiles::StopCheck() {
  if (CheckStop(FProgress)) {
    FPlan.SetIsStop(true);
  }
  return FPlan.IsStop();
}

void TCopyFiles::CopyFiles() {
  FPlan.SetIsStop(false);
  FAnswers.Reset();
  TBackupInfoAndFileList& entries = FPlan.InfoAndFileList();
  if (IsShown()) {
    int64_t total = 0;
    for (const auto& entry : entries) {
      if (!entry->BackupInfo->IsArchiver) {
        total += entry->CopyFileList.Size();
      }
    }
    int64_t files = 0;
    for (const auto& entry : entries) {
      if (!entry->BackupInfo->IsArchiver) {
        files += entry->CopyFileList.Count();
      }
    }
    FProgress->SetMax(total);
    FProgress->SetPosition(0);
    FProgress->SetFileMax(files);
    FProgress->SetFilePosition(0);
  }
  FFilesDone = 0;
  int64_t position = 0;
  bool isCaptionShown = false;
  for (const auto& entry : entries) {
    if (FPlan.IsStop()) {
      return;
    }
    // Zip entries write their archives in the zip step.
    if (!entry->BackupInfo->IsArchiver) {
      CopyEntry(*entry, position, isCaptionShown);
    }
  }
}

void TCopyFiles::FileDone() {
  const int64_t done = FFilesDone.fetch_add(1) + 1;
  if (IsShown()) {
    FProgress->SetFilePosition(done);
  }
}

namespace {

// Below this many files a second thread is not worth starting.
constexpr int kParallelCopyMinimum = 32;
// Encrypting keeps a core busy where copying waits for the disk: two files already make
// a second thread worth it.
constexpr int kParallelCipherMinimum = 2;
constexpr int kNotReached = -1;

// Small files cost system calls more than bytes, and the calls of two files do not wait
// for each other: with two cores, two threads copy nearly twice as many files.
int CopyThreadCount() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

}  // namespace

std::unique_ptr<TCipherManager> TCopyFiles::NewCipherManager(const TBackupInfoAndFile& entry) {
  const TBackupInfo& info = *entry.BackupInfo;
  auto cipher =
      CreateCipherManager(info.CipherKey.empty() ? entry.TempCipherKey() : info.CipherKey, FFs);
  // A stop acts inside the file being encrypted: the manager removes its partial output
  // and the file ends as an error record with the code of an aborted request.
  cipher->SetOnProgress([this](int64_t current, int64_t maximal) {
    if (maximal <= 0) {
      return;
    }
    if (IsShown()) {
      FProgress->AddFileSize(current);
    }
    if (CheckStop(FProgress)) {
      throw TSystemError("Stop", kErrorCancelled);
    }
  });
  return cipher;
}

void TCopyFiles::CopyEntryInParallel(TBackupInfoAndFile& entry, int64_t& position) {
  const TBackupInfo& info = *entry.BackupInfo;
  TFileInfoList& records = entry.CopyFileList;
  const int count = records.Count();
  const int threadCount = CopyThreadCount();
  // A cipher manager keeps the chaining of the file it transforms: one per thread.
  std::vector<std::unique_ptr<TCipherManager>> ciphers(threadCount);
  if (info.IsCipher) {
    for (auto& cipher : ciphers) {
      cipher = NewCipherManager(entry);
    }
  }
  struct TSlot {
    int Code = kNotReached;
    int MetadataError = 0;
  };
  // One slot per record, written only by the thread that took the record.
  std::vector<TSlot> slots(count);
  std::atomic<int> next{0};
  std::atomic<int64_t> done{position};

  const auto work = [&](TCipherManager* cipher) {
    for (;;) {
      if (CheckStop(FProgress)) {
        return;
      }
      const int index = next.fetch_add(1);
      if (index >= count) {
        return;
      }
      const TBackupFileInfo& record = records[index];
      if (IsShown()) {
        FProgress->SetText(record.FileName());
      }
      TSlot& slot = slots[index];
      slot.Code = WriteCopy(record, JoinFolderLine(info.DestFolder, record.RelativeName()),
                            cipher, false, slot.MetadataError);
      const int64_t reached = done.fetch_add(record.Size) + record.Size;
      if (IsShown()) {
        FProgress->SetPosition(reached);
      }
      FileDone();
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (int i = 1; i < threadCount; ++i) {
      helpers.emplace_back(work, ciphers[i].get());
    }
    work(ciphers[0].get());
  }  // the helpers have ended here

  position = done.load();
  for (int index = 0; index < count; ++index) {
    const TBackupFileInfo& record = records[index];
    const TSlot& slot = slots[index];
    if (slot.Code == kNotReached) {
      continue;  // a stop came first: the file was not touched
    }
    if (slot.Code == kErrorAccessDenied) {
      // A read-only folder: the one-file path opens it for the copy and restores it.
      const std::string dest = JoinFolderLine(info.DestFolder, record.RelativeName());
      if (info.IsCipher) {
        CopyCipherFileItem(*ciphers[0], record, dest);
      } else {
        CopyFileItem(record, dest);
      }
    } else {
      AddRecord(record, slot.Code, slot.MetadataError);
    }
  }
  StopCheck();
}

void TCopyFiles::CopyEntry(TBackupInfoAndFile& entry, int64_t& position, bool& isCaptionShown) {
  const TBackupInfo& info = *entry.BackupInfo;
  TFileInfoList& records = entry.CopyFileList;
  if (records.Count() == 0) {
    return;
  }
  if (!isCaptionShown) {
    isCaptionShown = true;
    if (IsShown()) {
      FProgress->SetCaption("コピー中...");
    }
  }

  // History and the overwrite question act on each file in turn; the rest may overlap.
  const int parallelMinimum = info.IsCipher ? kParallelCipherMinimum : kParallelCopyMinimum;
  // Case twins are checked one by one: which of them reaches a folding disk first decides.
  const bool hasCaseTwins = std::any_of(records.begin(), records.end(),
                                        [](const auto& record) { return record->IsCaseTwin; });
  if (!info.IsOverrideHistory && !info.IsOverrideWarning && !hasCaseTwins &&
      records.Count() >= parallelMinimum && CopyThreadCount() > 1) {
    CopyEntryInParallel(entry, position);
    return;
  }

  std::unique_ptr<TCipherManager> cipher;
  if (info.IsCipher) {
    cipher = NewCipherManager(entry);
  }

  for (int index = 0; index < records.Count(); ++index) {
    const TBackupFileInfo& record = records[index];
    if (IsShown()) {
      FProgress->SetPosition(position);
      FProgress->SetText(record.FileName());
    }
    if (StopCheck()) {
      return;
    }
    const std::string dest = JoinFolderLine(info.DestFolder, record.RelativeName());
    if (record.IsCaseTwin && IsHeldByOtherSpelling(dest)) {
      // A FAT or NTFS destination holds one file for both twins: the first one stays.
      AddErrorRecord(record, kErrorFileExists);
      position += record.Size;
      FileDone();
      continue;
    }

    bool isInHistory = false;
    if (info.IsOverrideHistory) {
      if (FHistory != nullptr) {
        // An old version that cannot go to history stays in place, unreplaced.
        if (const int code = FHistory->MoveToHistory(record, dest); code != 0) {
          AddErrorRecord(record, code);
          FileDone();
          continue;
        }
        isInHistory = true;
      } else {
        // Without a history the old version would be lost: leave it and say so.
        TFileStat stat;
        if (FFs.Stat(dest, stat) == 0) {
          AddErrorRecord(record, kErrorHistoryUnavailable);
          FileDone();
          continue;
        }
      }
    } else if (info.IsOverrideWarning && !AskOverwrite(dest, record)) {
      if (!FPlan.IsStop()) {
        FileDone();  // skipped, on the person's answer
      }
      continue;
    }

    const bool isCopied = cipher ? CopyCipherFileItem(*cipher, record, dest)
                                 : CopyFileItem(record, dest);
    // Creation times cannot be set on Linux: copying them is a no-op that succeeds.
    if (!isCopied) {
      if (isInHistory) {
        FHistory->RestoreFromHistory(record, dest);
      }
      if (FLastErrorCode == kErrorCancelled && StopCheck()) {
        return;
      }
    }
    position += record.Size;
    FileDone();
  }
}

bool TCopyFiles::CopyFileItem(const TBackupFileInfo& record, const std::string& dest) {
  int metadataError = 0;
  const int code = WriteCopy(record, dest, nullptr, true, metadataError);
  return AddRecord(record, code, metadataError);
}

bool TCopyFiles::CopyCipherFileItem(TCipherManager& cipher, const TBackupFileInfo& record,
                                    const std::string& dest) {
  int metadataError = 0;
  const int code = WriteCopy(record, dest, &cipher, true, metadataError);
  return AddRecord(record, code, metadataError);
}

int TCopyFiles::WriteCopy(const TBackupFileInfo& record, const std::string& dest,
                          TCipherManager* cipher, bool mayOpenFolder, int& metadataError) {
  const std::string source = record.FileName();
  metadataError = 0;
  const bool isDecode =
      record.BackupInfo != nullptr && record.BackupInfo->CipherKind == ctCipherDecode;
  if (isDecode && record.Name() == kHistoryMarkerName) {
    // The backup writes its history markers in plain text, also into an encrypted
    // backup: decrypting one would garble the date that dates its folder.
    cipher = nullptr;
  }
  if (cipher == nullptr) {
    const TFileSystem::TCopyProgress onProgress = [this](int64_t bytesDone) {
      if (IsShown()) {
        FProgress->AddFileSize(bytesDone);
      }
      return !CheckStop(FProgress);
    };
    // One open of the new file: creating it empty first and reopening it costs a second
    // open and close per file, which shows on trees of many small files.
    return WriteThroughTemp(
        dest,
        [&](const std::string& folder, const std::string& prefix, std::string& tempPath) {
          TFileSystem::TCopyReport report;
          const int code = FFs.CopyFileToNew(source, folder, prefix, tempPath, onProgress, &report);
          metadataError = report.MetadataError;
          return code;
        },
        mayOpenFolder);
  }
  return WriteThroughTemp(
      dest,
      [&](const std::string& folder, const std::string& prefix, std::string& tempPath) {
        if (const int created = FFs.CreateUniqueFile(folder, prefix, tempPath); created != 0) {
          return created;
        }
        try {
          if (isDecode) {
            cipher->DecodeFile(source, tempPath, &metadataError);
          } else {
            cipher->EncodeFile(source, tempPath, &metadataError);
          }
          return 0;
        } catch (const TSystemError& error) {
          // A failure that carried no code still must not pass for a success.
          return error.Code() != 0 ? error.Code() : kErrorFileCorrupt;
        }
      },
      mayOpenFolder);
}

int TCopyFiles::WriteThroughTemp(const std::string& dest, const TWriter& writer,
                                 bool mayOpenFolder) {
  const std::string folder = ParentFolder(dest);
  const std::string prefix(kCopyTempPrefix);
  TFolderWriteAccess access(FFs);
  std::string tempPath;
  const auto removeTemp = [&] {
    TFileStat stat;
    if (!tempPath.empty() && FFs.Stat(tempPath, stat) == 0) {
      FFs.DeleteFile(tempPath);
    }
    tempPath.clear();
  };
  int code = writer(folder, prefix, tempPath);
  if (code == kErrorAccessDenied && tempPath.empty() && mayOpenFolder && access.Open(folder)) {
    code = writer(folder, prefix, tempPath);
  }
  if (code == kErrorSharingViolation) {
    // The source changed while it was read. Once more gives a whole copy of the new
    // version; a file that keeps changing (a log being written) is left to the next run.
    removeTemp();
    code = writer(folder, prefix, tempPath);
  }
  if (code == 0) {
    code = FinishProtectedCopy(tempPath, dest, mayOpenFolder ? &access : nullptr);
  }
  if (code != 0) {
    removeTemp();
  }
  return code;
}

// Renaming over the old file replaces it in one step, also when it is read-only (on Linux
// the folder's write bit decides). The old file is never deleted first, so a refused
// rename leaves it in place.
int TCopyFiles::FinishProtectedCopy(const std::string& tempPath, const std::string& dest,
                                    TFolderWriteAccess* access) {
  int code = FFs.Rename(tempPath, dest);
  if (code == kErrorAccessDenied && access != nullptr && access->Open(ParentFolder(dest))) {
    code = FFs.Rename(tempPath, dest);
  }
  return code;
}

bool TCopyFiles::IsHeldByOtherSpelling(const std::string& dest) {
  TFileStat stat;
  if (FFs.Stat(dest, stat) != 0) {
    return false;
  }
  const size_t slash = dest.rfind('/');
  const std::string name = dest.substr(slash + 1);
  std::vector<TDirEntry> entries;
  if (FFs.ListDirectory(ParentFolder(dest), entries) != 0) {
    return false;
  }
  return std::none_of(entries.begin(), entries.end(),
                      [&](const TDirEntry& entry) { return entry.Name == name; });
}

bool TCopyFiles::AskOverwrite(const std::string& dest, const TBackupFileInfo& record) {
  // A file that is not there yet overwrites nothing: "no to all" keeps the old files,
  // never the new ones from being copied.
  TFileStat stat;
  if (FFs.Stat(dest, stat) != 0) {
    return true;
  }
  if (FAnswers.IsDecided()) {
    return FAnswers.IsYesToAll();
  }
  if (FIsSilent || !FAskOverwrite) {
    // Nobody can answer: the existing file stays, and the result says why it was skipped.
    AddErrorRecord(record, kErrorFileExists);
    return false;
  }
  TOverwriteQuestion question;
  question.DestPath = dest;
  question.SourceTime = FileTimeToLocal(record.MTime);
  TFileStat target;
  if (FFs.StatTarget(dest, target) == 0) {
    timespec time{};
    time.tv_sec = static_cast<time_t>(target.MTimeSeconds);
    time.tv_nsec = target.MTimeNanoseconds;
    question.DestTime = DateTimeFromTimespec(time);
  }
  question.Text = OverwriteQuestionText(dest, question.SourceTime, question.DestTime);
  const TOverwriteAnswer answer = FAskOverwrite(question);
  if (answer == TOverwriteAnswer::oaStop) {
    // Stopped while asking: this file stays as it is, and the step ends as on any stop.
    FPlan.SetIsStop(true);
    return false;
  }
  return FAnswers.Take(answer);
}

bool TCopyFiles::AddRecord(const TBackupFileInfo& record, int code, int metadataError) {
  if (code != 0) {
    AddErrorRecord(record, code);
    return false;
  }
  AddSuccessRecord(record, metadataError);
  return true;
}

void TCopyFiles::AddSuccessRecord(const TBackupFileInfo& record, int metadataError) {
  auto success = std::make_unique<TBackupFileInfo>();
  success->Assign(record);
  if (record.BackupInfo != nullptr) {
    if (record.BackupInfo != FLastEntry) {
      FLastEntry = record.BackupInfo;
      FLastDestBase =
          std::make_shared<const std::string>(JoinFolderLine(record.BackupInfo->DestFolder, ""));
      FLastSourceFolder.reset();
    }
    if (!FLastSourceFolder || record.Folder() != FLastSourceFolder) {
      FLastSourceFolder = record.Folder();
      FLastDestFolder = MakeFolder(FLastDestBase, record.RelativePath());
    }
    success->SetFolder(FLastDestFolder);
  }
  if (metadataError != 0) {
    FMetadataMisses.Add(success->FileName(), metadataError);
  }
  FSuccessList.Add(std::move(success));
}

void TCopyFiles::AddErrorRecord(const TBackupFileInfo& record, int code) {
  FLastErrorCode = code;
  FErrorList.Add(MakeErrorRecord(record, code));
}

}  // namespace kiv
