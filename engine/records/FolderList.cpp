/*
 * Implements the lazily sorted folder-line list. Add only appends and clears FSorted. Count,
 * indexing, Find, Delete, RemoveIf and Lines each call Sort first, so every index they take or
 * return is a position in the sorted list with duplicates already removed.
 */
#include "engine/records/FolderList.h"

#include "engine/records/SortedSearch.h"

#include <algorithm>

#include "engine/records/FileInfo.h"

namespace kiv {

std::string JoinFolderLine(const std::string& folder, std::string_view line) {
  std::string path;
  path.reserve(folder.size() + 1 + line.size());
  path += folder;
  // An empty folder also gets the separator, so ("", "a") gives "/a".
  if (path.empty() || path.back() != '/') {
    path += '/';
  }
  path += line;
  return path;
}

void TFolderList::Add(std::string line, const TBackupInfo* info) {
  FLines.push_back({std::move(line), info});
  // Cleared even when the new line would already be in order, because Sort never checks.
  FSorted = false;
}

int TFolderList::Count() {
  Sort();
  return static_cast<int>(FLines.size());
}

const TFolderLine& TFolderList::operator[](int index) {
  Sort();
  return FLines.at(index);
}

TFolderLine& TFolderList::At(int index) {
  Sort();
  return FLines.at(index);
}

// After Sort no two lines share a name, so a match is the only one and Index names it exactly.
bool TFolderList::Find(std::string_view line, int& index) {
  Sort();
  return SortedSearch(static_cast<int>(FLines.size()),
                      [&](int i) { return CompareName(FLines[i].Line, line); }, index);
}

bool TFolderList::Contains(std::string_view line) {
  int index = 0;
  return Find(line, index);
}

void TFolderList::Delete(int index) {
  Sort();
  FLines.erase(FLines.begin() + index);
}

void TFolderList::Clear() {
  FLines.clear();
  // An empty list counts as sorted, so the next lookup skips Sort.
  FSorted = true;
}

const std::vector<TFolderLine>& TFolderList::Lines() {
  Sort();
  return FLines;
}

// A stable sort keeps equal lines in the order they were added, so the duplicate that
// survives is the first one added (its entry is the one the plan keeps).
void TFolderList::Sort() {
  if (FSorted) {
    return;
  }
  std::stable_sort(FLines.begin(), FLines.end(), [](const TFolderLine& a, const TFolderLine& b) {
    return CompareName(a.Line, b.Line) < 0;
  });
  // std::unique drops only adjacent duplicates. It relies on SameName agreeing with CompareName
  // giving 0, so that equal names sit next to each other after the sort.
  FLines.erase(std::unique(FLines.begin(), FLines.end(),
                           [](const TFolderLine& a, const TFolderLine& b) {
                             return SameName(a.Line, b.Line);
                           }),
               FLines.end());
  FSorted = true;
}

}  // namespace kiv
