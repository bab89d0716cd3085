/*
 * Records which files the user marked as target or excluded, each mark a name paired with its
 * entry, kept in two separate lists. Add is the one gate into both lists: it drops marks without
 * entry or name and marks already held. ApplyTo later writes the marks into the entries its
 * resolver returns, target marks before excluded ones.
 */
#include "ui/model/FileMarks.h"

#include <algorithm>

#include "engine/records/FileInfo.h"
#include "settings/BackupInfo.h"

namespace kiv {

bool TFileMarks::Add(std::vector<TFileMark>& marks, TFileMark mark) {
  // A record without entry, such as a log's, gives a null Entry and is refused here.
  if (mark.Entry == nullptr || mark.Name.empty()) return false;
  // The defaulted equality compares name and entry pointer, so one name marked for two entries is
  // kept twice.
  if (std::find(marks.begin(), marks.end(), mark) != marks.end()) return false;
  marks.push_back(std::move(mark));
  return true;
}

bool TFileMarks::AddCondition(const TBackupFileInfo& record) {
  return Add(FCondition, {record.Name(), record.BackupInfo});
}

bool TFileMarks::AddNoCondition(const TBackupFileInfo& record) {
  return Add(FNoCondition, {record.Name(), record.BackupInfo});
}

void TFileMarks::Merge(const TFileMarks& other) {
  for (const TFileMark& mark : other.FCondition) Add(FCondition, mark);
  for (const TFileMark& mark : other.FNoCondition) Add(FNoCondition, mark);
}

int TFileMarks::ApplyTo(const std::function<TBackupInfo*(const TBackupInfo*)>& resolve) const {
  int added = 0;
  const auto apply = [&](const std::vector<TFileMark>& marks, bool isCondition) {
    for (const TFileMark& mark : marks) {
      TBackupInfo* entry = resolve(mark.Entry);
      if (entry == nullptr) continue;
      std::vector<std::string>& patterns = isCondition
                                               ? entry->SubJectFileCondition.ConditionList
                                               : entry->SubJectFileCondition.NoConditionList;
      // Checked against the patterns as they stand now, so two marks whose entries resolve to one
      // entry add the name once.
      if (std::find(patterns.begin(), patterns.end(), mark.Name) != patterns.end()) continue;
      patterns.push_back(mark.Name);
      ++added;
    }
  };
  apply(FCondition, true);
  apply(FNoCondition, false);
  return added;
}

}  // namespace kiv
