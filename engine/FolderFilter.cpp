#include "engine/FolderFilter.h"

#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "settings/WindowsFunc.h"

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

std::string WithoutTrailingSlash(std::string text) {
  if (text.size() > 1 && text.back() == '/') {
    text.pop_back();
  }
  return text;
}

// True when Folder is Parent or lies below it, names compared without ASCII case; an
// empty Parent stands for "/".
bool IsSameOrBelow(std::string_view folder, std::string_view parent) {
  return folder.size() >= parent.size() && SameName(folder.substr(0, parent.size()), parent) &&
         (folder.size() == parent.size() || folder[parent.size()] == '/');
}

// Calls Visit for each folder name of an absolute folder ("/" and empty names skipped)
// until it returns true.
bool AnyComponent(std::string_view folder, const std::function<bool(std::string_view)>& visit) {
  size_t start = 0;
  while (start < folder.size()) {
    size_t end = folder.find('/', start);
    if (end == std::string_view::npos) {
      end = folder.size();
    }
    if (end > start && visit(folder.substr(start, end - start))) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

uint16_t AttributeClassOf(int32_t attribute) {
  switch (attribute) {
    case faReadOnly: return kAttrClassReadOnly;
    case faHidden: return kAttrClassHidden;
    case faSysFile: return kAttrClassSystem;
    case faArchive: return kAttrClassArchive;
    case faTemporary: return kAttrClassTemporary;
    case faSymLink: return kAttrClassReparsePoint;
    case faCompressed: return kAttrClassCompressed;
    case faEncrypted: return kAttrClassEncrypted;
    default: return 0;
  }
}

// The single attribute of each folder, read once per folder for the whole filter.
class TAttributeCache {
 public:
  explicit TAttributeCache(TFileSystem& fileSystem) : FFileSystem(fileSystem) {}

  uint16_t Get(const std::string& folder) {
    auto found = FClasses.find(folder);
    if (found != FClasses.end()) {
      return found->second;
    }
    const uint16_t value = GetFileAttributeClass(folder, FFileSystem);
    FClasses.emplace(folder, value);
    return value;
  }

 private:
  TFileSystem& FFileSystem;
  std::unordered_map<std::string, uint16_t> FClasses;
};

// The folder of a record (the text before the name's last "/") and its scanned root.
struct TRecordFolder {
  std::string Folder;
  std::string Root;
};

TRecordFolder FolderOf(const TBackupFileInfo& record) {
  return {WithoutTrailingSlash(record.Path()), WithoutTrailingSlash(record.BasePath())};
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
  const std::vector<TFileCondition> folders =
      Compile(FSubJectFolderCondition, true, TPatternUse::puFolder);

  Include(includes);
  if (!FTerminated) {
    Exclude(excludes);
  }
  if (!FTerminated) {
    ExcludeFolders(folders);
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

void TFolderFilter::ExcludeFolders(const std::vector<TFileCondition>& conditions) {
  TAttributeCache attributes(*FFileSystem);

  for (const TFileCondition& condition : conditions) {
    if (FTerminated) {
      return;
    }
    // Whether the files of one folder go depends on the folder alone.
    std::function<bool(const TRecordFolder&)> excluded;
    switch (condition.Kind()) {
      case TConditionKind::ckAbsoluteFolder:
        excluded = [&](const TRecordFolder& place) {
          return IsSameOrBelow(place.Folder, condition.AbsoluteFolder());
        };
        break;
      case TConditionKind::ckWildcard:
        // The source folder's own names take part: a pattern naming one of them leaves
        // the entry with no files at all.
        excluded = [&](const TRecordFolder& place) {
          return AnyComponent(place.Folder,
                              [&](std::string_view name) { return condition.MatchesName(name); });
        };
        break;
      case TConditionKind::ckRegex:
        excluded = [&](const TRecordFolder& place) {
          return AnyComponent(place.Folder,
                              [&](std::string_view name) { return condition.RegexSearch(name); });
        };
        break;
      case TConditionKind::ckAttribute: {
        const uint16_t wanted = AttributeClassOf(condition.Attribute());
        if (condition.Attribute() == faSymLink) {
          // Everything below a linked folder goes, not only the link's own files: the
          // link itself or any folder between it and the scanned root may be the link.
          excluded = [&attributes, wanted](const TRecordFolder& place) {
            if (place.Root.empty()) {
              return false;
            }
            std::string folder = place.Folder;
            while (true) {
              if (attributes.Get(folder) == wanted) {
                return true;
              }
              const size_t slash = folder.rfind('/');
              if (folder.size() <= place.Root.size() || slash == std::string::npos ||
                  slash == 0) {
                return false;
              }
              folder.resize(slash);
            }
          };
        } else {
          // Only the record's own folder counts: the files of an ordinary sub-folder of a
          // hidden folder stay in.
          excluded = [&attributes, wanted](const TRecordFolder& place) {
            return !place.Root.empty() && attributes.Get(place.Folder) == wanted;
          };
        }
        break;
      }
      default:
        // Size, time and unknown conditions say nothing about folders.
        continue;
    }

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
      if (!folder) {
        return excluded(FolderOf(record));
      }
      if (folder.get() != lastFolder) {
        auto found = verdicts.find(folder.get());
        if (found == verdicts.end()) {
          const bool verdict = excluded(FolderOf(record));
          found = verdicts.emplace(folder.get(), std::make_pair(folder, verdict)).first;
        }
        lastFolder = folder.get();
        lastVerdict = found->second.second;
      }
      return lastVerdict;
    });
  }
}

}  // namespace kiv
