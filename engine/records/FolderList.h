#pragma once
// A list of folder lines (relative to a scanned root, "" for the root itself, or full
// destination paths in the run's plan), each with the entry it belongs to. Sorted by the
// suite's name comparison with duplicates ignored, as the plan needs; adding is cheap and
// the sort happens once, on the first lookup after a change.

#include <string>
#include <string_view>
#include <vector>

namespace kiv {

class TBackupInfo;

// Folder + separator + Line, for the folder lines of a plan. The root line "" gives the
// folder with one trailing separator; a folder that already ends in one (the file-system
// root "/") gets no second.
std::string JoinFolderLine(const std::string& folder, std::string_view line);

struct TFolderLine {
  std::string Line;
  const TBackupInfo* BackupInfo = nullptr;  // not owned; null marks a line to drop
};

class TFolderList {
 public:
  // Appends; a duplicate (by the name comparison) is dropped at the next sort, the first
  // added one kept.
  void Add(std::string line, const TBackupInfo* info);
  int Count();
  const TFolderLine& operator[](int index);
  TFolderLine& At(int index);
  // Sorted lookup; Index receives the match or the insertion position.
  bool Find(std::string_view line, int& index);
  bool Contains(std::string_view line);
  // Removes, in one pass, the lines for which Marked is true.
  template <typename Pred>
  void RemoveIf(Pred marked) {
    Sort();
    std::erase_if(FLines, [&](const TFolderLine& line) { return marked(line); });
  }
  void Delete(int index);
  void Clear();
  const std::vector<TFolderLine>& Lines();  // sorted

 private:
  void Sort();
  std::vector<TFolderLine> FLines;
  bool FSorted = true;
};

}  // namespace kiv
