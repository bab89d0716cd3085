#include "engine/filter/StringFolderFilter.h"

#include <stdexcept>
#include <string_view>

#include "engine/filter/FileCondition.h"
#include "engine/records/FileInfo.h"

namespace kiv {

namespace {

std::string_view WithoutTrailingSlashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') {
    text.remove_suffix(1);
  }
  return text;
}

// The part of Path below Folder (empty for Folder itself), names compared without ASCII
// case; false when Path lies outside Folder. An empty Folder stands for "/".
bool BelowFolder(std::string_view path, std::string_view folder, std::string_view& rest) {
  if (path.size() < folder.size() || !SameName(path.substr(0, folder.size()), folder)) {
    return false;
  }
  if (path.size() == folder.size()) {
    rest = {};
    return true;
  }
  if (path[folder.size()] != '/') {
    return false;
  }
  rest = path.substr(folder.size() + 1);
  return true;
}

}  // namespace

void TStringFolderFilter::Filter() {
  if (FFileList == nullptr) {
    throw std::logic_error("TStringFolderFilter: the folder list is not set");
  }
  FTerminated = false;
  if (FSubJectFolderCondition == nullptr) {
    return;
  }
  const std::string_view source = WithoutTrailingSlashes(FSourceFolder);
  auto stopped = [this] {
    if (!FTerminated && CheckStop(FProgress)) {
      FTerminated = true;
    }
    return FTerminated;
  };
  // The part of a line that names the folder below the source.
  auto relativeLine = [&](const std::string& line, std::string_view& relative) {
    if (!FIsFullPathFileList) {
      relative = line;
      return true;
    }
    return BelowFolder(line, source, relative);
  };

  for (const std::string& line : FSubJectFolderCondition->NoConditionList) {
    if (FTerminated) {
      return;
    }
    // An empty line names no folder; taken as a name it would equal the root's empty line.
    if (line.empty() || IsSpecialLine(line)) {
      continue;
    }
    if (IsAbsoluteFolderLine(line)) {
      std::string_view prefix;
      // The source folder itself is no folder below it: as a prefix of length 0 it would
      // drop every line, and mirroring would then delete the folders it copies into.
      if (!BelowFolder(WithoutTrailingSlashes(line), source, prefix) || prefix.empty()) {
        continue;
      }
      // A plain prefix test, as the folder lines have always been cut: excluding "tmp"
      // also drops the line "tmp2" (its files stay, only the empty folder is not made).
      FFileList->RemoveIf([&](const TFolderLine& folderLine) {
        std::string_view relative;
        return !stopped() && relativeLine(folderLine.Line, relative) &&
               relative.size() >= prefix.size() &&
               SameName(relative.substr(0, prefix.size()), prefix) &&
               (!FIsFolderLevel || relative.size() == prefix.size() ||
                relative[prefix.size()] == '/');
      });
      continue;
    }
    const TFileCondition condition(line, TPatternUse::puFolder);
    FFileList->RemoveIf([&](const TFolderLine& folderLine) {
      if (stopped()) {
        return false;
      }
      // Every folder name of the line as it stands (a full path's source folder names
      // included), the root's empty line too.
      const std::string_view text = folderLine.Line;
      size_t start = 0;
      while (true) {
        size_t end = text.find('/', start);
        if (end == std::string_view::npos) {
          end = text.size();
        }
        if (condition.MatchesName(text.substr(start, end - start))) {
          return true;
        }
        if (end == text.size()) {
          return false;
        }
        start = end + 1;
      }
    });
  }
}

}  // namespace kiv
