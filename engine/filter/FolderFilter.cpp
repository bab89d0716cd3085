#include "engine/filter/FolderFilter.h"

#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "engine/filter/FolderExclusion.h"

namespace kiv {

namespace {

std::vector<TFileCondition> Compile(const TSubJectFileCondition* condition, bool excludeList,
                                     TPatternUse use) {
  std::vector<TFileCondition> result;
  if (condition == nullptr) {
    return result;
  }
  const std::vector<std::string>& lines =
      excludeList ? condition->NoConditionList : condition->ConditionList;
  result.reserve(lines.size());
  for (const std::string& line : lines) {
    result.emplace_back(line, use);
  }
  return result;
}

}  // namespace

bool TFolderFilter::Stopped() {
  if (!FTerminated && CheckStop(FProgress)) {
    FTerminated = true;
  }
  return FTerminated;
}

void TFolderFilter::Filter() {
  if (FFileList == nullptr || FFilterFileList == nullptr) {
    throw std::logic_error("TFolderFilter: the file lists are not set");
  }
  FTerminated = false;
  const std::vector<TFileCondition> includes =
      Compile(FSubJectFileCondition, false, TPatternUse::puFile);
  const std::vector<TFileCondition> excludes =
      Compile(FSubJectFileCondition, true, TPatternUse::puFile);
  // Measured from the entry's source folder, or else from the records' scanned root.
  const bool isOwnRoot = !FSourceFolder.empty();
  TFolderExclusion folders(FSubJectFolderCondition,
                           isOwnRoot || FFileList->Count() == 0 ? FSourceFolder
                                                                : (*FFileList)[0].BasePath(),
                           *FFileSystem);

  Include(includes);
  if (!FTerminated) {
    Exclude(excludes);
  }
  if (!FTerminated && !folders.IsEmpty()) {
    ExcludeFolders(folders, isOwnRoot);
  }
}

void TFolderFilter::Include(const std::vector<TFileCondition>& conditions) {
  if (conditions.empty()) {
    FFilterFileList->Append(*FFileList);
    return;
  }
  // Take the records out once, last first (cheap from the end of the list); a taken
  // record leaves an empty slot, and the rest go back in scan order at the end.
  std::vector<TFileInfoList::TItem> pending;
  pending.reserve(FFileList->Count());
  for (int i = FFileList->Count() - 1; i >= 0; --i) {
    pending.push_back(FFileList->Extract(i));
  }
  auto putBack = [&] {
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
      if (*it) {
        FFileList->Add(std::move(*it));
      }
    }
  };
  try {
    for (const TFileCondition& condition : conditions) {
      for (TFileInfoList::TItem& item : pending) {
        if (!item) {
          continue;
        }
        if (Stopped()) {
          putBack();
          return;
        }
        if (condition.Matches(*item)) {
          FFilterFileList->Add(std::move(item));
        }
      }
    }
  } catch (...) {
    putBack();
    throw;
  }
  putBack();
}

void TFolderFilter::Exclude(const std::vector<TFileCondition>& conditions) {
  for (const TFileCondition& condition : conditions) {
    if (FTerminated) {
      return;
    }
    FFilterFileList->RemoveIf([&](const TBackupFileInfo& record) {
      return !Stopped() && condition.Matches(record);
    });
  }
}

void TFolderFilter::ExcludeFolders(TFolderExclusion& folders, bool isOwnRoot) {
  // Whether the files of one folder go depends on the folder alone.
  auto excluded = [&](const TBackupFileInfo& record) {
    if (!isOwnRoot) {
      return folders.AreFilesExcluded(record.RelativePath());
    }
    const std::string path = record.Path();
    std::string_view relative;
    return folders.RelativeOf(path, relative) && folders.AreFilesExcluded(relative);
  };
  // Records of one folder share their folder object, and a scan lists them together:
  // the verdict is computed once per folder.
  // The map keeps each folder object alive, so that no address is reused while the
  // list frees records.
  std::unordered_map<const TFolderPath*, std::pair<TFolderRef, bool>> verdicts;
  const TFolderPath* lastFolder = nullptr;
  bool lastVerdict = false;
  FFilterFileList->RemoveIf([&](const TBackupFileInfo& record) {
    if (Stopped()) {
      return false;
    }
    const TFolderRef& folder = record.Folder();
    bool verdict = false;
    if (!folder) {
      verdict = excluded(record);
    } else {
      if (folder.get() != lastFolder) {
        auto found = verdicts.find(folder.get());
        if (found == verdicts.end()) {
          found = verdicts.emplace(folder.get(), std::make_pair(folder, excluded(record))).first;
        }
        lastFolder = folder.get();
        lastVerdict = found->second.second;
      }
      verdict = lastVerdict;
    }
    // A stop seen while a folder was read keeps the record: the step ends there.
    return verdict && !Stopped();
  });
}

}  // namespace kiv
