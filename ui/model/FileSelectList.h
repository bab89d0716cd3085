#pragma once
// The file-selection list of the main window: favourite settings files, each a line of
// category, TAB and the file's full path (stored as TAppData::FileSelectViewList). The
// category combo offers "すべてを表示" and then every category once, in order of first
// appearance; the list box shows the lines of the chosen category (all lines under
// "すべてを表示") by file name without folder and extension. Lines can be reordered only
// under "すべてを表示", where the shown order is the stored order.
//
// "Visible index" below is a row of the list box (the lines the current category shows).

#include <string>
#include <vector>

namespace kiv {

inline constexpr const char* kFileSelectAllCategory = "すべてを表示";
inline constexpr const char* kFileSelectUnclassified = "未分類";

class TFileSelectList {
 public:
  // Takes the stored lines; the category becomes "すべてを表示".
  void Assign(const std::vector<std::string>& lines);
  // The lines to store, in order.
  const std::vector<std::string>& Lines() const { return FLines; }

  // "すべてを表示", then every category once in order of first appearance.
  std::vector<std::string> Categories() const;
  const std::string& Category() const { return FCategory; }
  // Chooses the shown category; one that no line uses (any more) falls back to
  // "すべてを表示". Returns the category now chosen.
  const std::string& SetCategory(const std::string& category);
  // The category a new registration is offered: the chosen one, or "未分類" under
  // "すべてを表示".
  std::string RegisterCategoryPreset() const;

  int VisibleCount() const;
  // The list-box text of a row: the file name without folder and extension.
  std::string VisibleCaption(int visibleIndex) const;
  std::string VisiblePath(int visibleIndex) const;
  std::string VisibleCategory(int visibleIndex) const;
  // Row that shows Path (exact comparison), -1 when the category does not show it.
  int FindVisible(const std::string& path) const;

  // Appends the line Category TAB Path and chooses Category; returns the new line's row.
  // An empty category counts as "未分類". Throws TKivError for an empty path or a
  // category or path holding a TAB or line break (they would break the stored line).
  int Register(const std::string& category, const std::string& path);
  // Changes the line of a row in place and returns the row that now shows it: under
  // "すべてを表示" the line stays where it was, else its (new) category is chosen.
  // Same checks as Register.
  int Edit(int visibleIndex, const std::string& category, const std::string& path);
  // Removes the line of a row; the category stays chosen while lines use it.
  void Delete(int visibleIndex);

  // True only under "すべてを表示".
  bool CanReorder() const;
  // Moves row From before row Before (Before == VisibleCount() moves it to the end).
  // Returns the row it now has, or -1 when reordering is not possible here.
  int Move(int from, int before);

  // File name without folder and extension ("/a/仕事.lbk" -> "仕事").
  static std::string DisplayName(const std::string& path);
  // Splits a stored line; a line without TAB is a path in "未分類".
  static void SplitLine(const std::string& line, std::string& category, std::string& path);

 private:
  std::vector<int> VisibleLines() const;
  int LineOf(int visibleIndex) const;

  std::vector<std::string> FLines;
  std::string FCategory = kFileSelectAllCategory;
};

}  // namespace kiv
