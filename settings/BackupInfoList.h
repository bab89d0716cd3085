#pragma once
// The ordered entries of one settings file. Order is the display order and the order in
// which a run takes the entries. The list owns its entries; Remove and Extract hand an
// entry back to the caller alive.

#include <memory>
#include <vector>

#include "settings/BackupInfo.h"

namespace kiv {

class TBackupInfoList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TBackupInfo& Get(int index) const { return *FItems.at(index); }
  TBackupInfo& operator[](int index) const { return Get(index); }

  // Replaces the entry at Index and returns the old one.
  std::unique_ptr<TBackupInfo> Put(int index, std::unique_ptr<TBackupInfo> item);
  // Appends; returns the new index.
  int Add(std::unique_ptr<TBackupInfo> item);
  void Insert(int index, std::unique_ptr<TBackupInfo> item);
  // Index of the entry object, -1 when it is not in the list.
  int IndexOf(const TBackupInfo* item) const;
  // Takes the first occurrence out of the list and gives it back; null when absent.
  std::unique_ptr<TBackupInfo> Remove(const TBackupInfo* item);
  std::unique_ptr<TBackupInfo> Extract(int index);
  // Frees every entry.
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TBackupInfo>> FItems;
};

}  // namespace kiv
