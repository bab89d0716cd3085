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

// Counts the walk's files; only the open folders' paths are kept.
class TMinimumFolderInfo::TCountVisitor : public TFolderVisitor {
 public:
  explicit TCountVisitor(TMinimumFolderInfo& count) : FCount(count) {}

  bool IsStopRequested() override { return FCount.CheckStop(); }

  void FolderOpened(const std::string& relative) override {
    std::string path = TFolderWalk::FullPath(FCount.FRoot, relative);
    const bool isExcluded = FCount.IsExcludedFolder(path);
    FFolders.push_back({std::move(path), isExcluded});
  }

  void FolderDone(const std::string&, int) override { FFolders.pop_back(); }

  void FolderFailed(const TFolderFailure& failure) override {
    // Missing or denied folders hold nothing to count; a broken medium ends the count.
    if (IsBrokenFolderCode(failure.Code)) {
      throw TKivError(BrokenFolderText(failure.Code));
    }
  }

  void EntryFound(const std::string&, const TWalkEntry& entry) override {
    if (entry.Type != TFileType::ftFile) return;
    const TFolder& folder = FFolders.back();
    ++FCount.FTotalFileCount;
    const bool isShown = FCount.Progress != nullptr &&
                         FCount.ProgressTextCount == FCount.ProgressTextFrequency;
    const bool isTimeBroken =
        entry.Error != 0 || FCount.FTimes.ToLocal(entry.MTimeSeconds, entry.MTimeNanoseconds) == 0;
    if (isShown || isTimeBroken) {
      const std::string fullPath = JoinFolderLine(folder.Path, entry.Name);
      FCount.DisplayProgress(fullPath);
      if (isTimeBroken) FCount.FErrorFileList.push_back(fullPath);
    } else {
      ++FCount.ProgressTextCount;
    }
    if (!folder.IsExcluded) FCount.CountFile(folder.Path, entry.Name, entry.Size);
  }

 private:
  struct TFolder {
    std::string Path;
    bool IsExcluded = false;
  };
  TMinimumFolderInfo& FCount;
  std::vector<TFolder> FFolders;  // the open folders, root first
};

void TMinimumFolderInfo::ScanFolder() {
  TFolderWalk walk = MakeWalk();
  TCountVisitor visitor(*this);
  walk.Walk(FRoot, visitor);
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
