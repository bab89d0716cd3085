#pragma once
// The recent-file list of the File menu: newest first, at most Max entries, kept in the
// window-state file (section "File": "HistoryFileNum", then "HistoryFile0", "HistoryFile1",
// ...). Paths are compared exactly: Linux names differ by case, so "/a/A.lbk" and
// "/a/a.lbk" are two files and both may be listed. The menu itself is built by the window
// from Items(); this class holds no menu.

#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace kiv {

class THistoryMenuList {
 public:
  static constexpr int kDefaultMax = 10;

  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& operator[](int index) const { return FItems.at(index); }
  const std::vector<std::string>& Items() const { return FItems; }
  // Position of Path (exact comparison), -1 when it is not listed.
  int IndexOf(const std::string& path) const;

  int Max() const { return FMax; }
  // Takes the new maximum (0 or more; a negative value counts as 0) and cuts the list
  // to it from the end.
  void SetMax(int max);

  // Path moves to the top when listed, else is inserted there and the list is cut to Max
  // from the end. An empty path is ignored.
  void Append(const std::string& path);
  // Removes Path when listed; true when it was.
  bool Remove(const std::string& path);
  void Clear() { FItems.clear(); }

  // Replaces the list by the one stored in FileName, in stored order, neither reordered
  // nor cut (Max applies at the next Append). A missing file or section gives an empty
  // list; a count that is no number counts as 0; empty entries are skipped. Throws
  // TSystemError when the file exists but cannot be read.
  void Load(const std::string& fileName, TFileSystem& fileSystem = TFileSystem::Default());
  // Stores the list into FileName: the file is re-read first and every other key kept,
  // stored entries beyond the new count removed, its folder (and missing parents) created,
  // and the whole file written in UTF-16 LE with a mark through a temporary and a rename.
  // Throws TSystemError on failure; the file is then unchanged.
  void Save(const std::string& fileName, TFileSystem& fileSystem = TFileSystem::Default()) const;

 private:
  std::vector<std::string> FItems;
  int FMax = kDefaultMax;
};

}  // namespace kiv
