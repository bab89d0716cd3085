#include "engine/scan/FolderInfo.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "archive/ZipArchive.h"
#include "crypto/SuiteCipher.h"
#include "platform/ErrorCode.h"
#include "platform/FileSystem.h"
#include "platform/KivError.h"

namespace kiv {

namespace {

int32_t AttributesOf(const TWalkEntry& entry) {
  int32_t attr = 0;
  if ((entry.Mode & S_IWUSR) == 0) attr |= faReadOnly;
  if (!entry.Name.empty() && entry.Name[0] == '.') attr |= faHidden;
  if (entry.IsSymlink) attr |= faSymLink;
  return attr;
}

// The scanned root with its trailing separator ("/" stays "/").
std::shared_ptr<const std::string> BasePathOf(const std::string& name) {
  return std::make_shared<const std::string>(!name.empty() && name.back() == '/' ? name
                                                                                 : name + "/");
}

std::string JoinRelative(const std::string& parent, std::string_view name) {
  std::string relative;
  relative.reserve(parent.size() + 1 + name.size());
  relative += parent;
  if (!parent.empty()) relative += '/';
  relative += name;
  return relative;
}

}  // namespace

bool IsBrokenFolderCode(int code) {
  switch (code) {
    case kErrorBadNetPath:           // 53: stale or lost network mount
    case 54:                         // network busy
    case kErrorUnrecognizedVolume:   // 1005: no medium
    case kErrorFileCorrupt:          // 1392: I/O error
    case 1393:                       // disk corrupt
      return true;
    default:
      return false;
  }
}

bool HasInvalidNameCharacter(std::string_view name) {
  return name.find_first_of("\t\r\n") != std::string_view::npos;
}

std::string EscapeInvalidName(std::string_view name) {
  std::string escaped;
  escaped.reserve(name.size() + 8);
  for (char c : name) {
    switch (c) {
      case '\t': escaped += "[09]"; break;
      case '\r': escaped += "[0D]"; break;
      case '\n': escaped += "[0A]"; break;
      default: escaped += c; break;
    }
  }
  return escaped;
}

TFolderInfo::TFolderInfo() { DisplayProgressBarFormFrequency = 30; }

void TFolderInfo::CollectFiles() {
  FBasePath = BasePathOf(Name);
  if (IsHighSpeedFileCheck) {
    // The database gives its listing in one go; a stop in the middle would leave half a
    // listing, so the stop button waits.
    if (Progress != nullptr) Progress->SetStopEnabled(false);
    if (BackupHistoryDB != nullptr && FileInfoList != nullptr) {
      BackupHistoryDB->ListFolder(Name, *FileInfoList, IsSubFolder, BackupInfo);
    }
    if (Progress != nullptr) Progress->SetStopEnabled(true);
  } else if (IsArchiver) {
    if (Progress != nullptr) Progress->SetStopEnabled(false);
    if (FileSystem->Exists(Name) && !FileSystem->IsDirectory(Name)) {
      ListArchive();  // a missing archive lists nothing: the first run creates it
    }
    if (Progress != nullptr) Progress->SetStopEnabled(true);
  } else {
    ScanFolder(Name);
  }
}

void TFolderInfo::ListArchive() {
  std::string path = Name;
  if (IsCipher) {
    // The archive is stored encrypted as a whole: the run reads and updates a plain copy,
    // which only its owner may read.
    CipherDecodeFileToPrivate(Name, CipherArchiveTempFileName, CipherKey, *FileSystem);
    path = CipherArchiveTempFileName;
  }
  TZipArchive zip(*FileSystem);
  zip.OpenRead(path);
  if (FileInfoList == nullptr) return;
  const auto basePath = std::make_shared<const std::string>();
  TFolderRef folder = MakeFolder(basePath, std::string());
  FileInfoList->Reserve(FileInfoList->Count() + zip.Members().size());
  const bool isBackslash = zip.IsBackslashSeparated();
  std::string relative;
  std::string name;
  for (const TZipMember& member : zip.Members()) {
    SplitMemberName(member.Name, isBackslash, relative, name);
    if (name.empty()) continue;  // a folder member holds no file
    // Members of one folder usually follow each other: they share its folder object.
    if (relative != folder->RelativePath) folder = MakeFolder(basePath, relative);
    auto record = std::make_unique<TBackupFileInfo>();
    record->SetFolder(folder);
    record->SetName(name);
    record->MTime = FTimes.FromLocal(DosDateTimeToDateTime(member.DosDateTime));
    record->Size = static_cast<int64_t>(member.Size);
    record->Attr = 0;
    record->BackupInfo = BackupInfo;
    FileInfoList->Add(std::move(record));
  }
  zip.Close();
}

int TFolderInfo::OpenSubFolderOnce(TDirectoryHandle& folder, std::string_view name,
                                   const std::vector<TFolderId>& ancestors,
                                   std::unique_ptr<TDirectoryHandle>& child) {
  const int code = Walker->OpenSubFolder(folder, name, child);
  if (code == 0 &&
      std::find(ancestors.begin(), ancestors.end(), TFolderId{child->Device, child->Inode}) !=
          ancestors.end()) {
    child.reset();
  }
  return code;
}

std::string BrokenFolderText(int code, std::string_view path, std::string_view kind) {
  std::string text(kind);
  text += "フォルダのチェックに失敗しました[" + std::to_string(code) +
          "]\r\nフォルダが壊れている可能性があります";
  if (!path.empty()) {
    text += "\r\n";
    text += path;
  }
  return text;
}

std::string TFolderInfo::BrokenFolderMessage(int code, const std::string& path) const {
  return BrokenFolderText(code, path);
}

std::string TFolderInfo::FullPath(const std::string& relative) const {
  return relative.empty() ? Name : *FBasePath + relative;
}

void TFolderInfo::ScanFolder(const std::string& path) {
  if (!FBasePath) FBasePath = BasePathOf(Name);
  // The folder's place below Name ("" for Name itself).
  std::string relative;
  if (path.size() > FBasePath->size() && path.compare(0, FBasePath->size(), *FBasePath) == 0) {
    relative = path.substr(FBasePath->size());
    while (!relative.empty() && relative.back() == '/') relative.pop_back();
  }

  std::unique_ptr<TDirectoryHandle> folder;
  FLastCode = Walker->OpenFolder(path, folder);
  if (FLastCode != 0) {
    if (relative.empty() && FLastCode == kErrorFileNotFound) {
      return;  // a destination that does not exist yet has no files
    }
    FolderFailed(FLastCode, relative, path + "/");
    return;
  }
  std::vector<TFolderId> ancestors{{folder->Device, folder->Inode}};
  ScanOpenFolder(*folder, relative, ancestors);
}

void TFolderInfo::FolderFailed(int code, const std::string& relative,
                               const std::string& messagePath) {
  if (IsBrokenFolderCode(code)) {
    throw TKivError(BrokenFolderMessage(code, messagePath));
  }
  // The record names the folder as its parent's entry ("" for the root itself).
  const std::string::size_type slash = relative.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string() : relative.substr(0, slash);
  std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  AddErrorRecord(MakeFolder(FBasePath, parent), std::move(name), code);
  AddSkippedFolder(relative);
}

void TFolderInfo::ScanOpenFolder(TDirectoryHandle& folder, const std::string& relative,
                                 std::vector<TFolderId>& ancestors) {
  // One folder object for every record of this directory.
  const TFolderRef here = MakeFolder(FBasePath, relative);
  if (IsSubFolder && !IsSubFolderList && FolderList != nullptr) {
    FolderList->Add(relative, BackupInfo);
  }

  TWalkEntry entry;
  std::string lastName;  // only for the message of a failed read
  for (;;) {
    if (CheckStop()) return;
    FLastCode = Walker->ReadEntry(folder, entry);
    if (FLastCode == kWalkNoMoreEntries) return;
    if (FLastCode != 0) {
      FolderFailed(FLastCode, relative, FullPath(relative) + "/" + lastName);
      return;
    }
    if (HasInvalidNameCharacter(entry.Name)) {
      AddErrorRecord(here, EscapeInvalidName(entry.Name), kErrorInvalidName);
      continue;
    }
    if (entry.IsSymlink && !IsFollowLinks) {
      FoundLink(here, entry);
      lastName.assign(entry.Name);
      continue;
    }

    switch (entry.Type) {
      case TFileType::ftDirectory: {
        const std::string childRelative = JoinRelative(relative, entry.Name);
        if (IsSubFolderList && FolderList != nullptr) {
          FolderList->Add(childRelative, BackupInfo);
        }
        if (!IsSubFolder) break;
        if (entry.IsSymlink && !AvoidedFolder.empty() && LeadsToAvoidedFolder(childRelative)) {
          AddErrorRecord(here, std::string(entry.Name), kErrorCantResolveFilename);
          break;
        }
        const std::string childName(entry.Name);  // the entry is reused by the child's walk
        std::unique_ptr<TDirectoryHandle> child;
        FLastCode = OpenSubFolderOnce(folder, childName, ancestors, child);
        if (FLastCode != 0) {
          FolderFailed(FLastCode, childRelative, FullPath(childRelative) + "/");
          break;
        }
        if (!child) break;
        ancestors.push_back({child->Device, child->Inode});
        ScanOpenFolder(*child, childRelative, ancestors);
        ancestors.pop_back();
        if (Terminated()) return;
        lastName = childName;
        continue;
      }
      case TFileType::ftFile:
        if (entry.Error != 0) {
          if (entry.Error != kErrorFileNotFound) {
            AddErrorRecord(here, std::string(entry.Name), entry.Error);
          }
          break;  // vanished since it was listed: nothing to back up
        }
        FoundFile(here, entry);
        break;
      case TFileType::ftSymlink:
        // A link whose target cannot be reached: its data cannot be backed up.
        AddErrorRecord(here, std::string(entry.Name),
                       entry.Error != 0 ? entry.Error : kErrorFileNotFound);
        break;
      case TFileType::ftOther:
        if (entry.Error != 0 && entry.Error != kErrorFileNotFound) {
          AddErrorRecord(here, std::string(entry.Name), entry.Error);
        }
        break;  // fifos, sockets and devices hold nothing to back up
    }
    lastName.assign(entry.Name);
  }
}

bool TFolderInfo::LeadsToAvoidedFolder(const std::string& relative) const {
  std::string target;
  if (FileSystem->CanonicalPath(FullPath(relative), target) != 0) {
    return false;  // the walk itself reports a link it cannot follow
  }
  const auto isWithin = [](const std::string& inner, const std::string& outer) {
    return inner == outer || outer == "/" ||
           (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
            inner[outer.size()] == '/');
  };
  return isWithin(target, AvoidedFolder) || isWithin(AvoidedFolder, target);
}

std::unique_ptr<TBackupFileInfo> TFolderInfo::NewRecord(const TFolderRef& folder,
                                                       const TWalkEntry& entry) const {
  auto record = std::make_unique<TBackupFileInfo>();
  record->SetFolder(folder);
  record->SetName(std::string(entry.Name));
  record->MTime = FileTimeFromUnix(entry.MTimeSeconds, entry.MTimeNanoseconds);
  record->BackupInfo = BackupInfo;
  return record;
}

void TFolderInfo::FoundLink(const TFolderRef& folder, const TWalkEntry& entry) {
  if (FileInfoList == nullptr) return;
  auto record = NewRecord(folder, entry);
  record->Size = 0;
  record->Attr = faSymLink | (entry.Name[0] == '.' ? faHidden : 0);
  FileInfoList->Add(std::move(record));
}

void TFolderInfo::FoundFile(const TFolderRef& folder, const TWalkEntry& entry) {
  if (FileInfoList == nullptr) return;
  auto record = NewRecord(folder, entry);
  record->Size = entry.Size;
  record->Attr = AttributesOf(entry);
  // The name is put together only for the files whose name is shown.
  if (Progress != nullptr && DisplayProgressBarFormCount == DisplayProgressBarFormFrequency) {
    DisplayProgress(record->FileName());
  } else {
    ++DisplayProgressBarFormCount;
  }
  FileInfoList->Add(std::move(record));
}

}  // namespace kiv
