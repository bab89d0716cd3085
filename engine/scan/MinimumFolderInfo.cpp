#include "engine/scan/MinimumFolderInfo.h"

#include <algorithm>
#include <memory>

#include "engine/filter/WildcardMatch.h"
#include "engine/records/FileInfo.h"
#include "engine/records/FolderList.h"
#include "platform/KivError.h"
#include "settings/BackupInfo.h"

namespace kiv {

namespace {

// Length in UTF-16 units, the measure path limits of the destinations use.
int32_t Utf16Length(std::string_view text) {
  int32_t length = 0;
  for (const unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++length;     // a lead or single byte starts a character
    if ((c & 0xF8) == 0xF0) ++length;     // beyond the basic plane: a surrogate pair
  }
  return length;
}

bool MatchesAny(std::string_view name, const std::vector<std::string>& patterns) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
    return !pattern.empty() && WildcardMatchOne(name, pattern);
  });
}

}  // namespace

void TMinimumFolderInfo::GetInfo() {
  FTotalFileCount = 0;
  FTotalFileSize = 0;
  FTotalPathLength = 0;
  FSubJectFileCount = 0;
  FErrorFileList.clear();
  FRoot = Name;
  while (FRoot.size() > 1 && FRoot.back() == '/') FRoot.pop_back();
  IsHighSpeedFileCheck = false;
  IsArchiver = false;
  // Folders depart from the walk in depth-first order: only the current path's attributes
  // are remembered, so a whole drive is still counted in little memory.
  FExclusion = std::make_unique<TFolderExclusion>(
      BackupInfo != nullptr ? &BackupInfo->SubJectFolderCondition : nullptr, FRoot,
      *FileSystem, TFolderOrder::foDepthFirst);
  TFolderInfo::GetInfo();
}

void TMinimumFolderInfo::ScanFolder(const std::string& path) {
  std::unique_ptr<TDirectoryHandle> folder;
  const int code = Walker->OpenFolder(path, folder);
  if (code != 0) {
    if (IsBrokenFolderCode(code)) {
      throw TKivError(BrokenFolderText(code));
    }
    return;  // missing or denied: nothing to count
  }
  std::vector<TFolderId> ancestors{{folder->Device, folder->Inode}};
  CountOpenFolder(*folder, FRoot, ancestors);
}

void TMinimumFolderInfo::CountOpenFolder(TDirectoryHandle& folder, const std::string& path,
                                         std::vector<TFolderId>& ancestors) {
  const bool isExcluded = IsExcludedFolder(path);
  TWalkEntry entry;
  int failure = 0;
  for (;;) {
    if (CheckStop()) return;
    const int code = Walker->ReadEntry(folder, entry);
    if (code == kWalkNoMoreEntries) break;
    if (code != 0) {
      failure = code;
      break;
    }
    if (entry.Type == TFileType::ftDirectory) {
      if (!IsSubFolder) continue;
      const std::string childPath = JoinFolderLine(path, entry.Name);  // the entry is reused below
      std::unique_ptr<TDirectoryHandle> child;
      const int openCode = OpenSubFolderOnce(folder, entry.Name, ancestors, child);
      if (openCode != 0) {
        if (IsBrokenFolderCode(openCode)) {
          failure = openCode;
          break;
        }
        continue;
      }
      if (!child) continue;  // a link back up the path: counted through the ancestor
      ancestors.push_back({child->Device, child->Inode});
      CountOpenFolder(*child, childPath, ancestors);
      ancestors.pop_back();
      if (Terminated()) return;
      continue;
    }
    if (entry.Type != TFileType::ftFile) continue;
    ++FTotalFileCount;
    const bool isShown = Progress != nullptr &&
                         DisplayProgressBarFormCount == DisplayProgressBarFormFrequency;
    const bool isTimeBroken =
        entry.Error != 0 || FTimes.ToLocal(entry.MTimeSeconds, entry.MTimeNanoseconds) == 0;
    if (isShown || isTimeBroken) {
      const std::string fullPath = JoinFolderLine(path, entry.Name);
      DisplayProgress(fullPath);
      if (isTimeBroken) FErrorFileList.push_back(fullPath);
    } else {
      ++DisplayProgressBarFormCount;
    }
    if (!isExcluded) CountFile(path, entry.Name, entry.Size);
  }
  if (IsBrokenFolderCode(failure)) {
    throw TKivError(BrokenFolderText(failure));
  }
}

bool TMinimumFolderInfo::IsExcludedFolder(const std::string& folder) {
  // The rule of the backup itself, so the count covers the files a run would copy.
  std::string_view relative;
  return FExclusion->RelativeOf(folder, relative) && FExclusion->AreFilesExcluded(relative);
}

void TMinimumFolderInfo::CountFile(const std::string& path, std::string_view name, int64_t size) {
  const TSubJectFileCondition* condition =
      BackupInfo != nullptr ? &BackupInfo->SubJectFileCondition : nullptr;
  if (condition != nullptr && !condition->ConditionList.empty() &&
      !MatchesAny(name, condition->ConditionList)) {
    return;
  }
  if (condition != nullptr && MatchesAny(name, condition->NoConditionList)) {
    return;  // counted and taken back: the same as never counted
  }
  ++FSubJectFileCount;
  FTotalFileSize += size;
  FTotalPathLength += Utf16Length(path) + 1 + Utf16Length(name);
}

}  // namespace kiv
