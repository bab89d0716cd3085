#pragma once
// Lists of file records with sorted lookup by full name or by name relative to the
// scanned root. A TFileInfoList owns its records; moving a record between lists moves
// its ownership. A TFileInfoView (the run-wide views the preview shows) owns nothing.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records/FileInfo.h"

namespace kiv {

class TFileInfoList {
 public:
  using TItem = std::unique_ptr<TBackupFileInfo>;

  TFileInfoList() = default;
  TFileInfoList(const TFileInfoList&) = delete;
  TFileInfoList& operator=(const TFileInfoList&) = delete;
  TFileInfoList(TFileInfoList&&) = default;
  TFileInfoList& operator=(TFileInfoList&&) = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  TBackupFileInfo& operator[](int index) const { return *FItems[index]; }
  TBackupFileInfo* Items(int index) const { return FItems.at(index).get(); }

  // Appends / inserts; both clear the sorted flags. Add returns the index.
  int Add(TItem item);
  void Insert(int index, TItem item);
  // Takes a record out (the list keeps its order and flags) and hands it back.
  TItem Extract(int index);
  // Removes and frees the first occurrence; returns its former index or -1.
  int Remove(const TFileInfo* item);
  int IndexOf(const TFileInfo* item) const;
  // Frees every record.
  void Clear();

  // Removes and frees, in one pass, every record for which Marked is true (the order of
  // the rest stays). Removing one by one is quadratic on long lists.
  void RemoveIf(const std::function<bool(const TBackupFileInfo&)>& marked);

  // Sorted lookup: sorts by the key on first use after a change (keys are built once per
  // sort, not per comparison), then binary search. True when found; Index receives the
  // match or the insertion position.
  bool FindFileName(std::string_view fileName, int& index);
  bool FindRelativeName(std::string_view relativeName, int& index);
  TBackupFileInfo* GetFileName(std::string_view fileName);
  TBackupFileInfo* GetRelativeName(std::string_view relativeName);
  void SortByFileName();
  void SortByRelativeName();
  bool IsSortedFileName() const { return FIsSortedFileName; }
  bool IsSortedRelativeName() const { return FIsSortedRelativeName; }
  // Set by a sorting thread's owner once the thread has put the list in that order.
  void SetIsThreadSortFileName(bool value) { FIsSortedFileName = value; }
  void SetIsThreadSortRelativeName(bool value) { FIsSortedRelativeName = value; }

  // Sum of the sizes.
  int64_t Size() const;

  // Frees this list's records, then fills it with plain copies of Source's records
  // (entry null), in order.
  void ListCopy(const TFileInfoList& source);
  // Frees this list's records, then takes over Source's records in order; Source is left
  // empty.
  void ListMove(TFileInfoList& source);
  // Appends Source's records in order, leaving Source empty.
  void Append(TFileInfoList& source);

  std::vector<TItem>::iterator begin() { return FItems.begin(); }
  std::vector<TItem>::iterator end() { return FItems.end(); }
  std::vector<TItem>::const_iterator begin() const { return FItems.begin(); }
  std::vector<TItem>::const_iterator end() const { return FItems.end(); }
  void Reserve(size_t count) { FItems.reserve(count); }

 private:
  std::vector<TItem> FItems;
  bool FIsSortedFileName = false;
  bool FIsSortedRelativeName = false;
};

// A borrowed view over records that other lists own.
using TFileInfoView = std::vector<TBackupFileInfo*>;

}  // namespace kiv
