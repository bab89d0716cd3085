#include "engine/run/ZipStep.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/ZipArchive.h"
#include "crypto/SuiteCipher.h"
#include "engine/history/OverrideHistoryFolders.h"
#include "engine/run/BackupPlan.h"
#include "engine/run/CopyFiles.h"
#include "engine/records/DestFolder.h"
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

// The member names of Zip as it compares them (see MemberNameKey).
std::unordered_set<std::string> MemberKeys(const TZipArchive& zip) {
  std::unordered_set<std::string> keys;
  keys.reserve(zip.Members().size() * 2);
  for (const auto& member : zip.Members()) keys.insert(zip.KeyOf(member.Name));
  return keys;
}

// The key the entry encrypts with: its own, else the one typed for the run.
const std::string& CipherKeyOf(const TBackupInfoAndFile& entry) {
  return entry.BackupInfo->CipherKey.empty() ? entry.TempCipherKey() : entry.BackupInfo->CipherKey;
}

// The file the step works on: the plain working copy of an encrypted entry, else the
// archive. Empty when an encrypted entry has no working copy (nothing to do).
std::string WorkFileOf(const TBackupInfoAndFile& entry) {
  if (entry.BackupInfo->IsCipher) return entry.CipherArchiveTempFileName;
  return ArchivePathOf(*entry.BackupInfo);
}

// Permission bits of Path's folder, or private ones when it cannot be read.
uint32_t FolderModeOf(const std::string& path, TFileSystem& fs) {
  TFileStat stat;
  return fs.StatTarget(path, stat) == 0 ? stat.Mode : 0700;
}

// The mode an archive written now gets: never more open than the entry's source folder,
// as the folders of a plain entry (DestFolderMode); an existing archive keeps what its
// owner chose within that limit.
uint32_t ArchiveModeOf(const TBackupInfo& info, TFileSystem& fs) {
  const uint32_t limit = DestFolderMode(FolderModeOf(info.SourceFolder, fs)) & 0666;
  TFileStat archive;
  if (fs.StatTarget(ArchivePathOf(info), archive) == 0 && !archive.IsDirectory) {
    return (archive.Mode & limit) | 0600;
  }
  return limit;
}

// Opens the archive Target for an update. A working copy is scratch and is updated in
// place; a real archive is first copied beside itself (Temp) and the copy updated.
// A missing archive is created new under Temp.
void OpenForUpdate(TZipArchive& zip, const std::string& target, const std::string& temp,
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

// Closes Zip and, when it was written under Temp, gives it Mode and renames it over
// Target. A mode the file system refuses (FAT) is no failure.
void Commit(TZipArchive& zip, const std::string& target, const std::string& temp, bool isTemp,
            uint32_t mode, TFileSystem& fs) {
  zip.Close();
  if (isTemp) {
    fs.SetMode(temp, mode);
    const int code = fs.Rename(temp, target);
    if (code != 0) throw MakeSystemError("zip ファイルを置き換えられません", target, code);
  }
}

// A folder member to write: the source folder's relative name, mode and time.
struct TFolderMember {
  std::string Name;
  uint32_t Mode = 0;
  int64_t MTimeSeconds = 0;
};

// The folder members of the entry's source folders, parents before their children; a
// folder that cannot be read any more (gone since the scan) is left out.
std::vector<TFolderMember> SourceFolderMembers(const TBackupInfo& info,
                                               const std::vector<std::string>& relatives,
                                               TFileSystem& fs) {
  std::vector<TFolderMember> folders;
  folders.reserve(relatives.size());
  for (const std::string& relative : relatives) {
    TFileStat stat;
    if (fs.Stat(JoinFolderLine(info.SourceFolder, relative), stat) != 0 || !stat.IsDirectory) {
      continue;
    }
    folders.push_back({relative, stat.Mode & 0777, stat.MTimeSeconds});
  }
  std::sort(folders.begin(), folders.end(),
            [](const TFolderMember& a, const TFolderMember& b) { return a.Name < b.Name; });
  return folders;
}

// For an update: drops from Folders the folder members the archive already holds as they
// are, and adds to Names (the members to remove) the ones that changed, and with
// mirroring those of folders gone from the source. Folder names compare exactly: two
// folders whose names differ only in case are two folders on Linux.
void KeepChangedFolders(const TZipArchive& zip, std::vector<TFolderMember>& folders,
                        bool isMirroring, std::vector<std::string>& names) {
  std::unordered_map<std::string, const TZipMember*> stored;
  for (const TZipMember& member : zip.Members()) {
    if (!member.Name.empty() && member.Name.back() == '/') stored.emplace(member.Name, &member);
  }
  std::unordered_set<std::string> wanted;
  std::erase_if(folders, [&](const TFolderMember& folder) {
    const std::string name = folder.Name + "/";
    wanted.insert(name);
    const auto it = stored.find(name);
    if (it == stored.end()) return false;
    const TZipMember& member = *it->second;
    if (UnixModeOf(member) == folder.Mode && member.UnixTime == folder.MTimeSeconds) return true;
    names.push_back(name);
    return false;
  });
  if (!isMirroring) return;
  for (const auto& [name, member] : stored) {
    if (!wanted.contains(name)) names.push_back(name);
  }
}

}  // namespace

