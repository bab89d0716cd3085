#include "ui/model/InDirectMenu.h"

namespace kiv {

const std::vector<TInDirectMenuItem>& InDirectMenu() {
  static const std::vector<TInDirectMenuItem> menu;
  return menu;
}
std::vector<std::string> InDirectComboItems() { return {}; }
std::string ApplyInDirectItem(const std::string& text, const TInDirectMenuItem&) { return text; }
std::string ApplyBrowsedFolder(const std::string& folder) { return folder; }
std::string InDirectPreviewText(const std::string&, const TInDirectContext&) { return {}; }

}  // namespace kiv
