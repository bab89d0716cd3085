#pragma once
// Sorts a file list on a worker thread, so that the fast file-check database is put in
// order while the run copies. The list is left alone until the sort has finished: a sort
// that is terminated leaves the list exactly as it was, and it is never flagged as sorted
// here. The owner flags it (SetIsThreadSortFileName) after a WaitFor that returned true.

#include <atomic>
#include <thread>

#include "engine/records/FileInfoList.h"

namespace kiv {

class TThreadSortFileInfoList {
 public:
  // Starts sorting FileInfoList (borrowed; untouched by others until WaitFor returns) by
  // FileName when IsFileNameSort, else by RelativeName, with the suite's name comparison.
  TThreadSortFileInfoList(TFileInfoList* fileInfoList, bool isFileNameSort);
  // Asks the sort to stop and waits for the thread.
  ~TThreadSortFileInfoList();
  TThreadSortFileInfoList(const TThreadSortFileInfoList&) = delete;
  TThreadSortFileInfoList& operator=(const TThreadSortFileInfoList&) = delete;

  // Waits for the thread to end. True when the list is now in order; false when the sort
  // was terminated first (the list then keeps its former order). May be called again.
  bool WaitFor();
  // Asks the sort to stop; safe from any thread.
  void Terminate() { FTerminated.store(true, std::memory_order_relaxed); }

 private:
  void Execute();

  TFileInfoList* FFileInfoList;
  bool FIsFileNameSort;
  std::atomic<bool> FTerminated{false};
  bool FSorted = false;
  std::thread FThread;  // last: starts after everything above is set up
};

// Sorts List in place by FileName (IsFileNameSort) or RelativeName, leaving its sorted
// flags alone. Keys are built once per folder object, not per comparison. Returns false,
// leaving List as it was, when Stop becomes true before the sort is done.
bool SortFileInfoList(TFileInfoList& list, bool isFileNameSort, const std::atomic<bool>& stop);

}  // namespace kiv