std::string ArchivePathOf(const TBackupInfo& info) {
  return JoinFolderLine(info.DestFolder, GetInDirectFolder(info.ArchiverFileName));
}

void TArchiveZipStep::ExtractToHistory(TBackup& backup, const TBackupInfoAndFile& entry,
                                       TZipArchive& zip, const std::string& name,
                                       bool isAlwaysEncrypt) {
  const TBackupInfo& info = *entry.BackupInfo;
  // The run's checks refuse such entries; replacing members without their history would
  // lose them.
  if (!info.IsOverrideHistoryFolder) {
    throw TKivError(std::string(kArchiverHistoryFolderMessage) + "\r\n" + info.Title);
  }
  if (info.OverrideHistoryFolder.empty()) {
    throw TKivError("世代管理フォルダが正しくありません\r\n" + info.Title);
  }
  const int index = zip.IndexOf(name);
  // Name is a relative name of this run ("/" between folders): it places the copy.
  if (index < 0 || !IsSafeMemberName(name, false)) return;
  const size_t slash = name.rfind('/');
  const std::string relativeFolder = slash == std::string::npos ? std::string() : name.substr(0, slash);
  const std::string dated = JoinFolderLine(
      info.OverrideHistoryFolder, HistoryFolderName(info.OverrideHistoryFormat, backup.HistoryTime()));
  const std::string folder = relativeFolder.empty() ? dated : JoinFolderLine(dated, relativeFolder);
  // As for files copied one by one: the dated folder and the folder that receives the copy
  // carry the marker. Neither is more open than the source folder (the one the file came
  // from and the entry's own, which may keep everything below it private).
  const uint32_t rootMode = DestFolderMode(FolderModeOf(info.SourceFolder, FFs));
  const uint32_t mode =
      relativeFolder.empty()
          ? rootMode
          : rootMode & DestFolderMode(FolderModeOf(JoinFolderLine(info.SourceFolder, relativeFolder), FFs));
  TOverrideHistoryFolders history(FFs);
  history.SetHistoryTime(backup.HistoryTime());
  history.CreateMarkedFolder(dated, rootMode);
  history.CreateMarkedFolder(folder, mode);

  // The copy is written whole under a new name of this run and renamed into place. The
  // member of an encrypted entry goes first into the private work folder and reaches the
  // history folder only transformed, so no plain copy ever lies there.
  const std::string target = JoinFolderLine(folder, name.substr(slash + 1));
  const std::string workFolder = ParentOf(entry.CipherArchiveTempFileName);
  std::string plain;
  std::string sealed;
  // The member is about to be replaced or removed: without its history copy the old
  // version would be lost, so any failure ends the step and the archive stays as it was.
  const auto check = [&](int code) {
    if (code != 0) throw MakeSystemError("世代管理フォルダにコピーできません", target, code);
  };
  try {
    if (!info.IsCipher) {
      check(FFs.CreateUniqueFile(folder, kHistoryTempPrefix, plain));
      zip.ExtractToFile(index, plain);
      check(FFs.Rename(plain, target));
      return;
    }
    check(FFs.CreateUniqueFile(workFolder, kWorkFilePrefix, plain));
    zip.ExtractToFile(index, plain);
    check(FFs.CreateUniqueFile(folder, kHistoryTempPrefix, sealed));
    if (!isAlwaysEncrypt && info.CipherKind == ctCipherDecode) {
      CipherDecodeFile(plain, sealed, CipherKeyOf(entry), FFs);
    } else {
      CipherEncodeFile(plain, sealed, CipherKeyOf(entry), FFs);
    }
    FFs.DeleteFile(plain);
    plain.clear();
    check(FFs.Rename(sealed, target));
  } catch (...) {
    if (!plain.empty()) FFs.DeleteFile(plain);
    if (!sealed.empty()) FFs.DeleteFile(sealed);
    throw;
  }
}

