#include "engine/ZipStep.h"

#include <memory>
#include <unordered_set>
#include <vector>

#include "archive/MyZipFile.h"
#include "crypto/CipherKivBackupUnit.h"
#include "engine/BackupPlan.h"
#include "engine/CopyFiles.h"
#include "engine/OverrideHistoryFolders.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"
#include "settings/BackupInfo.h"
#include "settings/DateTime.h"
#include "settings/Func.h"

namespace kiv {

namespace {

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Temporaries beside an archive start with its name and a dot.
std::string TempPrefixOf(const std::string& path) {
  return path.substr(path.rfind('/') + 1) + ".";
}

// The archive is rebuilt or updated under a new unique name beside it and renamed over
// it when complete, so that a failure in the middle never costs the last good archive,
// and two runs of one settings file never write into the same temporary.
std::string NewTempBeside(const std::string& path, TFileSystem& fs) {
  std::string temp;
  const int code = fs.CreateUniqueFile(ParentOf(path), TempPrefixOf(path), temp);
  if (code != 0) throw MakeSystemError("zip ファイルを作成できません", path, code);
  return temp;
}

// A run killed while it rebuilt the archive left its temporary beside it; nothing else
// ever looks at the archive's folder, so it would stay there for good.
void RemoveAbandonedTemporaries(const std::string& path, TFileSystem& fs) {
  const std::string folder = ParentOf(path);
  const std::string prefix = TempPrefixOf(path);
  std::vector<TDirEntry> entries;
  if (folder.empty() || fs.ListDirectory(folder, entries) != 0) return;
  for (const TDirEntry& entry : entries) {
    if (entry.Type == TFileType::ftFile && IsAbandonedTemporary(entry.Name, prefix)) {
      fs.DeleteFile(folder + "/" + entry.Name);
    }
  }
}

// Member names folded as the archive compares them (ASCII case, both separators).
std::string FoldName(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '\\') c = '/';
  }
  return key;
}

std::unordered_set<std::string> FoldedMemberNames(const TMyZipFile& zip) {
  std::unordered_set<std::string> names;
  names.reserve(zip.Members().size() * 2);
  for (const auto& member : zip.Members()) names.insert(FoldName(member.Name));
  return names;
}

const std::string& KeyOf(const TBackupInfoAndFile& entry) {
  return entry.BackupInfo->CipherKey.empty() ? entry.TempCipherKey() : entry.BackupInfo->CipherKey;
}

// The file the step works on: the plain working copy of an encrypted entry, else the
// archive. Empty when an encrypted entry has no working copy (nothing to do).
std::string WorkFileOf(const TBackupInfoAndFile& entry) {
  if (entry.BackupInfo->IsCipher) return entry.CipherArchiveTempFileName;
  return ArchivePathOf(*entry.BackupInfo);
}

// Opens the archive Target for an update. A working copy is scratch and is updated in
// place; a real archive is first copied beside itself (Temp) and the copy updated.
// A missing archive is created new under Temp.
void OpenForUpdate(TMyZipFile& zip, const std::string& target, const std::string& temp,
                   bool isInPlace, bool exists, TFileSystem& fs) {
  if (!exists) {
    zip.Create(isInPlace ? target : temp);
    return;
  }
  if (isInPlace) {
    zip.OpenUpdate(target);
    return;
  }
  const int code = fs.CopyFile(target, temp, TFileSystem::TCopyProgress(), nullptr);
  if (code != 0) throw MakeSystemError("zip ファイルをコピーできません", target, code);
  zip.OpenUpdate(temp);
}

// Closes Zip and, when it was written under Temp, renames it over Target.
void Commit(TMyZipFile& zip, const std::string& target, const std::string& temp, bool isTemp,
            TFileSystem& fs) {
  zip.Close();
  if (isTemp) {
    const int code = fs.Rename(temp, target);
    if (code != 0) throw MakeSystemError("zip ファイルを置き換えられません", target, code);
  }
}

}  // namespace

std::string ArchivePathOf(const TBackupInfo& info) {
  return JoinFolderLine(info.DestFolder, GetInDirectFolder(info.ArchiverFileName));
}

