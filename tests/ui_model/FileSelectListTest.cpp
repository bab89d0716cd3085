/*
 * Checks TFileSelectList. It holds "category\tpath" lines and derives its category list: the
 * show-all choice first, then categories in the order they first appear, then 未分類 for lines
 * without a tab. It shows only the rows of the chosen category. Registering, editing and deleting
 * validate their input, and they move the current category to follow the entry. Reordering is
 * allowed only under show-all.
 */
#include "ui/model/FileSelectList.h"

#include <gtest/gtest.h>

#include "platform/KivError.h"

namespace kiv {
namespace {

using TLines = std::vector<std::string>;

// Collects the captions of the rows visible under the current category, in row order.
TLines Captions(const TFileSelectList& list) {
  TLines captions;
  for (int row = 0; row < list.VisibleCount(); ++row) captions.push_back(list.VisibleCaption(row));
  return captions;
}

TEST(FileSelectListTest, CategoriesAndTheRowsTheyShow) {
  TFileSelectList list;
  list.Assign({"仕事\t/w/月次.lbk", "家\t/h/写真.lbk", "仕事\t/w/日次.old.lbk", "/loose.lbk"});
  EXPECT_EQ(list.Categories(), (TLines{"すべてを表示", "仕事", "家", "未分類"}));
  // A caption drops only the last extension, so 日次.old.lbk shows as 日次.old.
  EXPECT_EQ(Captions(list), (TLines{"月次", "写真", "日次.old", "loose"}));
  EXPECT_EQ(list.RegisterCategoryPreset(), "未分類");

  EXPECT_EQ(list.SetCategory("仕事"), "仕事");
  EXPECT_EQ(Captions(list), (TLines{"月次", "日次.old"}));
  EXPECT_EQ(list.VisiblePath(1), "/w/日次.old.lbk");
  // A path that is filtered out of the current category has no visible row.
  EXPECT_EQ(list.FindVisible("/h/写真.lbk"), -1);
  EXPECT_EQ(list.RegisterCategoryPreset(), "仕事");
  // An unknown category falls back to show-all, and the name chosen is returned.
  EXPECT_EQ(list.SetCategory("消えた分類"), "すべてを表示");
}

TEST(FileSelectListTest, RegisterEditDelete) {
  TFileSelectList list;
  list.Assign({"仕事\t/w/a.lbk"});
  // Register returns the new visible row and switches to the entry's category. An empty category
  // is stored as 未分類.
  EXPECT_EQ(list.Register("家", "/h/b.lbk"), 0);
  EXPECT_EQ(list.Category(), "家");
  EXPECT_EQ(list.Register("", "/c.lbk"), 0);
  EXPECT_EQ(list.Category(), "未分類");
  // A tab in the category, a line break in the path and an empty path would all break the line
  // format, so each one throws.
  EXPECT_THROW(list.Register("a\tb", "/d.lbk"), TKivError);
  EXPECT_THROW(list.Register("家", "/d\n.lbk"), TKivError);
  EXPECT_THROW(list.Register("家", ""), TKivError);

  list.SetCategory("家");
  // The row index counts within 家. After the move to 仕事, the entry is row 1 there, behind a.lbk.
  EXPECT_EQ(list.Edit(0, "仕事", "/w/b2.lbk"), 1);
  EXPECT_EQ(list.Category(), "仕事");
  // An edited line keeps its place in Lines.
  EXPECT_EQ(list.Lines(), (TLines{"仕事\t/w/a.lbk", "仕事\t/w/b2.lbk", "未分類\t/c.lbk"}));
  // The last line of a category gone: the list shows everything again.
  list.SetCategory("未分類");
  list.Delete(0);
  EXPECT_EQ(list.Category(), "すべてを表示");
  EXPECT_THROW(list.Delete(5), TKivError);
}

TEST(FileSelectListTest, ReorderOnlyUnderShowAll) {
  TFileSelectList list;
  list.Assign({"a\t/1", "b\t/2", "a\t/3"});
  // The second argument is the slot the row is inserted before, so 3 means after the last row.
  // Moving row 0 there leaves it at index 2.
  EXPECT_EQ(list.Move(0, 3), 2);
  EXPECT_EQ(list.Lines(), (TLines{"b\t/2", "a\t/3", "a\t/1"}));
  EXPECT_EQ(list.Move(2, 0), 0);
  EXPECT_EQ(list.Lines(), (TLines{"a\t/1", "b\t/2", "a\t/3"}));
  list.SetCategory("a");
  // Under a single category the visible rows are not contiguous in Lines, so Move refuses with -1
  // and changes nothing.
  EXPECT_FALSE(list.CanReorder());
  EXPECT_EQ(list.Move(0, 2), -1);
  EXPECT_EQ(list.Lines(), (TLines{"a\t/1", "b\t/2", "a\t/3"}));
}

TEST(FileSelectListTest, DisplayName) {
  // A leading dot is not an extension, and a dot in a folder name is ignored.
  for (const auto& [path, name] : std::vector<std::pair<std::string, std::string>>{
           {"/a/仕事.lbk", "仕事"}, {"/a/b.c.lbk", "b.c"}, {"/a/.hidden", ".hidden"},
           {"/a.d/noext", "noext"}, {"plain.lbk", "plain"}}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(TFileSelectList::DisplayName(path), name);
  }
}

}  // namespace
}  // namespace kiv
