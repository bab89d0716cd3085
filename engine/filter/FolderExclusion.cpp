#include "engine/filter/FolderExclusion.h"

#include "engine/records/FileInfo.h"
#include "settings/SystemHelpers.h"

namespace kiv {

namespace {

std::string_view WithoutTrailingSlashes(std::string_view text) {
  while (text.size() > 1 && text.back() == '/') {
    text.remove_suffix(1);
  }
  return text;
}

uint16_t AttributeClassOfBit(int32_t attribute) {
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

// True when Relative is Folder or lies below it, names compared without ASCII case.
bool IsSameOrBelow(std::string_view relative, std::string_view folder) {
  return relative.size() >= folder.size() && SameName(relative.substr(0, folder.size()), folder) &&
         (relative.size() == folder.size() || relative[folder.size()] == '/');
}

// Calls Visit with the length of each folder of Relative, outermost first ("a", "a/b",
// ...), until it returns true; empty names (doubled "/") are skipped.
template <typename TVisit>
bool AnyPrefix(std::string_view relative, TVisit visit) {
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) {
      end = relative.size();
    }
    if (end > start && visit(start, end)) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

TFolderExclusion::TFolderExclusion(const TSubJectFileCondition* condition,
                                   std::string sourceFolder, TFileSystem& fs,
                                   TFolderOrder order)
    : FSourceFolder(WithoutTrailingSlashes(sourceFolder)), FFs(fs), FOrder(order) {
  if (condition == nullptr) {
    return;
  }
  for (const std::string& line : condition->NoConditionList) {
    if (line.empty()) {
      continue;  // names no folder
    }
    TFileCondition parsed(line, TPatternUse::puFolder);
    switch (parsed.Kind()) {
      case TConditionKind::ckWildcard:
      case TConditionKind::ckRegex:
        FNames.push_back(std::move(parsed));
        break;
      case TConditionKind::ckAbsoluteFolder: {
        std::string_view relative;
        // Only a folder below the source is one of its folders; a line naming the source
        // or a folder above it would otherwise silently empty the backup.
        if (!parsed.AbsoluteFolder().empty() && RelativeOf(parsed.AbsoluteFolder(), relative) &&
            !relative.empty()) {
          FAbsolute.emplace_back(relative);
        }
        break;
      }
      case TConditionKind::ckAttribute:
        if (parsed.Attribute() == faSymLink) {
          FIsSymlink = true;
        } else {
          FAttributeClasses |= AttributeClassOfBit(parsed.Attribute());
        }
        break;
      default:
        break;  // size, time and unknown conditions say nothing about folders
    }
  }
}

bool TFolderExclusion::IsEmpty() const {
  return FNames.empty() && FAbsolute.empty() && FAttributeClasses == 0 && !FIsSymlink;
}

bool TFolderExclusion::RelativeOf(std::string_view path, std::string_view& relative) const {
  path = WithoutTrailingSlashes(path);
  if (FSourceFolder == "/") {
    if (path.empty() || path.front() != '/') {
      return false;
    }
    relative = path.substr(1);
    return true;
  }
  if (!IsSameOrBelow(path, FSourceFolder)) {
    return false;
  }
  relative = path.size() == FSourceFolder.size() ? std::string_view()
                                                  : path.substr(FSourceFolder.size() + 1);
  return true;
}

bool TFolderExclusion::IsTreeExcluded(std::string_view relative) {
  relative = WithoutTrailingSlashes(relative);
  if (relative.empty() || relative == "/") {
    return false;
  }
  if (!FNames.empty() && AnyPrefix(relative, [&](size_t start, size_t end) {
        const std::string_view name = relative.substr(start, end - start);
        for (const TFileCondition& condition : FNames) {
          if (condition.MatchesName(name) || condition.RegexSearch(name)) {
            return true;
          }
        }
        return false;
      })) {
    return true;
  }
  for (const std::string& folder : FAbsolute) {
    if (IsSameOrBelow(relative, folder)) {
      return true;
    }
  }
  // Everything below a linked folder goes, so each folder from the top down is asked.
  return FIsSymlink && AnyPrefix(relative, [&](size_t, size_t end) {
           return AttributeClassOf(relative.substr(0, end)) == kAttrClassReparsePoint;
         });
}

bool TFolderExclusion::AreFilesExcluded(std::string_view relative) {
  relative = WithoutTrailingSlashes(relative);
  if (relative.empty() || relative == "/") {
    return false;
  }
  if (IsTreeExcluded(relative)) {
    return true;
  }
  return FAttributeClasses != 0 && (AttributeClassOf(relative) & FAttributeClasses) != 0;
}

uint16_t TFolderExclusion::AttributeClassOf(std::string_view relative) {
  const std::string key(relative);
  auto found = FAttributes.find(key);
  if (found != FAttributes.end()) {
    return found->second;
  }
  if (FOrder == TFolderOrder::foDepthFirst) {
    // A walk never comes back to a folder it has left: keep the current path only.
    std::erase_if(FAttributes, [&](const auto& item) {
      return !(key.size() > item.first.size() && key.starts_with(item.first) &&
               key[item.first.size()] == '/');
    });
  }
  const std::string full = FSourceFolder == "/" ? "/" + key : FSourceFolder + "/" + key;
  const uint16_t value = GetFileAttributeClass(full, FFs);
  FAttributes.emplace(key, value);
  return value;
}

}  // namespace kiv