void TArchiveZipStep::ExtractToHistory(TBackup& backup, const TBackupInfoAndFile& entry,
                                       TMyZipFile& zip, const std::string& name,
                                       bool isAlwaysEncrypt) {
  const TBackupInfo& info = *entry.BackupInfo;
  if (info.OverrideHistoryFolder.empty() || !IsSafeMemberName(name)) return;
  std::string dated = FormatDateTime(info.OverrideHistoryFormat, backup.HistoryTime());
  for (char& c : dated) {
    if (c == '\\') c = '/';
  }
  const std::string folder = JoinFolderLine(info.OverrideHistoryFolder, dated);
  // A history folder is recognised (and expired) by its marker: the run that makes the
  // folder writes it, as for files copied one by one, and so does a run that finds the
  // folder without one (a run killed before writing it).
  if (!FFs.Exists(JoinFolderLine(folder, kHistoryMarkerName))) {
    if (FFs.CreateDirs(folder) == 0) {
      TOverrideHistoryFolders history(FFs);
      history.SetHistoryTime(backup.HistoryTime());
      history.WriteHistoryMarker(folder);
    }
  }
  const std::string path = zip.ExtractToFolder(name, folder);
  if (!info.IsCipher) return;
  // The history copy must not lie open on the disk where the archive is encrypted.
  try {
    if (!isAlwaysEncrypt && info.CipherKind == ctCipherDecode) {
      CipherDecodeFile(path, path, KeyOf(entry));
    } else {
      CipherEncodeFile(path, path, KeyOf(entry));
    }
  } catch (const TKivError&) {
    FFs.DeleteFile(path);  // better no history copy than a plain one
  }
}

void TArchiveZipStep::DeleteArchiveEntries(TBackup& backup) {
  for (const auto& item : backup.InfoAndFileList()) {
    TBackupInfoAndFile& entry = *item;
    const TBackupInfo& info = *entry.BackupInfo;
    if (!info.IsArchiver || entry.DeleteFileList.Count() == 0) continue;
    const std::string target = WorkFileOf(entry);
    if (backup.IsStop() || target.empty() || !FFs.Exists(target)) {
      entry.DeleteFileList.Clear();  // nothing was removed
      continue;
    }
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(entry.DeleteFileList.Count()));
    for (const auto& record : entry.DeleteFileList) names.push_back(record->RelativeName());

    const bool isInPlace = info.IsCipher;
    const std::string temp = isInPlace ? std::string() : NewTempBeside(target, FFs);
    TMyZipFile zip;
    try {
      OpenForUpdate(zip, target, temp, isInPlace, true, FFs);
      const std::unordered_set<std::string> present = FoldedMemberNames(zip);
      if (info.IsOverrideHistory) {
        for (const auto& name : names) {
          if (present.contains(FoldName(name))) ExtractToHistory(backup, entry, zip, name, true);
        }
      }
      zip.DeleteHeaders(names);
      Commit(zip, target, temp, !isInPlace, FFs);
      // The delete list names exactly the members that were removed.
      entry.DeleteFileList.RemoveIf([&](const TBackupFileInfo& record) {
        return !present.contains(FoldName(record.RelativeName()));
      });
    } catch (...) {
      DiscardUpdate(entry, target, temp, isInPlace);
      throw;
    }
  }
}

// After a failed update: a half-updated working copy must never be encrypted over the
// archive, and a half-written replacement never renamed over it.
void TArchiveZipStep::DiscardUpdate(TBackupInfoAndFile& entry, const std::string& target,
                                    const std::string& temp, bool isInPlace) {
  if (isInPlace) {
    FFs.DeleteFile(target);
    entry.CipherArchiveTempFileName.clear();
  } else if (!temp.empty()) {
    FFs.DeleteFile(temp);
  }
}

void TArchiveZipStep::ZipEntries(TBackup& backup) {
  for (const auto& item : backup.InfoAndFileList()) {
    if (backup.IsStop()) break;
    if (!item->BackupInfo->IsArchiver) continue;
    RemoveAbandonedTemporaries(ArchivePathOf(*item->BackupInfo), FFs);
    ZipEntry(backup, *item);
  }
  FinishWorkingCopies(backup);
}

