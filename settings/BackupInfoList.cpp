/*
 * Entries live in a vector of unique_ptr, so each change moves ownership: Put, Remove and Extract
 * hand the displaced entry back, and at() throws std::out_of_range for a bad index.
 */
#include "settings/BackupInfoList.h"

#include <stdexcept>

namespace kiv {

std::unique_ptr<TBackupInfo> TBackupInfoList::Put(int index, std::unique_ptr<TBackupInfo> item) {
  // After the swap the caller's pointer holds the old entry, which is returned.
  std::swap(FItems.at(index), item);
  return item;
}

int TBackupInfoList::Add(std::unique_ptr<TBackupInfo> item) {
  FItems.push_back(std::move(item));
  return Count() - 1;
}

void TBackupInfoList::Insert(int index, std::unique_ptr<TBackupInfo> item) {
  // An index equal to Count appends.
  if (index < 0 || index > Count()) {
    throw std::out_of_range("TBackupInfoList::Insert");
  }
  FItems.insert(FItems.begin() + index, std::move(item));
}

int TBackupInfoList::IndexOf(const TBackupInfo* item) const {
  for (int i = 0; i < Count(); ++i) {
    if (FItems[i].get() == item) {
      return i;
    }
  }
  return -1;
}

std::unique_ptr<TBackupInfo> TBackupInfoList::Remove(const TBackupInfo* item) {
  const int index = IndexOf(item);
  return index < 0 ? nullptr : Extract(index);
}

std::unique_ptr<TBackupInfo> TBackupInfoList::Extract(int index) {
  std::unique_ptr<TBackupInfo> item = std::move(FItems.at(index));
  FItems.erase(FItems.begin() + index);
  return item;
}

}  // namespace kiv
