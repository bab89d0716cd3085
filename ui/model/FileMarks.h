#pragma once
// Files the user marks in a preview or result tree as target ("対象ファイル登録") or
// excluded ("除外ファイル登録"). Each mark is the file's name with the entry that owns the
// file; when the window closes, each name joins the target or excluded patterns of that
// entry, so the next run takes or leaves the file.

#include <functional>
#include <string>
#include <vector>

namespace kiv {

class TBackupInfo;
class TFileInfo;
class TBackupFileInfo;

struct TFileMark {
  std::string Name;
  const TBackupInfo* Entry = nullptr;  // the entry of the marked record (not owned)
  bool operator==(const TFileMark&) const = default;
};

class TFileMarks {
 public:
  // Marks Record's name for its entry; a record without entry (a log's) cannot be marked.
  // A name marked twice for one entry counts once. False when nothing was added.
  bool AddCondition(const TBackupFileInfo& record);
  bool AddNoCondition(const TBackupFileInfo& record);

  // Adds the marks of Other that are not here yet.
  void Merge(const TFileMarks& other);

  const std::vector<TFileMark>& Condition() const { return FCondition; }
  const std::vector<TFileMark>& NoCondition() const { return FNoCondition; }
  bool IsEmpty() const { return FCondition.empty() && FNoCondition.empty(); }

  // Appends each marked name to the target or excluded patterns of the entry Resolve
  // gives for the mark's entry (the run works on copies: Resolve finds the entry of the
  // open list; null skips the mark); a pattern the entry already has is not added again.
  // Returns the number of patterns added.
  int ApplyTo(const std::function<TBackupInfo*(const TBackupInfo*)>& resolve) const;

 private:
  static bool Add(std::vector<TFileMark>& marks, TFileMark mark);
  std::vector<TFileMark> FCondition;
  std::vector<TFileMark> FNoCondition;
};

}  // namespace kiv
