#include "engine/records/ThreadSortFileInfoList.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiv {

namespace {

// Thrown out of the comparison to abandon a sort that was asked to stop.
struct TSortStopped {};

struct TSortKey {
  const TFolderPath* Folder;
  const std::string* Prefix;  // the key's text before the name, shared per folder
  const std::string* Name;
  uint32_t Index;
};

// CompareName of PrefixA + NameA against PrefixB + NameB, without joining them.
int CompareJoined(std::string_view prefixA, std::string_view nameA, std::string_view prefixB,
                  std::string_view nameB) {
  std::string_view a = prefixA.empty() ? nameA : prefixA;
  std::string_view b = prefixB.empty() ? nameB : prefixB;
  bool aInName = prefixA.empty();
  bool bInName = prefixB.empty();
  for (;;) {
    if (a.empty() && !aInName) {
      a = nameA;
      aInName = true;
    }
    if (b.empty() && !bInName) {
      b = nameB;
      bInName = true;
    }
    if (a.empty() || b.empty()) {
      if (a.empty() && b.empty()) return 0;
      return a.empty() ? -1 : 1;
    }
    const size_t n = std::min(a.size(), b.size());
    const int result = CompareName(a.substr(0, n), b.substr(0, n));
    if (result != 0) return result;
    a.remove_prefix(n);
    b.remove_prefix(n);
  }
}

// The text a key puts before the name: BasePath + RelativePath + "/" for FileName (no
// separator at the root), RelativePath + "/" for RelativeName ("" at the root).
std::string KeyPrefix(const TFolderPath* folder, bool isFileNameSort) {
  if (folder == nullptr) return std::string();
  std::string prefix;
  if (isFileNameSort && folder->BasePath) prefix = *folder->BasePath;
  if (!folder->RelativePath.empty()) {
    prefix += folder->RelativePath;
    prefix += '/';
  }
  return prefix;
}

}  // namespace

bool SortFileInfoList(TFileInfoList& list, bool isFileNameSort, const std::atomic<bool>& stop) {
  std::unordered_map<const TFolderPath*, std::string> prefixes;  // nodes stay put
  std::vector<TSortKey> keys;
  keys.reserve(static_cast<size_t>(list.Count()));
  uint32_t index = 0;
  for (const TFileInfoList::TItem& item : list) {
    const TFolderPath* folder = item->Folder().get();
    auto found = prefixes.find(folder);
    if (found == prefixes.end()) {
      found = prefixes.emplace(folder, KeyPrefix(folder, isFileNameSort)).first;
    }
    keys.push_back({folder, &found->second, &item->Name(), index++});
  }
  try {
    std::sort(keys.begin(), keys.end(), [&stop](const TSortKey& a, const TSortKey& b) {
      if (stop.load(std::memory_order_relaxed)) throw TSortStopped{};
      if (a.Folder == b.Folder) return CompareName(*a.Name, *b.Name) < 0;
      return CompareJoined(*a.Prefix, *a.Name, *b.Prefix, *b.Name) < 0;
    });
  } catch (const TSortStopped&) {
    return false;  // only the keys were touched
  }
  if (stop.load(std::memory_order_relaxed)) return false;

  // Writing the records back in key order through the iterators keeps the list's flags.
  std::vector<TFileInfoList::TItem> items;
  items.reserve(keys.size());
  for (TFileInfoList::TItem& item : list) items.push_back(std::move(item));
  auto target = list.begin();
  for (const TSortKey& key : keys) *target++ = std::move(items[key.Index]);
  return true;
}

TThreadSortFileInfoList::TThreadSortFileInfoList(TFileInfoList* fileInfoList, bool isFileNameSort)
    : FFileInfoList(fileInfoList), FIsFileNameSort(isFileNameSort) {
  FThread = std::thread([this] { Execute(); });
}

TThreadSortFileInfoList::~TThreadSortFileInfoList() {
  Terminate();
  WaitFor();
}

bool TThreadSortFileInfoList::WaitFor() {
  if (FThread.joinable()) FThread.join();
  return FSorted;
}

void TThreadSortFileInfoList::Execute() {
  pthread_setname_np(pthread_self(), "FileListSort");
  if (FFileInfoList == nullptr) return;
  FSorted = SortFileInfoList(*FFileInfoList, FIsFileNameSort, FTerminated);
}

}  // namespace kiv
