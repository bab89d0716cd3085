/*
 * Checks that TFileExtInfo scans the folder in FolderName and lists each file extension once,
 * upper-cased and sorted, going into subfolders only while IsSubFolder is set. It also checks that
 * GetInfo throws when no folder is set, and that a stop requested before a scan makes that scan
 * return false with an empty list until ResetStop is called.
 */
#include "ui/model/FileExtInfo.h"

#include <gtest/gtest.h>

#include <thread>

#include "TestTree.h"
#include "platform/KivError.h"

namespace kiv {
namespace {

using test::Link;
using test::MakeTree;
using test::TTempDir;
using TLines = std::vector<std::string>;

TEST(FileExtInfoTest, SortedDistinctUpperCaseExtensions) {
  TTempDir temp;
  // Only the text after the last dot of a file name counts, so c.tar.gz gives .GZ. The names
  // .bashrc, noext and dot. give nothing, and neither does the folder folder.d. The link link.lnk
  // counts under its own name, while the looping link and the dangling link add nothing.
  MakeTree(temp.Path(), {{"a.txt", "1"}, {"b.TXT", "2"}, {"c.tar.gz", "3"}, {".bashrc", "4"},
                         {"noext", "5"}, {"dot.", "6"}, {"folder.d/"}, {"sub/e.jpg", "7"},
                         {"sub/deeper/f.Ä", "8"}, {"link.lnk", Link("a.txt")},
                         {"loop", Link(".")}, {"dangling.x", Link("missing")}});
  TFileExtInfo info;
  info.FolderName = temp.Path().string();
  EXPECT_TRUE(info.GetInfo());
  EXPECT_EQ(info.FileExtList(), (TLines{".GZ", ".JPG", ".LNK", ".TXT", ".Ä"}));

  // With subfolders off, the .JPG and .Ä files under sub/ drop out of the list.
  info.IsSubFolder = false;
  EXPECT_TRUE(info.GetInfo());
  EXPECT_EQ(info.FileExtList(), (TLines{".GZ", ".LNK", ".TXT"}));
}

TEST(FileExtInfoTest, EmptyFolderNameAndStop) {
  TFileExtInfo info;
  // An empty FolderName makes GetInfo throw TKivError before it reads anything.
  try {
    info.GetInfo();
    ADD_FAILURE() << "no error";
  } catch (const TKivError& error) {
    EXPECT_STREQ(error.what(), "フォルダ名が設定されていません");
  }

  TTempDir temp;
  MakeTree(temp.Path(), {{"a.txt", "1"}, {"sub/b.doc", "2"}});
  info.FolderName = temp.Path().string();
  // A stop asked for from another thread before the scan reaches its first entry.
  std::thread([&info] { info.Stop(); }).join();
  EXPECT_FALSE(info.GetInfo());
  EXPECT_TRUE(info.FileExtList().empty());
  // The stop flag stays set through the failed scan and is cleared only here.
  info.ResetStop();
  EXPECT_TRUE(info.GetInfo());
  EXPECT_EQ(info.FileExtList(), (TLines{".DOC", ".TXT"}));
}

}  // namespace
}  // namespace kiv
