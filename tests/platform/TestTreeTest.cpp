// The test-tree helper every fixture builds on: what MakeTree writes, ReadTree reads back
// unchanged, links not followed, so a fault here cannot hide one in the code under test.

#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"

namespace kiv::test {
namespace {

TEST(TestTreeTest, WhatIsMadeReadsBackTheSame) {
  TTempDir temp;
  const TTree tree = {
      {"a/b.txt", "contents", At(1600000000, 5).WithMode(0640)},
      {"a/empty/", {}, At(1500000000).WithMode(0700)},
      {"a/", {}, At(1400000000).WithMode(0755)},
      {"link", Link("a"), At(1300000000)},
      {"dangling", Link("../nowhere")},
      {"\x82\xa0 odd.txt", std::string("\0\xff", 2), Mode(0400)},
  };
  MakeTree(temp.Path(), tree);
  // Links carry no mode; a folder's time is the one it was given after its items were made.
  const TTree read = ReadTree(temp.Path(), {.IsTimes = true, .IsModes = true, .IsAllFolders = true});
  ASSERT_EQ(read.Items().size(), tree.Items().size());
  for (size_t i = 0; i < read.Items().size(); ++i) {
    const TTreeItem& want = tree.Items()[i];
    const TTreeItem& got = read.Items()[i];
    SCOPED_TRACE(want.Path);
    EXPECT_EQ(got.Path, want.Path);
    EXPECT_EQ(got.Content, want.Content);
    if (want.Meta.MTime) {
      EXPECT_EQ(got.Meta.MTime, want.Meta.MTime);
    }
    if (want.Meta.Mode) {
      EXPECT_EQ(got.Meta.Mode, want.Meta.Mode);
    }
  }
  // Without options only the items themselves, and folders that hold something are implied.
  EXPECT_EQ(ReadTree(temp.Path()),
            (TTree{{"a/b.txt", "contents"}, {"a/empty"}, {"link", Link("a")},
                   {"dangling", Link("../nowhere")}, {"\x82\xa0 odd.txt", std::string("\0\xff", 2)}}));
  EXPECT_EQ(ReadTree(temp.Path() / "missing"), TTree());
  // Files only: no folder, however empty or full, and still the links.
  const TTree files = ReadTree(temp.Path(), {.IsAllFolders = true, .IsFilesOnly = true});
  EXPECT_EQ(files, (TTree{{"a/b.txt", "contents"}, {"link", Link("a")}, {"dangling", Link("../nowhere")},
                          {"\x82\xa0 odd.txt", std::string("\0\xff", 2)}}));
}

TEST(TestTreeTest, FindLooksUpOneItemByItsPath) {
  const TTree tree = {{"b/c.txt", "c"}, {"a.txt", "a"}, {"b/empty/"}};
  ASSERT_NE(tree.Find("b/c.txt"), nullptr);
  EXPECT_EQ(tree.Find("b/c.txt")->Content.Bytes, "c");
  EXPECT_EQ(tree.Find("a.txt")->Content.Bytes, "a");
  EXPECT_EQ(tree.Find("b/empty/")->Content.Kind, TItemKind::Folder);
  // A folder is found only by its spelling with the separator, and a prefix is no match.
  EXPECT_EQ(tree.Find("b/empty"), nullptr);
  EXPECT_EQ(tree.Find("b"), nullptr);
  EXPECT_EQ(tree.Find("a.tx"), nullptr);
  EXPECT_EQ(TTree().Find("a.txt"), nullptr);
}

TEST(TestTreeTest, ATreePrintsOneItemPerLine) {
  std::ostringstream out;
  PrintTo(TTree{{"b/", {}, Mode(0700)}, {"a.txt", "x\n", At(12, 3)}, {"l", Link("b")}}, &out);
  EXPECT_EQ(out.str(), "{\n    a.txt \"x\\x0a\" mtime 12.3\n    b/ mode 0700\n    l -> b\n  }");
}

}  // namespace
}  // namespace kiv::test
