#include "engine/run/BackupPlan.h"

#include <algorithm>
#include <unordered_set>

#include "engine/history/OverrideHistory.h"
#include "engine/run/FolderCompare.h"
#include "platform/AsciiCase.h"
#include "settings/BackupInfo.h"

namespace kiv {

namespace {

// The record's folder with one trailing separator: everything of FileName before the
// name. A root-level record's Path ends in the separator already.
std::string FolderWithSeparator(const TFileInfo& record) {
  std::string folder = record.Path();
  if (folder.empty() || folder.back() != '/') {
    folder += '/';
  }
  return folder;
}

// True when Line (relative, "" for the root) is one of Folders or lies below one of them.
// Looks up the line and each of its parents, down to the root: depth times a binary
// search, independent of how many lines the list holds.
bool IsAtOrBelow(TFolderList& folders, std::string_view line) {
  int index = 0;
  for (;;) {
    if (folders.Find(line, index)) {
      return true;
    }
    if (line.empty()) {
      return false;
    }
    const size_t separator = line.rfind('/');
    line = separator == std::string_view::npos ? std::string_view() : line.substr(0, separator);
  }
}

// Folder paths (folded, each ending in a separator) reduced so that none is a prefix of
// another. Strings sharing a prefix sort right after it, so after the reduction the only
// candidate prefix of a key is the greatest folder not above the key.
class TPrefixSet {
 public:
  void Add(std::string folder) { FFolders.push_back(AsciiUpperCase(folder)); }
  bool Empty() const { return FFolders.empty(); }

  void Seal() {
    std::sort(FFolders.begin(), FFolders.end());
    std::vector<std::string> kept;
    for (std::string& folder : FFolders) {
      if (kept.empty() || !folder.starts_with(kept.back())) {
        kept.push_back(std::move(folder));
      }
    }
    FFolders = std::move(kept);
  }

  // Key must be folded like the folders.
  bool HasPrefixOf(const std::string& key) const {
    auto it = std::upper_bound(FFolders.begin(), FFolders.end(), key);
    if (it == FFolders.begin()) {
      return false;
    }
    --it;
    return key.starts_with(*it);
  }