void TArchiveZipStep::ZipEntry(TBackup& backup, TBackupInfoAndFile& entry) {
  const TBackupInfo& info = *entry.BackupInfo;
  if (entry.CopyFileList.Count() == 0) return;
  const std::string target = WorkFileOf(entry);
  if (target.empty()) return;
  // A new entry's destination folder may not exist yet.
  FFs.CreateDirs(ParentOf(ArchivePathOf(info)));
  if (target != ArchivePathOf(info)) FFs.CreateDirs(ParentOf(target));

  const bool exists = FFs.Exists(target);
  const bool isFull = info.ArchiverMode == amFull;
  TProgress* progress = backup.Progress();
  const bool isShown = !backup.IsSilent() && progress != nullptr;

  // The records to write; a "no" to the overwrite question drops the record.
  std::vector<const TBackupFileInfo*> run;
  run.reserve(static_cast<size_t>(entry.CopyFileList.Count()));
  const bool isAsking = info.IsOverrideWarning && !backup.IsSilent() &&
                        static_cast<bool>(backup.AskOverwriteHandler());
  if (exists && (info.IsOverrideHistory || isAsking)) {
    TMyZipFile listing;
    listing.OpenRead(target);
    const std::unordered_set<std::string> present = FoldedMemberNames(listing);
    bool isYesToAll = false;
    bool isNoToAll = false;
    for (const auto& record : entry.CopyFileList) {
      const std::string name = record->RelativeName();
      const bool isPresent = present.contains(FoldName(name));
      if (isPresent && info.IsOverrideHistory) {
        ExtractToHistory(backup, entry, listing, name, false);
      } else if (isPresent && isAsking && !isYesToAll) {
        if (isNoToAll) continue;
        TOverwriteQuestion question;
        question.DestPath = name;
        question.SourceTime = FileTimeToLocal(record->MTime);
        question.Text = name + "を上書きしてもいいですか?";
        const TOverwriteAnswer answer = backup.AskOverwriteHandler()(question);
        if (answer == TOverwriteAnswer::oaYesToAll) isYesToAll = true;
        if (answer == TOverwriteAnswer::oaNoToAll) isNoToAll = true;
        if (answer == TOverwriteAnswer::oaNo || answer == TOverwriteAnswer::oaNoToAll) continue;
      }
      run.push_back(record.get());
    }
  } else {
    for (const auto& record : entry.CopyFileList) run.push_back(record.get());
  }
  if (run.empty()) return;

  // Full mode builds a new archive; an update works in place only on a scratch copy.
  const bool isInPlace = info.IsCipher && !isFull;
  const std::string temp = isInPlace ? std::string() : NewTempBeside(target, FFs);
  TMyZipFile zip;
  try {
    if (isFull) {
      zip.Create(temp);
    } else {
      OpenForUpdate(zip, target, temp, isInPlace, exists, FFs);
      std::vector<std::string> names;
      names.reserve(run.size());
      for (const TBackupFileInfo* record : run) names.push_back(record->RelativeName());
      zip.DeleteHeaders(names);
    }
    for (size_t index = 0; index < run.size(); ++index) {
      const TBackupFileInfo& record = *run[index];
      if (index % 20 == 0) {
        if (isShown) progress->SetText(record.FileName());
        if (CheckStop(progress)) {
          backup.Plan().SetIsStop(true);
          break;
        }
      }
      const uint32_t attr = static_cast<uint32_t>(record.Attr & (faReadOnly | faHidden)) | 0x20;
      const int code = zip.AddFile(record.FileName(), record.RelativeName(), attr);
      if (code == 0) {
        auto success = std::make_unique<TBackupFileInfo>();
        success->Assign(record);
        backup.CopySuccessFileList().Add(std::move(success));
      } else {
        backup.ErrorFileList().Add(MakeErrorRecord(record, code));
      }
    }
    Commit(zip, target, temp, !isInPlace, FFs);
  } catch (...) {
    DiscardUpdate(entry, target, temp, isInPlace);
    throw;
  }
}

int TArchiveZipStep::FinishWorkingCopies(TBackup& backup) {
  int result = 0;
  for (const auto& item : backup.InfoAndFileList()) {
    TBackupInfoAndFile& entry = *item;
    if (entry.CipherArchiveTempFileName.empty()) continue;
    if (!FFs.Exists(entry.CipherArchiveTempFileName)) {
      entry.CipherArchiveTempFileName.clear();
      continue;
    }
    const std::string archive = ArchivePathOf(*entry.BackupInfo);
    FFs.CreateDirs(ParentOf(archive));
    std::string temp;
    int code = FFs.CreateUniqueFile(ParentOf(archive), TempPrefixOf(archive), temp);
    try {
      if (code == 0) {
        CipherEncodeFile(entry.CipherArchiveTempFileName, temp, KeyOf(entry));
        code = FFs.Rename(temp, archive);
      }
    } catch (const TSystemError& error) {
      code = error.Code();
    } catch (const TKivError&) {
      code = kErrorAccessDenied;
    }
    // The plain working copy never stays behind: the files of an encrypted entry must not
    // lie open on the disk. After a failure the old archive is still whole, and the next
    // run makes this run's changes again.
    FFs.DeleteFile(entry.CipherArchiveTempFileName);
    entry.CipherArchiveTempFileName.clear();
    if (code != 0) {
      if (!temp.empty()) FFs.DeleteFile(temp);
      if (result == 0) result = code;
      auto failed = std::make_unique<TBackupFileInfo>();
      failed->SetFileName(ParentOf(archive) + "/", "", archive.substr(archive.rfind('/') + 1));
      failed->Attr = code;
      failed->BackupInfo = entry.BackupInfo;
      backup.ErrorFileList().Add(std::move(failed));
    }
  }
  return result;
}

}  // namespace kiv
