/*
 * Keeps a run's entries in a vector of owning pointers. Lookup and removal go by the object's
 * address, not its contents, and removing an entry frees it.
 */
#include "engine/records/BackupInfoAndFile.h"

#include <algorithm>

namespace kiv {

int TBackupInfoAndFileList::Add(TItem item) {
  FItems.push_back(std::move(item));
  return Count() - 1;
}

void TBackupInfoAndFileList::Insert(int index, TItem item) {
  FItems.insert(FItems.begin() + index, std::move(item));
}

int TBackupInfoAndFileList::IndexOf(const TBackupInfoAndFile* item) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i].get() == item) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int TBackupInfoAndFileList::Remove(const TBackupInfoAndFile* item) {
  const int index = IndexOf(item);
  if (index >= 0) {
    // The erase destroys the unique_ptr, which frees the entry. A pointer not in the list leaves
    // the list unchanged and gives -1.
    FItems.erase(FItems.begin() + index);
  }
  return index;
}

bool TBackupInfoAndFileList::IsDeleteFile() const {
  return std::any_of(FItems.begin(), FItems.end(),
                     [](const TItem& item) { return item->DeleteFileList.Count() > 0; });
}

}  // namespace kiv
