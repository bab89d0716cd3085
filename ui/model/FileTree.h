#pragma once
// File records shown as a tree of folders: the preview's and the result window's panes.
// A top node per mount point ("/" or "/media/u/USB"), a folder node per folder below it,
// a file node per record. The tree borrows the records; whoever owns them (the run's
// plan, a result) drops a record from the tree before freeing it, so the tree never holds
// a pointer to a freed record.
//
// Names are compared exactly: on Linux "Foo" and "foo" are two folders and stay two
// nodes. Paths never double their separator; files that lie directly in a mount point
// hang below its top node.
//
// Items are addressed by their parent folder node and a row: the sub-folders come first
// (in name order, sorted the first time the node opens), then the files in list order.
// Parent -1 is the invisible root whose rows are the top nodes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/records/FileInfo.h"
#include "engine/records/FileInfoList.h"
#include "engine/records/FolderList.h"
#include "platform/FileSystem.h"

namespace kiv {

// A tree with at most this many records opens fully; a larger one opens only its first
// top node, one level.
inline constexpr int kFullExpandLimit = 20000;
// A tree with more records than this is built behind a progress window.
inline constexpr int kTreeProgressLimit = 1000;

struct TFileTreeNode {
  std::string Text;   // mount point for a top node, else the folder's name
  std::string Path;   // the whole folder path
  int Parent = -1;    // -1: a top node
  int Row = 0;        // row below the parent
  std::vector<int> Folders;                // sub-folder nodes
  std::vector<TBackupFileInfo*> Files;     // records directly in this folder, list order
  int Count = 0;      // records at or below this folder
  int64_t Size = 0;   // their bytes
  int Lines = 0;      // folder lines at or below this folder (trees of a folder list)
  bool IsLine = false;    // this folder is a line of the folder list
  bool IsSorted = false;  // Folders are in name order
  bool IsRemoved = false; // taken out of the tree (the node stays, unreachable)
};

// What a removal took out of the tree: the records (now unknown to the tree; the caller
// drops them from their owner) and how many folder lines left the folder list.
struct TFileTreeRemoval {
  std::vector<const TFileInfo*> Records;
  int FolderLines = 0;
};

class TFileTree {
 public:
  // MountPoints: the mount points of the machine (TVolumes::Mounts); "/" is always one.
  explicit TFileTree(std::vector<std::string> mountPoints = {});
  TFileTree(const TFileTree&) = delete;
  TFileTree& operator=(const TFileTree&) = delete;
  TFileTree(TFileTree&&) = default;
  TFileTree& operator=(TFileTree&&) = default;

  // Builds the tree of Records (borrowed). FolderList (borrowed, may be null) is the list
  // of folder lines that belongs to them: removing a folder node removes its lines too.
  // With ShowFolderLines its lines also become folder nodes (folders without files, such
  // as the folders a run creates or removes).
  void Build(std::span<TBackupFileInfo* const> records, TFolderList* folderList = nullptr,
             bool showFolderLines = false);
  void Build(const TFileInfoList& records, TFolderList* folderList = nullptr,
             bool showFolderLines = false);

  // Records and bytes in the tree, for the pane's label; folder lines still listed.
  int Count() const { return FCount; }
  int64_t Size() const { return FSize; }
  int Lines() const { return FLines; }
  // With at most kFullExpandLimit records the whole tree opens.
  bool IsExpandAll() const { return FCount <= kFullExpandLimit; }

  const TFileTreeNode& Node(int node) const { return FNodes[node]; }
  int NodeCount() const { return static_cast<int>(FNodes.size()); }
  // Rows below Parent (-1: the top nodes).
  int RowCount(int parent) const;
  // Sorts the sub-folders of Parent on its first opening (sorting every folder up front
  // costs time a tree that is never opened does not need).
  void Open(int parent);
  // Opens every node (the tree is shown fully expanded).
  void OpenAll();
  // The folder node at Row of Parent, or -1 when Row is a file row.
  int FolderAt(int parent, int row) const;
  // The record at Row of Parent, or null when Row is a folder row.
  TBackupFileInfo* FileAt(int parent, int row) const;
  // Row of Node below its parent.
  int RowOf(int node) const;

  // Takes the file at Row of Parent out of the tree.
  TFileTreeRemoval RemoveFile(int parent, int row);
  // Takes the folder Node out of the tree with every record below it, and out of the
  // folder list its own line and every line below it. A sibling whose name merely begins
  // with the same text ("ab" beside "a") stays.
  TFileTreeRemoval RemoveFolder(int node);

 private:
  // The node of the folder Path (normalised) below Mount, made with its parents when
  // missing.
  int EnsureFolder(const std::string& path, const std::string& mount);
  const std::string& MountOf(std::string_view path) const;
  std::vector<int>& ChildList(int parent) { return parent < 0 ? FTops : FNodes[parent].Folders; }
  const std::vector<int>& ChildList(int parent) const {
    return parent < 0 ? FTops : FNodes[parent].Folders;
  }
  void SortFolders(std::vector<int>& folders);
  // Numbers the rows of Folders from First on.
  void Renumber(std::vector<int>& folders, size_t first = 0);
  // Subtracts Count, Size and Lines from Node and its ancestors.
  void Subtract(int node, int count, int64_t size, int lines);
  void Collect(int node, TFileTreeRemoval& removal);

  std::vector<std::string> FMounts;  // longest first
  std::vector<TFileTreeNode> FNodes;
  std::vector<int> FTops;
  bool FIsTopsSorted = false;
  std::unordered_map<std::string, int> FByPath;
  TFolderList* FFolderList = nullptr;
  int FCount = 0;
  int64_t FSize = 0;
  int FLines = 0;
};

// Path without doubled separators and without a trailing one ("/" stays "/").
std::string NormalFolderPath(std::string_view path);

}  // namespace kiv
