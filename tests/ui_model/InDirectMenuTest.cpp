/*
 * Checks the placeholder menu. InDirectMenu returns top-level items with a caption, an action or a
 * text, sub-items and a preview kind. ApplyInDirectItem puts an item's text into the current path:
 * some items replace the path, so "/old" becomes "<SLF>", while others append to it.
 * InDirectPreviewText expands a path through the system info in the context and returns empty when
 * there is nothing to expand.
 */
#include "ui/model/InDirectMenu.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

// Searches top-level captions only and returns nullptr when none matches.
const TInDirectMenuItem* FindItem(const std::vector<TInDirectMenuItem>& menu, const std::string& caption) {
  for (const TInDirectMenuItem& item : menu) {
    if (item.Caption == caption) return &item;
  }
  return nullptr;
}

TEST(InDirectMenuTest, ItemsAndWhatTheyDo) {
  const std::vector<TInDirectMenuItem>& menu = InDirectMenu();
  EXPECT_EQ(FindItem(menu, "レジストリ"), nullptr);  // no registry here

  const TInDirectMenuItem* browse = FindItem(menu, "フォルダ選択");
  ASSERT_NE(browse, nullptr);
  EXPECT_EQ(browse->Action, TInDirectAction::iaBrowseFolder);
  // A browsed folder loses its trailing slash, but the root stays "/".
  EXPECT_EQ(ApplyBrowsedFolder("/media/u/"), "/media/u");
  EXPECT_EQ(ApplyBrowsedFolder("/"), "/");

  const TInDirectMenuItem* program = FindItem(menu, "KivBackupがインストールされるフォルダ");
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(ApplyInDirectItem("/old", *program), "<SLF>");

  const TInDirectMenuItem* folders = FindItem(menu, "Windowsディレクトリ");
  ASSERT_NE(folders, nullptr);
  ASSERT_EQ(folders->Items.size(), 32u);
  EXPECT_EQ(folders->Items[0].Caption, "マイドキュメント");
  EXPECT_EQ(ApplyInDirectItem("", folders->Items[0]), "<WIN_マイドキュメント>");
  // The combo list also has 32 entries, ending in "<WIN_PrintHood>".
  EXPECT_EQ(InDirectComboItems().size(), 32u);
  EXPECT_EQ(InDirectComboItems()[31], "<WIN_PrintHood>");

  const TInDirectMenuItem* ini = FindItem(menu, "INIファイル");
  ASSERT_NE(ini, nullptr);
  ASSERT_EQ(ini->Items.size(), 2u);
  EXPECT_EQ(ApplyInDirectItem("/x", ini->Items[0]), "/x<INI_\"(フルパス名)\":(Section):(Key)>");
  EXPECT_EQ(ini->Items[0].Preview, TInDirectPreview::ipClear);

  const TInDirectMenuItem* system = FindItem(menu, "システム情報");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(ApplyInDirectItem("/b/", system->Items[1]), "/b/<SYS_UserName>");
  EXPECT_EQ(system->Items[1].Preview, TInDirectPreview::ipRefresh);
  ASSERT_NE(FindItem(menu, "ユーザー入力"), nullptr);
  EXPECT_EQ(FindItem(menu, "ユーザー入力")->Text, "<INP>");
}

TEST(InDirectMenuTest, Preview) {
  // The lookup returns "/data" for DATA and empty text for any other name. The second argument
  // serves as the home folder.
  TLinuxSystemInfo systemInfo(
      [](const std::string& name) { return name == "DATA" ? std::string("/data") : std::string(); },
      "/home/u");
  TInDirectContext context;
  context.SystemInfo = &systemInfo;
  EXPECT_EQ(InDirectPreviewText("<ENV_DATA>/backup", context), "/data/backup");
  // A path with no placeholder, an unknown variable, user input and a registry key all give an
  // empty preview.
  EXPECT_EQ(InDirectPreviewText("/plain", context), "");
  EXPECT_EQ(InDirectPreviewText("<ENV_NONE>/x", context), "");
  EXPECT_EQ(InDirectPreviewText("<INP>", context), "");
  EXPECT_EQ(InDirectPreviewText("<REG_HKEY_CURRENT_USER\\a:b>", context), "");
}

}  // namespace
}  // namespace kiv
