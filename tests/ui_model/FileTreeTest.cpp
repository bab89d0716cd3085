/*
 * Checks TFileTree. It builds a folder tree from the records of a TFileInfoList, with the root "/"
 * and each given mount point as top nodes under parent -1. Folders come before files under each
 * node. Nodes are addressed by index: FolderAt returns a child folder or -1 for a file row, and
 * FileAt returns the record. Removing a folder or a file marks nodes IsRemoved, hands back the
 * records and updates counts, sizes and the caller's TFolderList.
 */
#include "ui/model/FileTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/model/FileSizeText.h"

namespace kiv {
namespace {

using TLines = std::vector<std::string>;

// A record of File, a whole path; the folder part becomes BasePath.
std::unique_ptr<TBackupFileInfo> Record(const std::string& file, int64_t size = 1) {
  auto record = std::make_unique<TBackupFileInfo>();
  const size_t slash = file.rfind('/');
  // With no slash, rfind yields npos, and npos + 1 wraps to 0, so the base path is empty and the
  // whole text is the name.
  record->SetFileName(file.substr(0, slash + 1), "", file.substr(slash + 1));
  record->Size = size;
  return record;
}

TFileInfoList List(const TLines& files) {
  TFileInfoList list;
  for (const std::string& file : files) list.Add(Record(file));
  return list;
}

// The tree as indented lines, every node opened: folders as "name/", files by name.
void Render(TFileTree& tree, int parent, int depth, TLines& lines) {
  tree.Open(parent);
  for (int row = 0; row < tree.RowCount(parent); ++row) {
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    // Folder rows are marked with a trailing "|", and their subtrees follow one level deeper.
    if (const int folder = tree.FolderAt(parent, row); folder >= 0) {
      lines.push_back(indent + tree.Node(folder).Text + "|");
      Render(tree, folder, depth + 1, lines);
    } else {
      lines.push_back(indent + tree.FileAt(parent, row)->Name());
    }
  }
}

TLines Render(TFileTree& tree) {
  TLines lines;
  // Parent -1 stands for the level above the top nodes.
  Render(tree, -1, 0, lines);
  return lines;
}

struct TShapeCase {
  const char* Title;
  TLines Mounts = {};
  TLines Files = {};
  TLines Tree = {};
};

TEST(FileTreeTest, ShapeOfTheTree) {
  // Folder names sort by byte value, so FOO, Foo and foo are three nodes. Files keep list order,
  // so z.txt comes before m.txt. A mount point matches only on whole path parts, so /media/usbx
  // stays under "/". A mount with no files, such as /proc, gets no node. Doubled slashes and a
  // trailing slash are merged away.
  const TShapeCase cases[] = {
      {.Title = "files in the root hang below the top node",
       .Files = {"/x.txt", "/d/y.txt"},
       .Tree = {"/|", "  d|", "    y.txt", "  x.txt"}},
      {.Title = "folders differing in case are two nodes",
       .Files = {"/d/foo/b", "/d/Foo/a", "/d/FOO/c"},
       .Tree = {"/|", "  d|", "    FOO|", "      c", "    Foo|", "      a", "    foo|",
                "      b"}},
      {.Title = "deep paths, folders before files, files in list order",
       .Files = {"/a/b/c/d/e/f.txt", "/a/z.txt", "/a/m.txt", "/a/b/c/g.txt"},
       .Tree = {"/|", "  a|", "    b|", "      c|", "        d|", "          e|",
                "            f.txt", "        g.txt", "    z.txt", "    m.txt"}},
      {.Title = "a mount point is a top node; its name's prefix is not",
       .Mounts = {"/media/usb", "/proc"},
       .Files = {"/media/usb/x/y.txt", "/media/usb/z.txt", "/media/usbx/w.txt", "/home/k.txt"},
       .Tree = {"/|", "  home|", "    k.txt", "  media|", "    usbx|", "      w.txt",
                "/media/usb|", "  x|", "    y.txt", "  z.txt"}},
      {.Title = "doubled and trailing separators give no empty nodes",
       .Mounts = {"/mnt/d/"},
       .Files = {"/mnt/d//a//b/f", "//mnt/d/g"},
       .Tree = {"/mnt/d|", "  a|", "    b|", "      f", "  g"}},
  };
  for (const TShapeCase& c : cases) {
    SCOPED_TRACE(c.Title);
    TFileInfoList list = List(c.Files);
    TFileTree tree(c.Mounts);
    tree.Build(list);
    EXPECT_EQ(Render(tree), c.Tree);
    EXPECT_EQ(tree.Count(), static_cast<int>(c.Files.size()));
  }
}

TEST(FileTreeTest, CountsAndSizesFollowRemovals) {
  TFileInfoList list;
  list.Add(Record("/d/a/x", 100));
  list.Add(Record("/d/a/s/y", 20));
  list.Add(Record("/d/ab/z", 3));
  list.Add(Record("/d/w", 4000));
  TFolderList folders;
  for (const char* line : {"/d/a", "/d/a/s", "/d/ab", "/d/ab/t", "/d/a2"}) {
    folders.Add(line, nullptr);
  }
  TFileTree tree;
  // Without the third argument, folder lines with no records, such as /d/ab/t and /d/a2, get no
  // node.
  tree.Build(list, &folders);
  EXPECT_EQ(tree.Count(), 4);
  // The total size is 100 + 20 + 3 + 4000 = 4123.
  EXPECT_EQ(tree.Size(), 4123);
  EXPECT_EQ(Render(tree), (TLines{"/|", "  d|", "    a|", "      s|", "        y", "      x",
                                  "    ab|", "      z", "    w"}));

  // Removing /d/a takes its records and its folder lines, never those of /d/ab or /d/a2.
  const int d = tree.FolderAt(tree.FolderAt(-1, 0), 0);
  ASSERT_EQ(tree.Node(d).Path, "/d");
  const int a = tree.FolderAt(d, 0);
  ASSERT_EQ(tree.Node(a).Path, "/d/a");
  const int s = tree.FolderAt(a, 0);
  // Removal covers /d/a and its child s. It returns their two records, x and y, and drops the two
  // folder lines /d/a and /d/a/s.
  const TFileTreeRemoval removal = tree.RemoveFolder(a);
  EXPECT_TRUE(tree.Node(a).IsRemoved);
  EXPECT_TRUE(tree.Node(s).IsRemoved);
  EXPECT_FALSE(tree.Node(d).IsRemoved);
  EXPECT_EQ(removal.Records.size(), 2u);
  EXPECT_EQ(removal.FolderLines, 2);
  TLines left;
  for (const TFolderLine& line : folders.Lines()) left.push_back(line.Line);
  // The lines left are listed as a2, ab, ab/t, not in the order they were added.
  EXPECT_EQ(left, (TLines{"/d/a2", "/d/ab", "/d/ab/t"}));
  EXPECT_EQ(tree.Count(), 2);
  // The size falls to 4123 − 100 − 20 = 4003, and d now counts only z and w.
  EXPECT_EQ(tree.Size(), 4003);
  EXPECT_EQ(tree.Node(d).Count, 2);
  EXPECT_EQ(Render(tree), (TLines{"/|", "  d|", "    ab|", "      z", "    w"}));

  // A file row: the record leaves, the folders stay.
  const TFileTreeRemoval file = tree.RemoveFile(d, 1);
  ASSERT_EQ(file.Records.size(), 1u);
  EXPECT_EQ(file.Records[0]->Name(), "w");
  EXPECT_EQ(tree.Size(), 3);
  EXPECT_EQ(FileSizeText(tree.Size()), "3 Byte ");
  // A folder row is not a file row.
  EXPECT_TRUE(tree.RemoveFile(d, 0).Records.empty());
  EXPECT_EQ(tree.Count(), 1);
}

TEST(FileTreeTest, FolderLinesBecomeNodesWhenShown) {
  TFolderList folders;
  for (const char* line : {"/b/new/deep", "/b/new", "/b/other"}) folders.Add(line, nullptr);
  TFileTree tree;
  // With the third argument true, every folder line becomes a node even without records. A line
  // added before its parent, such as /b/new/deep, still nests under it.
  tree.Build(TFileInfoList(), &folders, true);
  EXPECT_EQ(tree.Lines(), 3);
  EXPECT_EQ(Render(tree), (TLines{"/|", "  b|", "    new|", "      deep|", "    other|"}));
  const int b = tree.FolderAt(tree.FolderAt(-1, 0), 0);
  // Removing new drops /b/new and /b/new/deep from both the tree's count and the caller's folder
  // list, leaving only /b/other.
  EXPECT_EQ(tree.RemoveFolder(tree.FolderAt(b, 0)).FolderLines, 2);
  EXPECT_EQ(tree.Lines(), 1);
  EXPECT_EQ(folders.Count(), 1);
}

TEST(FileTreeTest, FullExpansionUpToTwentyThousandRecords) {
  // Full expansion holds at exactly kFullExpandLimit records and stops one record above it.
  for (const int count : {kFullExpandLimit, kFullExpandLimit + 1}) {
    SCOPED_TRACE(count);
    TFileInfoList list;
    for (int i = 0; i < count; ++i) {
      // The records are spread over 50 folders, f0 to f49.
      list.Add(Record("/data/f" + std::to_string(i % 50) + "/n" + std::to_string(i)));
    }
    TFileTree tree;
    tree.Build(list);
    EXPECT_EQ(tree.IsExpandAll(), count == kFullExpandLimit);
    EXPECT_EQ(tree.Count(), count);
  }
}

TEST(FileTreeTest, PathHelpers) {
  // Runs of slashes collapse and a trailing slash goes, but the root stays "/".
  EXPECT_EQ(NormalFolderPath("//a//b/"), "/a/b");
  EXPECT_EQ(NormalFolderPath("/"), "/");
  EXPECT_EQ(NormalFolderPath("///"), "/");
  // A path is at or below another when it is equal to it, or when it starts with it followed by a
  // slash, compared case-sensitively. The root covers every path.
  EXPECT_TRUE(IsAtOrBelow("/d/a", "/d/a"));
  EXPECT_TRUE(IsAtOrBelow("/d/a/x", "/d/a"));
  EXPECT_FALSE(IsAtOrBelow("/d/ab", "/d/a"));
  EXPECT_FALSE(IsAtOrBelow("/d/A", "/d/a"));
  EXPECT_TRUE(IsAtOrBelow("/d", "/"));
}

}  // namespace
}  // namespace kiv
