#pragma once
// The token menu of "フォルダ間接指定" as data, and its preview: which item appends or sets
// which token, and whether the preview of the expanded folder refreshes or is cleared.
// Linux has no registry, so the "レジストリ" submenu is left out ("<REG_…>" tokens expand
// to nothing here).

#include <string>
#include <vector>

#include "settings/Func.h"

namespace kiv {

inline constexpr const char* kInDirectCaption = "フォルダ間接指定";

// What choosing an item does to the combo text.
enum class TInDirectAction {
  iaSubMenu,       // opens Items
  iaBrowseFolder,  // folder browser; the result without one trailing separator replaces the text
  iaSetText,       // the text becomes Text
  iaAppendText,    // Text is appended
};

// What the preview does after the item.
enum class TInDirectPreview { ipRefresh, ipClear };

struct TInDirectMenuItem {
  std::string Caption;
  TInDirectAction Action = TInDirectAction::iaAppendText;
  std::string Text;
  TInDirectPreview Preview = TInDirectPreview::ipRefresh;
  std::vector<TInDirectMenuItem> Items;  // iaSubMenu only
};

// The menu in display order (built once).
const std::vector<TInDirectMenuItem>& InDirectMenu();

// The combo's drop-down: "<WIN_" + name + ">" for the special folders, in their order.
std::vector<std::string> InDirectComboItems();

// The combo text after an iaSetText or iaAppendText item; other items leave it.
std::string ApplyInDirectItem(const std::string& text, const TInDirectMenuItem& item);
// The combo text after the folder browser chose Folder.
std::string ApplyBrowsedFolder(const std::string& folder);

// The preview label: the expansion of Text through Context when it holds a token;
// empty without a token or when the expansion fails.
std::string InDirectPreviewText(const std::string& text,
                                const TInDirectContext& context = TInDirectContext());

}  // namespace kiv
