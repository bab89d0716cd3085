/*
 * Builds the tree in one pass over the records. Each record's folder path is normalised and
 * assigned to the longest mount point holding it, and EnsureFolder makes its node and any missing
 * parents, recursing toward the mount's top node. Counts and sizes are added to every ancestor as
 * records arrive, so removals only subtract along the parent chain. Sub-folders stay in creation
 * order until Open sorts a node once. Removed nodes stay in FNodes, so node indices held elsewhere
 * keep pointing at the same slot.
 */
#include "ui/model/FileTree.h"

#include <algorithm>
#include <cstring>

namespace kiv {

std::string NormalFolderPath(std::string_view path) {
  std::string normal;
  normal.reserve(path.size());
  for (char c : path) {
    // "//a///b/" becomes "/a/b/" here and "/a/b" once the trailing slash goes; "/" alone keeps its
    // slash.
    if (c == '/' && !normal.empty() && normal.back() == '/') continue;
    normal += c;
  }
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

TFileTree::TFileTree(std::vector<std::string> mountPoints) {
  for (const std::string& mount : mountPoints) {
    std::string normal = NormalFolderPath(mount);
    // Relative or empty mount points are dropped; "/" is added whatever the input, so every
    // absolute path finds a mount.
    if (!normal.empty() && normal.front() == '/') FMounts.push_back(std::move(normal));
  }
  FMounts.push_back("/");
  std::sort(FMounts.begin(), FMounts.end(), [](const std::string& a, const std::string& b) {
    // Longest first, so MountOf meets "/media/u/USB" before "/"; equal lengths sort by name, which
    // puts duplicates side by side for unique.
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  FMounts.erase(std::unique(FMounts.begin(), FMounts.end()), FMounts.end());
}

const std::string& TFileTree::MountOf(std::string_view path) const {
  static const std::string kNoMount;
  if (path.empty() || path.front() != '/') return kNoMount;  // a name without a folder
  for (const std::string& mount : FMounts) {
    if (IsAtOrBelow(path, mount)) return mount;
  }
  // Every kept mount begins with "/", so the shortest, last entry is "/" itself.
  return FMounts.back();
}

int TFileTree::EnsureFolder(const std::string& path, const std::string& mount) {
  if (auto found = FByPath.find(path); found != FByPath.end()) return found->second;
  int parent = -1;
  std::string text = path;
  // The mount's own folder becomes the top node: parent -1, with the full path as its text.
  if (path != mount) {
    const size_t slash = path.rfind('/');
    std::string parentPath;
    if (slash == std::string::npos) {
      parentPath = mount;  // a relative name: below the nameless top
    } else {
      // "/home" has its slash at 0 and gets "/" as parent; the clamp keeps the walk from climbing
      // above the mount, so the recursion ends at the mount's top node.
      parentPath = path.substr(0, slash == 0 ? 1 : slash);
      if (parentPath.size() < mount.size()) parentPath = mount;
    }
    text = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // The parents are made before this node is appended, so no later growth of FNodes invalidates
    // the reference taken below.
    parent = EnsureFolder(parentPath, mount);
  }
  const int node = static_cast<int>(FNodes.size());
  TFileTreeNode& added = FNodes.emplace_back();
  added.Text = std::move(text);
  added.Path = path;
  added.Parent = parent;
  // Row is the place in creation order; SortFolders renumbers the rows when the node opens.
  added.Row = static_cast<int>(ChildList(parent).size());
  ChildList(parent).push_back(node);
  FByPath.emplace(path, node);
  return node;
}

void TFileTree::Build(const TFileInfoList& records, TFolderList* folderList,
                      bool showFolderLines) {
  std::vector<TBackupFileInfo*> view;
  view.reserve(static_cast<size_t>(records.Count()));
  for (const auto& record : records) view.push_back(record.get());
  // The list owns the records; the tree keeps only these raw pointers.
  Build(std::span<TBackupFileInfo* const>(view), folderList, showFolderLines);
}

void TFileTree::Build(std::span<TBackupFileInfo* const> records, TFolderList* folderList,
                      bool showFolderLines) {
  // A rebuild starts empty, and FFolderList is replaced, so a later RemoveFolder edits the new
  // list.
  FNodes.clear();
  FTops.clear();
  FByPath.clear();
  FIsTopsSorted = false;
  FFolderList = folderList;
  FCount = 0;
  FSize = 0;
  FLines = 0;

  // Records of one folder share one folder object: its path is worked out once.
  std::unordered_map<const TFolderPath*, int> byFolder;
  for (TBackupFileInfo* record : records) {
    if (record == nullptr) continue;
    const TFolderPath* folder = record->Folder().get();
    int node;
    if (auto found = byFolder.find(folder); found != byFolder.end()) {
      node = found->second;
    } else {
      // A record without a folder object gets the empty path and lands below the nameless top.
      const std::string path = NormalFolderPath(folder != nullptr ? folder->Path() : "");
      node = EnsureFolder(path, MountOf(path));
      byFolder.emplace(folder, node);
    }
    FNodes[node].Files.push_back(record);
    // Totals go to the node and to each ancestor up to its top, so a top's Count covers every
    // record of its mount.
    for (int up = node; up >= 0; up = FNodes[up].Parent) {
      ++FNodes[up].Count;
      FNodes[up].Size += record->Size;
    }
    ++FCount;
    FSize += record->Size;
  }
  if (folderList != nullptr && showFolderLines) {
    for (const TFolderLine& line : folderList->Lines()) {
      const std::string path = NormalFolderPath(line.Line);
      const int node = EnsureFolder(path, MountOf(path));
      // A folder listed twice counts once; a line node may also hold files.
      if (FNodes[node].IsLine) continue;
      FNodes[node].IsLine = true;
      for (int up = node; up >= 0; up = FNodes[up].Parent) ++FNodes[up].Lines;
      ++FLines;
    }
  }
}

void TFileTree::SortFolders(std::vector<int>& folders) {
  std::sort(folders.begin(), folders.end(), [this](int a, int b) {
    const std::string& x = FNodes[a].Text;
    const std::string& y = FNodes[b].Text;
    // When CompareName ranks two names equal, byte order decides, so the result never depends on
    // the order the sort was given.
    const int order = CompareName(x, y);
    return order != 0 ? order < 0 : x < y;  // "Foo" before "foo": two nodes, fixed order
  });
  Renumber(folders);
}

void TFileTree::Renumber(std::vector<int>& folders, size_t first) {
  for (size_t row = first; row < folders.size(); ++row) FNodes[folders[row]].Row = static_cast<int>(row);
}

int TFileTree::RowCount(int parent) const {
  if (parent < 0) return static_cast<int>(FTops.size());
  const TFileTreeNode& node = FNodes[parent];
  return static_cast<int>(node.Folders.size() + node.Files.size());
}

void TFileTree::Open(int parent) {
  if (parent < 0) {
    // The top nodes sort once, like the children of any folder.
    if (!FIsTopsSorted) SortFolders(FTops);
    FIsTopsSorted = true;
    return;
  }
  TFileTreeNode& node = FNodes[parent];
  if (!node.IsSorted) SortFolders(node.Folders);
  node.IsSorted = true;
}

void TFileTree::OpenAll() {
  Open(-1);
  for (int node = 0; node < static_cast<int>(FNodes.size()); ++node) Open(node);
}

int TFileTree::FolderAt(int parent, int row) const {
  const std::vector<int>& folders = ChildList(parent);
  return row >= 0 && row < static_cast<int>(folders.size()) ? folders[row] : -1;
}

TBackupFileInfo* TFileTree::FileAt(int parent, int row) const {
  if (parent < 0) return nullptr;
  const TFileTreeNode& node = FNodes[parent];
  // File rows follow the folder rows: with two sub-folders, row 2 is the first file.
  const int fileRow = row - static_cast<int>(node.Folders.size());
  return fileRow >= 0 && fileRow < static_cast<int>(node.Files.size()) ? node.Files[fileRow]
                                                                        : nullptr;
}

int TFileTree::RowOf(int node) const { return FNodes[node].Row; }

void TFileTree::Subtract(int node, int count, int64_t size, int lines) {
  for (int up = node; up >= 0; up = FNodes[up].Parent) {
    FNodes[up].Count -= count;
    FNodes[up].Size -= size;
    FNodes[up].Lines -= lines;
  }
  FCount -= count;
  FSize -= size;
  FLines -= lines;
}

TFileTreeRemoval TFileTree::RemoveFile(int parent, int row) {
  TFileTreeRemoval removal;
  TBackupFileInfo* record = FileAt(parent, row);
  if (record == nullptr) return removal;
  TFileTreeNode& node = FNodes[parent];
  node.Files.erase(node.Files.begin() + (row - static_cast<int>(node.Folders.size())));
  // Only this file's bytes leave the totals of its folder and its ancestors; folder lines are
  // untouched.
  Subtract(parent, 1, record->Size, 0);
  removal.Records.push_back(record);
  return removal;
}

void TFileTree::Collect(int node, TFileTreeRemoval& removal) {
  TFileTreeNode& folder = FNodes[node];
  removal.Records.insert(removal.Records.end(), folder.Files.begin(), folder.Files.end());
  folder.Files.clear();
  for (int child : folder.Folders) Collect(child, removal);
  folder.Folders.clear();
  folder.IsRemoved = true;
  // The node stays in FNodes so other indices keep their meaning; only its children and its path
  // lookup go.
  FByPath.erase(folder.Path);
}

TFileTreeRemoval TFileTree::RemoveFolder(int node) {
  TFileTreeRemoval removal;
  if (node < 0 || node >= static_cast<int>(FNodes.size())) return removal;
  const TFileTreeNode& folder = FNodes[node];
  // The totals are taken before Subtract, which brings this node's own totals to zero, and before
  // Collect marks the node removed.
  const int count = folder.Count;
  const int64_t size = folder.Size;
  const int lines = folder.Lines;
  const std::string path = folder.Path;
  std::vector<int>& siblings = ChildList(folder.Parent);
  // Later siblings move up one row: removing row 1 of four renumbers the old rows 2 and 3 as 1 and
  // 2.
  siblings.erase(siblings.begin() + folder.Row);
  Renumber(siblings, static_cast<size_t>(folder.Row));
  Subtract(node, count, size, lines);
  Collect(node, removal);
  if (FFolderList != nullptr) {
    const int before = FFolderList->Count();
    FFolderList->RemoveIf(
        [&](const TFolderLine& line) { return IsAtOrBelow(NormalFolderPath(line.Line), path); });
    removal.FolderLines = before - FFolderList->Count();
  }
  return removal;
}

}  // namespace kiv
