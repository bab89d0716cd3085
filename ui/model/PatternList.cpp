/*
 * Keeps one pattern list of the details dialog as a vector of rows and applies each change to it:
 * typed text, edits, deletions, picked extensions, folders and dropped paths. Every adding path
 * goes through Contains, so duplicates are judged by one SameName comparison everywhere. Add and
 * AddFolder report a duplicate by throwing AlreadyRegisteredMessage, Drop collects those messages
 * and goes on, and AddExtensions skips a duplicate silently.
 */
#include "ui/model/PatternList.h"

#include <algorithm>
#include <cctype>

#include "engine/records/FileInfo.h"
#include "platform/AsciiCase.h"
#include "platform/KivError.h"
#include "settings/Func.h"
#include "ui/model/BackupSetModel.h"

namespace kiv {
namespace {

// The name part of a path: what follows the last separator.
std::string NamePart(const std::string& path) {
  // Only '/' counts as a separator, so "/a/b.txt" gives "b.txt" and a path without '/' comes back
  // whole.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}


}  // namespace

std::string AlreadyRegisteredMessage(const std::string& pattern) {
  return pattern + " はすでに登録されています";
}

bool TPatternList::Contains(const std::string& text) const {
  return std::any_of(FRows.begin(), FRows.end(),
                     [&](const std::string& row) { return SameName(row, text); });
}

int TPatternList::Add(const std::string& text) {
  std::vector<std::string> pieces;
  StringToken(text, ";", pieces, kMaxPatternsPerAdd - 1);
  int last = -1;
  for (const std::string& pattern : pieces) {
    // "a;;b" or a trailing ";" names no pattern; an empty row would match nothing anyway.
    if (pattern.empty()) continue;
    if (Contains(pattern)) throw TKivError(AlreadyRegisteredMessage(pattern));
    FRows.push_back(pattern);
    // Count() - 1 is the row just pushed; a throw later in the loop leaves the rows already pushed
    // in place.
    last = Count() - 1;
  }
  return last;
}

void TPatternList::Edit(int row, const std::string& text) {
  if (row < 0 || row >= Count()) throw TKivError("編集する行がありません");
  if (text.find(';') != std::string::npos) throw TKivError(kMsgEditHoldsSemicolon);
  FRows[row] = text;
}

int TPatternList::Delete(int row) {
  if (row < 0 || row >= Count()) return -1;
  FRows.erase(FRows.begin() + row);
  if (FRows.empty()) return -1;
  // Example: of three rows, deleting row 2 leaves two and selects row 1, while deleting row 0
  // selects the new row 0.
  return std::min(row, Count() - 1);
}

int TPatternList::AddExtensions(const std::vector<std::string>& extensions) {
  int added = 0;
  for (const std::string& extension : extensions) {
    if (extension.empty()) continue;
    // The dot is added before upper-casing, so "txt" and ".txt" both give "*.TXT" and then meet in
    // Contains as one pattern.
    const std::string pattern =
        "*" + AsciiUpperCase(extension.front() == '.' ? extension : "." + extension);
    if (Contains(pattern)) continue;
    FRows.push_back(pattern);
    ++added;
  }
  return added;
}

void TPatternList::AddFolder(const std::string& folder) {
  if (Contains(folder)) throw TKivError(AlreadyRegisteredMessage(folder));
  FRows.push_back(folder);
}

std::vector<std::string> TPatternList::Drop(const std::vector<std::string>& paths) {
  std::vector<std::string> messages;
  for (const std::string& path : paths) {
    // For file lists the trailing separator goes first, so a dropped folder "/a/dir/" still yields
    // the name "dir" rather than an empty name part.
    const std::string item =
        FKind == pkFile ? NamePart(RemoveTrailingSeparator(path)) : RemoveTrailingSeparator(path);
    if (item.empty()) continue;
    if (Contains(item)) {
      messages.push_back(AlreadyRegisteredMessage(item));
      continue;
    }
    FRows.push_back(item);
  }
  return messages;
}

}  // namespace kiv