void TArchiveZipStep::DeleteArchiveEntries(TBackup& backup) {
  for (const auto& item : backup.InfoAndFileList()) {
    TBackupInfoAndFile& entry = *item;
    const TBackupInfo& info = *entry.BackupInfo;
    if (!info.IsArchiver || entry.DeleteFileList.Count() == 0) continue;
    const std::string target = WorkFileOf(entry);
    if (backup.IsStop() || target.empty() || !HasArchive(entry, target)) {
      entry.DeleteFileList.Clear();  // nothing was removed
      continue;
    }
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(entry.DeleteFileList.Count()));
    for (const auto& record : entry.DeleteFileList) names.push_back(record->RelativeName());

    const bool isInPlace = info.IsCipher;
    const std::string temp = isInPlace ? std::string() : NewTempBeside(target, FFs);
    TZipArchive zip(FFs);
    try {
      const uint32_t mode = ArchiveModeOf(info, FFs);
      OpenForUpdate(zip, target, temp, isInPlace, true, FFs);
      const std::unordered_set<std::string> present = MemberKeys(zip);
      if (info.IsOverrideHistory) {
        for (const auto& name : names) {
          if (present.contains(zip.KeyOf(name))) ExtractToHistory(backup, entry, zip, name, true);
        }
      }
      const bool isBackslash = zip.IsBackslashSeparated();
      zip.DeleteHeaders(names);
      Commit(zip, target, temp, !isInPlace, mode, FFs);
      entry.IsWorkingCopyChanged = entry.IsWorkingCopyChanged || isInPlace;
      // The delete list names exactly the members that were removed.
      entry.DeleteFileList.RemoveIf([&](const TBackupFileInfo& record) {
        return !present.contains(MemberNameKey(record.RelativeName(), isBackslash));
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

bool TArchiveZipStep::HasArchive(TBackupInfoAndFile& entry, const std::string& target) {
  if (!entry.BackupInfo->IsCipher) return FFs.Exists(target);
  TFileStat stat;
  if (FFs.Stat(target, stat) == 0 && stat.Size > 0) return true;  // decrypted by the scan
  const std::string archive = ArchivePathOf(*entry.BackupInfo);
  if (!FFs.Exists(archive)) return false;
  CipherDecodeFileToPrivate(archive, target, CipherKeyOf(entry), FFs);
  return true;
}

void TArchiveZipStep::ZipEntries(TBackup& backup) {
  for (const auto& item : backup.InfoAndFileList()) {
    if (backup.IsStop()) break;
    if (!item->BackupInfo->IsArchiver) continue;
    // A run killed while it rebuilt the archive left its temporary beside it.
    const std::string archive = ArchivePathOf(*item->BackupInfo);
    RemoveAbandonedTemporaries(FFs, ParentOf(archive), TempPrefixOf(archive));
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

  const bool isFull = info.ArchiverMode == amFull;
  TProgress* progress = backup.Progress();
  const bool isShown = !backup.IsSilent() && progress != nullptr;
  const bool isAsking = info.IsOverrideWarning && !backup.IsSilent() &&
                        static_cast<bool>(backup.AskOverwriteHandler());
  // Full mode reads the old archive only to ask about overwriting.
  const bool exists = isFull && !isAsking ? FFs.Exists(target) : HasArchive(entry, target);
  const uint32_t mode = ArchiveModeOf(info, FFs);

  // The records to write; a "no" to the overwrite question drops the record.
  std::vector<const TBackupFileInfo*> run;
  run.reserve(static_cast<size_t>(entry.CopyFileList.Count()));
  if (exists && (info.IsOverrideHistory || isAsking)) {
    TZipArchive listing(FFs);
    listing.OpenRead(target);
    const std::unordered_set<std::string> present = MemberKeys(listing);
    TOverwriteAnswers answers;
    for (const auto& record : entry.CopyFileList) {
      const std::string name = record->RelativeName();
      const bool isPresent = present.contains(listing.KeyOf(name));
      if (isPresent && info.IsOverrideHistory) {
        ExtractToHistory(backup, entry, listing, name, false);
      } else if (isPresent && isAsking && !answers.IsYesToAll()) {
        if (answers.IsNoToAll()) continue;
        TOverwriteQuestion question;
        question.DestPath = name;
        question.SourceTime = FileTimeToLocal(record->MTime);
        question.Text = name + "を上書きしてもいいですか?";
        const TOverwriteAnswer answer = backup.AskOverwriteHandler()(question);
        if (answer == TOverwriteAnswer::oaStop) {
          // Stopped while asking: the archive stays as it was.
          backup.Plan().SetIsStop(true);
          return;
        }
        if (!answers.Take(answer)) continue;
      }
      run.push_back(record.get());
    }
  } else {
    for (const auto& record : entry.CopyFileList) run.push_back(record.get());
  }
  if (run.empty()) return;

  // A plain archive is rebuilt or updated on a new file beside it; the working copy of an
  // encrypted one is scratch and changes in place.
  const bool isInPlace = info.IsCipher;
  const std::string temp = isInPlace ? std::string() : NewTempBeside(target, FFs);
  TZipArchive zip(FFs);
  try {
    std::vector<TFolderMember> folders = SourceFolderMembers(info, entry.ArchiveFolders, FFs);
    if (isFull) {
      zip.Create(isInPlace ? target : temp);
    } else {
      OpenForUpdate(zip, target, temp, isInPlace, exists, FFs);
      std::vector<std::string> names;
      names.reserve(run.size());
      for (const TBackupFileInfo* record : run) names.push_back(record->RelativeName());
      KeepChangedFolders(zip, folders, info.BackupCondition.IsMirroring, names);
      zip.DeleteHeaders(names);
    }
    // Folders go first, so a reader meets each folder before the files inside it.
    for (const TFolderMember& folder : folders) {
      if (const int code = zip.AddFolder(folder.Name, folder.Mode, folder.MTimeSeconds); code != 0) {
        throw MakeSystemError("zip ファイルの書き込みに失敗しました", target, code);
      }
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
    Commit(zip, target, temp, !isInPlace, mode, FFs);
    entry.IsWorkingCopyChanged = entry.IsWorkingCopyChanged || isInPlace;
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
    const std::string working = entry.CipherArchiveTempFileName;
    const bool isChanged = entry.IsWorkingCopyChanged && FFs.Exists(working);
    entry.CipherArchiveTempFileName.clear();
    entry.IsWorkingCopyChanged = false;
    if (!isChanged) {
      // Nothing was written into it: the archive stays byte for byte as it was.
      FFs.DeleteFile(working);
      continue;
    }
    const std::string archive = ArchivePathOf(*entry.BackupInfo);
    FFs.CreateDirs(ParentOf(archive));
    const uint32_t mode = ArchiveModeOf(*entry.BackupInfo, FFs);
    std::string temp;
    int code = FFs.CreateUniqueFile(ParentOf(archive), TempPrefixOf(archive), temp);
    try {
      if (code == 0) {
        CipherEncodeFile(working, temp, CipherKeyOf(entry), FFs);
        FFs.SetMode(temp, mode);  // refused on FAT: no failure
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
    FFs.DeleteFile(working);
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
