#include "engine/scan/FolderInfo.h"

#include <sys/stat.h>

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

}  // namespace

TFolderInfo::TFolderInfo() { ProgressTextFrequency = 30; }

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
    ScanFolder();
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

std::string TFolderInfo::BrokenFolderMessage(int code, const std::string& path) const {
  return BrokenFolderText(code, path);
}

std::string TFolderInfo::FullPath(const std::string& relative) const {
  return relative.empty() ? Name : *FBasePath + relative;
}

TFolderWalk TFolderInfo::MakeWalk() const {
  TFolderWalk walk;
  walk.Walker = Walker;
  walk.IsSubFolder = IsSubFolder;
  return walk;
}

// Lists the walk's entries as records sharing one folder object per directory, with the
// folder lines and the error records of the scan.
class TFolderInfo::TScanVisitor : public TFolderVisitor {
 public:
  explicit TScanVisitor(TFolderInfo& scan) : FScan(scan) {}

  bool IsStopRequested() override { return FScan.CheckStop(); }

  void FolderOpened(const std::string& relative) override {
    FFolders.push_back(MakeFolder(FScan.FBasePath, relative));
    if (FScan.IsSubFolder && !FScan.IsSubFolderList && FScan.FolderList != nullptr) {
      FScan.FolderList->Add(relative, FScan.BackupInfo);
    }
  }

  void FolderDone(const std::string&, int) override { FFolders.pop_back(); }

  void SubFolderFound(const std::string& relative) override {
    if (FScan.IsSubFolderList && FScan.FolderList != nullptr) {
      FScan.FolderList->Add(relative, FScan.BackupInfo);
    }
  }

  void InvalidNameFound(const std::string&, const TWalkEntry& entry) override {
    FScan.AddErrorRecord(FFolders.back(), EscapeInvalidName(entry.Name), kErrorInvalidName);
  }

  // Only where sub-folders count: a scan without them never enters one, nor lists it.
  bool IsAvoidedLink(const std::string& relative) override {
    return (FScan.IsSubFolder || FScan.IsSubFolderList) && !FScan.AvoidedFolder.empty() &&
           FScan.LeadsToAvoidedFolder(relative);
  }

  void AvoidedLinkFound(const std::string&, std::string_view name) override {
    FScan.AddErrorRecord(FFolders.back(), std::string(name), kErrorCantResolveFilename);
  }

  void FolderFailed(const TFolderFailure& failure) override {
    if (failure.Relative.empty() && !failure.IsListing && failure.Code == kErrorFileNotFound) {
      return;  // a destination that does not exist yet has no files
    }
    std::string messagePath = FScan.FullPath(failure.Relative) + "/";
    messagePath += failure.LastName;
    FScan.FolderFailed(failure.Code, failure.Relative, messagePath);
  }

  void EntryFound(const std::string&, const TWalkEntry& entry) override {
    const TFolderRef& here = FFolders.back();
    if (entry.IsSymlink && !FScan.IsFollowLinks) {
      FScan.FoundLink(here, entry);
      return;
    }
    switch (entry.Type) {
      case TFileType::ftFile:
        if (entry.Error != 0) {
          if (entry.Error != kErrorFileNotFound) {
            FScan.AddErrorRecord(here, std::string(entry.Name), entry.Error);
          }
          return;  // vanished since it was listed: nothing to back up
        }
        FScan.FoundFile(here, entry);
        return;
      case TFileType::ftSymlink:
        // A link whose target cannot be reached: its data cannot be backed up.
        FScan.AddErrorRecord(here, std::string(entry.Name),
                             entry.Error != 0 ? entry.Error : kErrorFileNotFound);
        return;
      case TFileType::ftDirectory:
        return;  // folders are the walk's
      case TFileType::ftOther:
        if (entry.Error != 0 && entry.Error != kErrorFileNotFound) {
          FScan.AddErrorRecord(here, std::string(entry.Name), entry.Error);
        }
        return;  // fifos, sockets and devices hold nothing to back up
    }
  }

 private:
  TFolderInfo& FScan;
  std::vector<TFolderRef> FFolders;  // the open folders' objects, root first
};

void TFolderInfo::ScanFolder() {
  if (!FBasePath) FBasePath = BasePathOf(Name);
  TFolderWalk walk = MakeWalk();
  walk.IsFollowLinks = IsFollowLinks;
  walk.IsInvalidNameSkipped = true;
  TScanVisitor visitor(*this);
  try {
    walk.Walk(Name, visitor);
  } catch (...) {
    FLastCode = walk.LastCode();
    throw;
  }
  FLastCode = walk.LastCode();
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

bool TFolderInfo::LeadsToAvoidedFolder(const std::string& relative) const {
  return LinkLeadsToFolder(*FileSystem, FullPath(relative), AvoidedFolder);
}

bool LinkLeadsToFolder(TFileSystem& fs, const std::string& path, const std::string& folder) {
  std::string target;
  if (fs.CanonicalPath(path, target) != 0) {
    return false;  // the walk itself reports a link it cannot follow
  }
  const auto isWithin = [](const std::string& inner, const std::string& outer) {
    return inner == outer || outer == "/" ||
           (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
            inner[outer.size()] == '/');
  };
  return isWithin(target, folder) || isWithin(folder, target);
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
  if (Progress != nullptr && ProgressTextCount == ProgressTextFrequency) {
    DisplayProgress(record->FileName());
  } else {
    ++ProgressTextCount;
  }
  FileInfoList->Add(std::move(record));
}

}  // namespace kiv
