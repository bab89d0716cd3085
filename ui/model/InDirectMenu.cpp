/*
 * Builds the folder-token menu once as a tree of items. Each item carries the change it makes to
 * the combo text and whether the preview then refreshes or clears. The window walks InDirectMenu()
 * and applies a chosen item through ApplyInDirectItem, or through ApplyBrowsedFolder after its own
 * folder browser. It then calls InDirectPreviewText to show the expansion. The special-folder
 * submenu and the combo drop-down both come from InDirectComboItems, so they list the same tokens
 * in the same order.
 */
#include "ui/model/InDirectMenu.h"

#include "platform/SystemInfo.h"
#include "ui/model/BackupSetModel.h"

namespace kiv {
namespace {

// Most rows append a token, so this helper fills in the append action and leaves Items empty.
TInDirectMenuItem Append(std::string caption, std::string text,
                         TInDirectPreview preview = TInDirectPreview::ipRefresh) {
  return {std::move(caption), TInDirectAction::iaAppendText, std::move(text), preview, {}};
}

TInDirectMenuItem SubMenu(std::string caption, std::vector<TInDirectMenuItem> items) {
  return {std::move(caption), TInDirectAction::iaSubMenu, {}, TInDirectPreview::ipRefresh,
          std::move(items)};
}

std::vector<TInDirectMenuItem> BuildMenu() {
  std::vector<TInDirectMenuItem> specialFolders;
  // Strips the 5-character "<WIN_" prefix and the closing ">": a 10-character token "<WIN_Docs>"
  // gives substr(5, 4), which is "Docs".
  for (const std::string& token : InDirectComboItems()) {
    // The caption is the name inside "<WIN_" ... ">".
    specialFolders.push_back(Append(token.substr(5, token.size() - 6), token));
  }
  constexpr auto kClear = TInDirectPreview::ipClear;
  // Items whose tokens hold placeholders such as "(Section)" clear the preview: it could
  // only show a failed expansion until the user fills them in.
  return {
      {"フォルダ選択", TInDirectAction::iaBrowseFolder, {}, kClear, {}},
      {"KivBackupがインストールされるフォルダ", TInDirectAction::iaSetText, "<SLF>",
       TInDirectPreview::ipRefresh, {}},
      SubMenu("Windowsディレクトリ", std::move(specialFolders)),
      SubMenu("INIファイル",
              {Append("フルパス", "<INI_\"(フルパス名)\":(Section):(Key)>", kClear),
               Append("間接指定", "<INI_[(間接指定)]/(INIファイル名):(Section):(Key)>", kClear)}),
      Append("アプリケーション", "<APP_(アプリケーション名)>", kClear),
      Append("環境変数", "<ENV_(環境変数)>"),
      SubMenu("日時", {Append("<DAT_yyyymmdd>", "<DAT_yyyymmdd>"),
                       Append("<DAT_hhnnss>", "<DAT_hhnnss>"),
                       Append("<DAT_yyyymmdd hhnnss>", "<DAT_yyyymmdd hhnnss>"),
                       Append("<DAT_ddd>", "<DAT_ddd>"), Append("<DAT_dddd>", "<DAT_dddd>")}),
      Append("ボリュームラベル", "<VOL_(ボリュームラベル)>"),
      Append("Windowsポータブルデバイス(WPD)", "<WPD_(デイバイス名)>"),
      SubMenu("システム情報", {Append("コンピューター名", "<SYS_ComputerName>"),
                               Append("ユーザー名", "<SYS_UserName>")}),
      Append("ユーザー入力", "<INP>"),
  };
}

}  // namespace

const std::vector<TInDirectMenuItem>& InDirectMenu() {
  // The function-local static is built on the first call and shared afterwards, so later changes
  // to the special folder names do not reach the menu.
  static const std::vector<TInDirectMenuItem> menu = BuildMenu();
  return menu;
}

std::vector<std::string> InDirectComboItems() {
  std::vector<std::string> items;
  for (std::string_view name : SpecialFolderNames()) {
    items.push_back("<WIN_" + std::string(name) + ">");
  }
  return items;
}

// Submenu and browse items leave the text unchanged here: a submenu only opens, and a browse
// result arrives through ApplyBrowsedFolder instead.
std::string ApplyInDirectItem(const std::string& text, const TInDirectMenuItem& item) {
  switch (item.Action) {
    case TInDirectAction::iaSetText:
      return item.Text;
    case TInDirectAction::iaAppendText:
      return text + item.Text;
    default:
      return text;
  }
}

std::string ApplyBrowsedFolder(const std::string& folder) { return RemoveTrailingSeparator(folder); }

// Returns empty without calling GetInDirectFolder when Text holds no token; otherwise the label
// shows whatever the expansion gives.
std::string InDirectPreviewText(const std::string& text, const TInDirectContext& context) {
  if (!IsInDirectFolder(text)) return {};
  return GetInDirectFolder(text, context);
}

}  // namespace kiv