 private:
  std::vector<std::string> FFolders;
};

}  // namespace

TBackupPlan::TBackupPlan() = default;
TBackupPlan::~TBackupPlan() = default;

TBackupInfoAndFile& TBackupPlan::AddBackupInfo(const TBackupInfo& info) {
  const int index = FInfoAndFileList.Add(std::make_unique<TBackupInfoAndFile>(info));
  return FInfoAndFileList[index];
}

bool TBackupPlan::StopCheck() {
  if (CheckStop(FProgress)) {
    FIsStop = true;
  }
  return FIsStop;
}

const TFileInfoView& TBackupPlan::CopyFileList() {
  FCopyView.clear();
  for (const auto& entry : FInfoAndFileList) {
    for (const auto& record : entry->CopyFileList) {
      FCopyView.push_back(record.get());
    }
  }
  return FCopyView;
}

const TFileInfoView& TBackupPlan::DeleteFileList() {
  FDeleteView.clear();
  for (const auto& entry : FInfoAndFileList) {
    for (const auto& record : entry->DeleteFileList) {
      FDeleteView.push_back(record.get());
    }
  }
  FDeleteFileCount = static_cast<int>(FDeleteView.size());
  return FDeleteView;
}

bool TBackupPlan::DeleteCopyFileList(const TFileInfo* record) {
  for (const auto& entry : FInfoAndFileList) {
    const int index = entry->CopyFileList.IndexOf(record);
    if (index >= 0) {
      std::erase(FCopyView, record);
      entry->CopyFileList.Remove(record);
      return true;
    }
  }
  return false;
}

std::vector<std::unique_ptr<TBackupFileInfo>> TBackupPlan::RemoveFromViews(
    std::span<const TFileInfo* const> records) {
  std::vector<std::unique_ptr<TBackupFileInfo>> removed;
  std::unordered_set<const TFileInfo*> wanted(records.begin(), records.end());
  wanted.erase(nullptr);
  if (wanted.empty()) {
    return removed;
  }
  auto dropFromView = [&](TFileInfoView& view) {
    std::erase_if(view, [&](const TBackupFileInfo* item) { return wanted.contains(item); });
  };
  dropFromView(FCopyView);
  dropFromView(FDeleteView);

  // Each list is rebuilt in one pass: extracting records one by one would shift the whole
  // list for every record the preview drops.
  auto takeFrom = [&](TFileInfoList& list) {
    const bool touched = std::any_of(list.begin(), list.end(), [&](const auto& item) {
      return wanted.contains(item.get());
    });
    if (!touched) {
      return;
    }
    TFileInfoList kept;
    kept.Reserve(static_cast<size_t>(list.Count()));
    for (auto& item : list) {
      if (wanted.erase(item.get()) > 0) {
        removed.push_back(std::move(item));
      } else {
        kept.Add(std::move(item));
      }
    }
    list = std::move(kept);
  };
  for (const auto& entry : FInfoAndFileList) {
    if (wanted.empty()) {
      break;
    }
    takeFrom(entry->CopyFileList);
    if (!wanted.empty()) {
      takeFrom(entry->DeleteFileList);
    }
  }
  return removed;
}

std::unique_ptr<TBackupFileInfo> TBackupPlan::RemoveFromViews(const TFileInfo* record) {
  const TFileInfo* one[] = {record};
  auto removed = RemoveFromViews(std::span<const TFileInfo* const>(one));
  return removed.empty() ? nullptr : std::move(removed.front());
}

void TBackupPlan::PlanFolderCreation(TBackupInfoAndFile& entry, TFolderList& sourceFolders,
                                     TFolderList& destFolders) {
  const TBackupInfo& info = *entry.BackupInfo;
  if (info.IsHighSpeedFileCheck || info.IsArchiver) {
    return;
  }
  for (const TFolderLine& line : sourceFolders.Lines()) {
    int index = 0;
    if (!destFolders.Find(line.Line, index)) {
      FCopyFolderList.Add(JoinFolderLine(info.DestFolder, line.Line), &info);
    } else if (destFolders[index].Line != line.Line && !line.Line.empty()) {
      FCaseRenameFolderList.Add(JoinFolderLine(info.DestFolder, line.Line), &info);
    }
    if (StopCheck()) {
      return;
    }
  }
}

void TBackupPlan::PlanMirroring(TBackupInfoAndFile& entry, const TFileInfoList& sourceFiles,
                                const TFileInfoList& destFiles, TFolderList& sourceFolders,
                                TFolderList& destFolders, TFolderList* skippedFolders) {
  const TBackupInfo& info = *entry.BackupInfo;
  if (!info.BackupCondition.IsMirroring) {
    return;
  }
  const bool hasSkipped = skippedFolders != nullptr && skippedFolders->Count() > 0;

  TNamePairing pairing(destFiles, sourceFiles);
  // Records of one folder share their folder object and usually follow each other, so
  // the skipped-folder test is made once per run of records in the same folder. The
  // folder is held: a freed folder's address must not match a new one.
  TFolderRef lastFolder;
  bool lastSkipped = false;
  for (const auto& item : destFiles) {
    const TBackupFileInfo& dest = *item;
    if (hasSkipped) {
      if (dest.Folder() != lastFolder || lastFolder == nullptr) {
        lastFolder = dest.Folder();
        lastSkipped = IsAtOrBelow(*skippedFolders, dest.RelativePath());
      }
      if (lastSkipped) {
        continue;
      }
    }
    if (pairing.Find(dest) == nullptr) {
      auto record = std::make_unique<TBackupFileInfo>();
      record->Assign(dest);
      record->BackupInfo = &info;
      entry.DeleteFileList.Add(std::move(record));
      if (StopCheck()) {
        return;
      }
    }
  }

  // The fast file check lists the destination from the database, whose folder lines say
  // nothing about which folders exist on the disk.
  if (!info.IsHighSpeedFileCheck) {
    for (const TFolderLine& line : destFolders.Lines()) {
      if (!sourceFolders.Contains(line.Line) &&
          !(hasSkipped && IsAtOrBelow(*skippedFolders, line.Line))) {
        FDeleteFolderList.Add(JoinFolderLine(info.DestFolder, line.Line), &info);
      }
      if (StopCheck()) {
        return;
      }
    }
  }

  if (!FIsStop && !FIsMirroringOverrideHistory) {
    ProtectHistoryFolders(entry);
  }
}

void TBackupPlan::ProtectHistoryFolders(TBackupInfoAndFile& entry) {
  TFileInfoList& deletes = entry.DeleteFileList;
  TPrefixSet historyFolders;
  bool isLineCleared = false;
  for (const auto& item : deletes) {
    if (item->Name() != kHistoryMarkerName) {
      continue;
    }
    std::string folder = FolderWithSeparator(*item);
    int index = 0;
    if (FDeleteFolderList.Find(std::string_view(folder).substr(0, folder.size() - 1), index)) {
      FDeleteFolderList.At(index).BackupInfo = nullptr;
      isLineCleared = true;
    }
    historyFolders.Add(std::move(folder));
    if (StopCheck()) {
      return;
    }
  }

  if (!historyFolders.Empty()) {
    historyFolders.Seal();
    TFolderRef lastFolder;
    bool lastProtected = false;
    deletes.RemoveIf([&](const TBackupFileInfo& record) {
      if (record.Folder() != lastFolder || lastFolder == nullptr) {
        lastFolder = record.Folder();
        lastProtected = historyFolders.HasPrefixOf(AsciiUpperCase(FolderWithSeparator(record)));
      }
      return lastProtected;
    });
  }

  if (isLineCleared) {
    FDeleteFolderList.RemoveIf([](const TFolderLine& line) { return line.BackupInfo == nullptr; });
  }
}

}  // namespace kiv
