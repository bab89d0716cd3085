#pragma once
// The commands of the main window as data: object name, caption, shortcut and menu, and
// the one rule that decides whether a command is shown and enabled. The window makes one
// action per row and asks CommandState whenever the state it shows changes; no enabling
// rule lives in a widget.

#include <string>
#include <string_view>
#include <vector>

namespace kiv {

class TEnvironData;

struct TCommandInfo {
  std::string_view Name;      // object name of the action ("NewItem")
  std::string_view Caption;   // "新規作成(&N)"
  std::string_view Shortcut;  // key sequence in portable text form ("Ctrl+N"), or empty
  std::string_view Menu;      // object name of its menu ("FileMenu", ...), empty: none
};

// Every command in menu order.
const std::vector<TCommandInfo>& MainFormCommands();
// The row of Name; null when there is none.
const TCommandInfo* FindMainFormCommand(std::string_view name);

// What the window shows when it asks.
struct TCommandContext {
  bool Backuping = false;        // a run or a database rebuild works
  bool HasFocusedSelected = false;  // the focused row exists and is selected
  int SelectedCount = 0;
  int CheckedCount = 0;
  int EntryCount = 0;
  bool IsCheckBoxView = false;   // the entry list shows check boxes
  bool IsFileSelectView = false; // the file-selection panel is shown
  const TEnvironData* Environ = nullptr;  // feature switches; null shows everything
};

struct TCommandState {
  bool Visible = true;
  bool Enabled = true;
};

// Visibility from the feature switches of the environment, enabling from the run and the
// selection; a name not in the table gives visible and enabled.
TCommandState CommandState(std::string_view name, const TCommandContext& context);

// Whether the file-selection panel takes clicks: not while a run works.
bool FileSelectPanelEnabled(const TCommandContext& context);

}  // namespace kiv
