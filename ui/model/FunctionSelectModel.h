#pragma once
// "機能表示設定": the 22 switches that decide which optional functions the program shows
// at all, and the one table of what each switch hides. The main window (menu items and
// the entry list's check boxes), the environment dialog (its tabs) and the entry dialogs
// (their tabs and controls) all ask this table, so a function disappears everywhere or
// nowhere.
//
// A governed item shows while ANY switch that lists it is on: the entry dialog's tab
// "その他" holds four switched controls and stays while one of them is shown. An item no
// switch lists is always shown. A switch without a setting (the fast file copy that this
// program does not offer) is never on, so what it lists stays hidden.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

class TEnvironData;

enum class TFunctionGroup {
  fgBackupSetting,  // "バックアップ設定"
  fgEnvironSetting, // "環境設定"
  fgMenu,           // "メニュー"
};

// Where a governed item lives.
enum class TFunctionScope {
  fsMainWindow,    // actions of the main window by object name, and kEntryCheckBoxesItem
  fsEnvironDialog, // tabs of "環境設定" by object name
  fsEntryDialog,   // tabs and controls of "バックアップ設定" / "バックアップ詳細設定"
};

// The check boxes of the main window's entry list (no action of their own).
inline constexpr std::string_view kEntryCheckBoxesItem = "BackupListViewCheckBoxes";

struct TFunctionSwitch {
  std::string_view CheckName;  // object name of the check box ("MirroringCheck")
  std::string_view Caption;    // "ミラーリング(&A)"
  std::string_view Hint;       // explanation shown as the box's tool tip
  TFunctionGroup Group;
  bool TEnvironData::*Flag;    // null: no setting, the box is never shown
  std::vector<std::string_view> MainWindowItems;
  std::vector<std::string_view> EnvironDialogItems;
  std::vector<std::string_view> EntryDialogItems;
};

inline constexpr int kFunctionSwitchCount = 22;

// Every switch in dialog order (group by group).
const std::vector<TFunctionSwitch>& FunctionSwitches();
// Caption of a group box ("バックアップ設定") and its object name ("BackupSettingGroup").
std::string_view FunctionGroupCaption(TFunctionGroup group);
std::string_view FunctionGroupName(TFunctionGroup group);

// Whether the switches of Environ show Item of Scope (see the rule above).
bool IsFunctionItemShown(TFunctionScope scope, std::string_view item, const TEnvironData& environ);
// Every item of Scope that some switch governs, each once, in table order.
std::vector<std::string_view> FunctionItems(TFunctionScope scope);

// Texts of the notice shown after the dialog closes with OK.
inline constexpr const char* kFunctionNoticeCaption = "機能表示設定の注意事項";
inline constexpr std::array<const char*, 3> kFunctionNoticeLines = {
    "「機能表示設定」は各機能の設定項目やメニューを表示・非表示するかを選択するだけです",
    "ここでチェックした機能を設定するためには、各機能を設定する場所で行ってください",
    "詳しくは「機能表示設定」のヘルプをご参照ください"};
inline constexpr const char* kFunctionNoticeNoMore = "次回からこのダイアログを表示しない";

// The dialog's state: one check per switch, in FunctionSwitches() order.
class TFunctionSelectModel {
 public:
  // Every check from its flag (a switch without a flag unchecked).
  void Load(const TEnvironData& environ);
  // Every flag from its check.
  void Store(TEnvironData& environ) const;

  bool IsChecked(int index) const { return FChecks.at(index); }
  void SetChecked(int index, bool checked) { FChecks.at(index) = checked; }
  // "すべてチェックする" / "すべてのチェックを外す" of one group's context menu; a switch
  // that is never shown keeps its state.
  void SetGroup(TFunctionGroup group, bool checked);
  // The same from the dialog's own context menu: every group.
  void SetAll(bool checked);

 private:
  std::array<bool, kFunctionSwitchCount> FChecks{};
};

}  // namespace kiv
