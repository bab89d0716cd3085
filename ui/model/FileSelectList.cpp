/*
 * Holds the stored lines of category, TAB and path, and the chosen category. Every row-based call
 * maps a row to a line index through VisibleLines, which is rebuilt on each call from FLines and
 * FCategory, so rows always follow the current state. Register and Edit check and rebuild whole
 * lines, and Delete and SetCategory keep the chosen category valid. Move reorders FLines directly,
 * since rows and lines coincide only under the all category.
 */
#include "ui/model/FileSelectList.h"

#include <algorithm>

#include "platform/KivError.h"

namespace kiv {
namespace {

bool IsAll(const std::string& category) { return category == kFileSelectAllCategory; }

void CheckLinePart(const std::string& text) {
  // SplitLine cuts at the first TAB, so a TAB would shift text between category and path, and a CR
  // or LF would break the stored line.
  if (text.find_first_of("\t\r\n") != std::string::npos) {
    throw TKivError("タブや改行を含む名前は登録できません: " + text);
  }
}

}  // namespace

void TFileSelectList::SplitLine(const std::string& line, std::string& category,
                                std::string& path) {
  // Only the first TAB splits: a line "a TAB b TAB c" gives category "a" and path "b TAB c".
  const size_t tab = line.find('\t');
  if (tab == std::string::npos) {
    category = kFileSelectUnclassified;
    path = line;
    return;
  }
  category = line.substr(0, tab);
  path = line.substr(tab + 1);
}

std::string TFileSelectList::DisplayName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A leading dot is a hidden file's name, not an extension.
  if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) {
    // Only the last dot counts: "/a/x.tar.gz" shows "x.tar", and a name without a dot is left
    // whole.
    name.erase(dot);
  }
  return name;
}

void TFileSelectList::Assign(const std::vector<std::string>& lines) {
  FLines = lines;
  FCategory = kFileSelectAllCategory;
}

std::vector<std::string> TFileSelectList::Categories() const {
  std::vector<std::string> categories{kFileSelectAllCategory};
  std::string category, path;
  // A linear search per line keeps the categories in order of first appearance.
  for (const std::string& line : FLines) {
    SplitLine(line, category, path);
    if (std::find(categories.begin() + 1, categories.end(), category) == categories.end()) {
      categories.push_back(category);
    }
  }
  return categories;
}

const std::string& TFileSelectList::SetCategory(const std::string& category) {
  const std::vector<std::string> categories = Categories();
  // Delete or Assign can take away the last line of a category, so the choice is checked against
  // the categories now present.
  const bool known = std::find(categories.begin(), categories.end(), category) != categories.end();
  FCategory = known ? category : kFileSelectAllCategory;
  return FCategory;
}

std::string TFileSelectList::RegisterCategoryPreset() const {
  return IsAll(FCategory) ? kFileSelectUnclassified : FCategory;
}

std::vector<int> TFileSelectList::VisibleLines() const {
  std::vector<int> visible;
  std::string category, path;
  for (int i = 0; i < static_cast<int>(FLines.size()); ++i) {
    SplitLine(FLines[i], category, path);
    // Under the all category every line shows, so rows equal line indices there.
    if (IsAll(FCategory) || category == FCategory) {
      visible.push_back(i);
    }
  }
  return visible;
}

int TFileSelectList::LineOf(int visibleIndex) const {
  // The list is rebuilt on every call; a row past the end, or any row when the category shows
  // nothing, throws.
  const std::vector<int> visible = VisibleLines();
  if (visibleIndex < 0 || visibleIndex >= static_cast<int>(visible.size())) {
    throw TKivError("ファイル選択リストの行がありません");
  }
  return visible[visibleIndex];
}

int TFileSelectList::VisibleCount() const { return static_cast<int>(VisibleLines().size()); }

std::string TFileSelectList::VisibleCaption(int visibleIndex) const {
  return DisplayName(VisiblePath(visibleIndex));
}

std::string TFileSelectList::VisiblePath(int visibleIndex) const {
  std::string category, path;
  SplitLine(FLines[LineOf(visibleIndex)], category, path);
  return path;
}

std::string TFileSelectList::VisibleCategory(int visibleIndex) const {
  std::string category, path;
  SplitLine(FLines[LineOf(visibleIndex)], category, path);
  return category;
}

int TFileSelectList::FindVisible(const std::string& path) const {
  const std::vector<int> visible = VisibleLines();
  std::string lineCategory, linePath;
  for (int row = 0; row < static_cast<int>(visible.size()); ++row) {
    SplitLine(FLines[visible[row]], lineCategory, linePath);
    if (linePath == path) {
      return row;
    }
  }
  return -1;
}

int TFileSelectList::Register(const std::string& category, const std::string& path) {
  const std::string chosen = category.empty() ? kFileSelectUnclassified : category;
  if (path.empty()) {
    throw TKivError("ファイル名を入力してください");
  }
  CheckLinePart(chosen);
  CheckLinePart(path);
  FLines.push_back(chosen + "\t" + path);
  FCategory = chosen;
  // The new line is last in FLines and its category is chosen, so it is the last row: with three
  // lines already in the category, the new one is row 3.
  return VisibleCount() - 1;
}

int TFileSelectList::Edit(int visibleIndex, const std::string& category, const std::string& path) {
  const int line = LineOf(visibleIndex);
  const std::string chosen = category.empty() ? kFileSelectUnclassified : category;
  if (path.empty()) {
    throw TKivError("ファイル名を入力してください");
  }
  CheckLinePart(chosen);
  CheckLinePart(path);
  FLines[line] = chosen + "\t" + path;
  // Under "すべてを表示" the edited line stays where it is shown; else its new category
  // is chosen so the user sees the line again.
  if (!IsAll(FCategory)) {
    FCategory = chosen;
  }
  const std::vector<int> visible = VisibleLines();
  // The line is always found: under the all category every line shows, else the chosen category is
  // the line's own.
  return static_cast<int>(std::find(visible.begin(), visible.end(), line) - visible.begin());
}

void TFileSelectList::Delete(int visibleIndex) {
  FLines.erase(FLines.begin() + LineOf(visibleIndex));
  // Re-choosing the same category falls back to the all category when the removed line was the
  // last one in it.
  SetCategory(FCategory);
}

bool TFileSelectList::CanReorder() const { return IsAll(FCategory); }

int TFileSelectList::Move(int from, int before) {
  const int count = static_cast<int>(FLines.size());
  // Under the all category rows and line indices are the same, so From and Before index FLines
  // directly; Before may equal the count to move a line to the end.
  if (!CanReorder() || from < 0 || from >= count || before < 0 || before > count) {
    return -1;
  }
  std::string line = std::move(FLines[from]);
  FLines.erase(FLines.begin() + from);
  // Erasing From shifts later lines down one: moving B before E in A B C D E erases to A C D E,
  // then inserts at 3, giving A C D B E.
  const int to = before > from ? before - 1 : before;
  FLines.insert(FLines.begin() + to, std::move(line));
  return to;
}

}  // namespace kiv
