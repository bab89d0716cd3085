/*
 * Keeps two tables keyed by the action's object name. kCommands gives each action its caption,
 * shortcut and parent menu. kRules gives what the action's enabling needs and whether it is hidden
 * outright. CommandState joins the rules with the feature-switch table, so a command shows only
 * when its rule does not hide it and the environment's switches show it. It is enabled only when
 * the context meets every need flagged in its rule. The window builds its actions from
 * MainFormCommands() and recomputes their states from a fresh TCommandContext.
 */
#include "ui/model/MainFormCommands.h"

#include <algorithm>

#include "settings/EnvironData.h"
#include "ui/model/FunctionSelectModel.h"

namespace kiv {
namespace {

// Menus by object name; the window gives them their captions.
constexpr std::string_view kFileMenu = "FileMenu";        // "ファイル(&F)"
constexpr std::string_view kEditMenu = "EditMenu";        // "編集(&E)"
constexpr std::string_view kViewMenu = "ViewMenu";        // "表示(&V)"
constexpr std::string_view kToolBarMenu = "ToolBarMenu";  // "ツールバー(&T)" in ViewMenu
constexpr std::string_view kBackupMenu = "BackupMenu";    // "バックアップ(&B)"
constexpr std::string_view kSettingMenu = "SettingMenu";  // "設定(&S)"
constexpr std::string_view kHelpMenu = "HelpMenu";        // "ヘルプ(&H)"

// The order is menu order; rows with an empty Menu go into no menu, and their action still carries
// its shortcut.
const std::vector<TCommandInfo> kCommands = {
    {"NewItem", "新規作成(&N)", "Ctrl+N", kFileMenu},
    {"NewWizardItem", "新規作成ウィザード", "Ctrl+Shift+N", kFileMenu},
    {"OpenItem", "開く(&O)...", "Ctrl+O", kFileMenu},
    {"SaveItem", "上書き保存(&S)", "Ctrl+S", kFileMenu},
    {"SaveAsItem", "名前を付けて保存(&A)...", "", kFileMenu},
    {"ExitItem", "終了(&X)", "", kFileMenu},
    {"AddItem", "追加(&A)...", "Ins", kEditMenu},
    {"DellItem", "削除(&D)", "Del", kEditMenu},
    {"EditItem", "変更(&E)...", "F2", kEditMenu},
    {"DuplicateItem", "複製(&F)", "", kEditMenu},
    {"AddFileItem", "設定ファイルから追加(&F)...", "", kEditMenu},
    {"AddApp", "アプリケーション名から追加(&P)...", "", kEditMenu},
    {"PathReplaceItem", "パス名置換(&V)...", "Ctrl+H", kEditMenu},
    {"SelectAllItem", "すべてを選択(&B)", "Ctrl+A", ""},
    {"MoveUpItem", "上へ移動", "Ctrl+Up", ""},
    {"MoveDownItem", "下へ移動", "Ctrl+Down", ""},
    {"ViewToolBarItem", "表示する(&D)", "", kToolBarMenu},
    {"ToolBarIconSmallItem", "アイコン - 小(&S)", "", kToolBarMenu},
    {"ToolBarIconNormItem", "アイコン - 中(&N)", "", kToolBarMenu},
    {"ToolBarIconBigItem", "アイコン - 大(&B)", "", kToolBarMenu},
    {"ViewStatusBarItem", "ステータスバー(&S)", "", kViewMenu},
    {"ViewCheckBoxItem", "チェックボックス(&C)", "", kViewMenu},
    {"ViewFileSelectItem", "ファイル選択リスト(&F)", "", kViewMenu},
    {"ViewBackupInfoPanelItem", "使用機能リスト(&N)", "", kViewMenu},
    {"BackupStartItem", "バックアップ開始(&S)", "F9", kBackupMenu},
    {"PreviewBackupStartItem", "バックアッププレビュー(&P)...", "Shift+F9", kBackupMenu},
    {"MemorySavingBackupItem", "省メモリバックアップ(&M)", "F8", kBackupMenu},
    {"SelectBackupItem", "選択バックアップ(&C)", "F11", kBackupMenu},
    {"PreviewSelectBackupItem", "選択バックアッププレビュー(&T)...", "Shift+F11", kBackupMenu},
    {"KivBackupExitBackupItem", "バックアップ後KivBackup終了(&B)...", "Ctrl+F10", kBackupMenu},
    {"WindowsExitBackupItem", "バックアップ後Windows終了(&E)...", "Ctrl+F9", kBackupMenu},
    {"WindowsSuspendBackupItem", "バックアップ後スタンバイ(&U)...", "", kBackupMenu},
    {"WindowsHibernateBackupItem", "バックアップ後休止状態(&H)...", "", kBackupMenu},
    {"BackupAnalysisItem", "バックアップ分析(&A)...", "", kBackupMenu},
    {"NoResultBackupItem", "バックアップ開始(結果表示無い)", "Ctrl+F11", ""},
    {"MemorySavingSilentBackup", "省メモリサイレントバックアップ", "Shift+F8", ""},
    {"SilentBackupItem", "サイレントバックアップ(&I)", "F10", ""},
    {"AllSilentBackupItem", "ファイル選択リスト全バックアップ", "Shift+F10", ""},
    {"AutoSelectListBackupItem", "自動選択バックアップ", "F7", ""},
    {"PreviewAutoSelectListBackupItem", "自動選択バックアッププレビュー", "Shift+F7", ""},
    {"FunctionSelectItem", "機能表示設定(&F)...", "", kSettingMenu},
    {"EnvironItem", "環境設定(&E)...", "", kSettingMenu},
    {"LogViewItem", "ログ表示(&L)...", "Shift+F12", kSettingMenu},
    {"LastLogViewItem", "最新ログ表示(&L)...", "F12", kSettingMenu},
    {"WatchDeviceConnectItem", "ドライブ接続を監視する(&W)", "", kSettingMenu},
    {"ResetBuildingBackupHistoryDBItem", "高速ファイルチェックDBの再構築(&R)...", "", kSettingMenu},
    {"DeleteBackupHistoryDBItem", "高速ファイルチェックDBの削除(&D)...", "", kSettingMenu},
    {"HelpFinderItem", "目次(&C)", "", kHelpMenu},
    {"HelpKeyItem", "キーワード検索(&N)", "", kHelpMenu},
    {"HomePageItem", "KivBackup ホームページ(&H)", "", kHelpMenu},
    {"FAQHomePageItem", "FAQ ホームページ(&F)", "", kHelpMenu},
    {"IntroductionHomePageItem", "KivBackup入門 ホームページ(&I)", "", kHelpMenu},
    {"DescriptionHomePageItem", "解説書(&D)", "", kHelpMenu},
    {"ContributionItem", "開発支援(&S)...", "F3", kHelpMenu},
    {"AboutItem", "バージョン情報(&A)...", "", kHelpMenu},
    {"LanguageEnglishItem", "英語版", "", kHelpMenu},
};

// How a command's enabling depends on the state.
enum TNeed : unsigned {
  // Needs are bit flags combined with |, so one rule can ask for several conditions; nNone asks
  // for none, and such a command is always enabled.
  nNone = 0,
  nNoRun = 1,           // disabled while a run works (it changes or runs the list)
  nFocusedRow = 2,      // needs a focused, selected row
  nSelection = 4,       // needs checked rows (check boxes shown) or selected rows
  nFileSelectView = 8,  // needs the file-selection panel shown
};

// Which feature switch shows a command is the function-selection table's business.
struct TRule {
  std::string_view Name;
  unsigned Needs;
  bool Hidden = false; // never shown
};

// Only the commands listed here have a rule. A name missing from this table, such as SaveItem or
// HelpFinderItem, gets the default visible and enabled state from CommandState, whatever the run
// or the switches say. ToolBarIconNormItem and LanguageEnglishItem are marked hidden and are never
// visible.
const std::vector<TRule> kRules = {
    {"NewItem", nNoRun},
    {"NewWizardItem", nNoRun},
    {"OpenItem", nNoRun},
    {"SaveAsItem", nNoRun},
    // Closing is refused while a run works; the command says so before it is tried.
    {"ExitItem", nNoRun},
    {"AddItem", nNoRun},
    {"DellItem", nNoRun | nFocusedRow},
    {"EditItem", nNoRun | nFocusedRow},
    {"DuplicateItem", nNoRun | nFocusedRow},
    {"AddFileItem", nNoRun},
    // The run reads the entries: nothing else may change the list meanwhile.
    {"AddApp", nNoRun},
    {"PathReplaceItem", nNoRun},
    {"MoveUpItem", nNoRun | nFocusedRow},
    {"MoveDownItem", nNoRun | nFocusedRow},
    {"ToolBarIconNormItem", nNone, true},
    {"ViewCheckBoxItem", nNone},
    {"BackupStartItem", nNoRun},
    {"PreviewBackupStartItem", nNoRun},
    {"MemorySavingBackupItem", nNoRun},
    {"MemorySavingSilentBackup", nNoRun},
    {"SelectBackupItem", nNoRun | nSelection},
    {"PreviewSelectBackupItem", nNoRun | nSelection},
    {"AutoSelectListBackupItem", nNoRun},
    {"PreviewAutoSelectListBackupItem", nNoRun},
    {"NoResultBackupItem", nNoRun},
    {"SilentBackupItem", nNoRun},
    {"AllSilentBackupItem", nNoRun | nFileSelectView},
    {"KivBackupExitBackupItem", nNoRun},
    {"WindowsExitBackupItem", nNoRun},
    {"WindowsSuspendBackupItem", nNoRun},
    {"WindowsHibernateBackupItem", nNoRun},
    {"BackupAnalysisItem", nNoRun},
    {"LogViewItem", nNone},
    {"LastLogViewItem", nNone},
    {"WatchDeviceConnectItem", nNone},
    {"ResetBuildingBackupHistoryDBItem", nNoRun},
    {"DeleteBackupHistoryDBItem", nNoRun},
    {"LanguageEnglishItem", nNone, true},
};

}  // namespace

const std::vector<TCommandInfo>& MainFormCommands() { return kCommands; }

// Linear search by name; the pointer refers to the static table, so it stays valid for the rest of
// the program.
const TCommandInfo* FindMainFormCommand(std::string_view name) {
  const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                  [&](const TCommandInfo& info) { return info.Name == name; });
  return found == kCommands.end() ? nullptr : &*found;
}

// For an unknown name, returns the default state at once, without consulting the feature switches
// or the context.
TCommandState CommandState(std::string_view name, const TCommandContext& context) {
  const auto rule = std::find_if(kRules.begin(), kRules.end(),
                                 [&](const TRule& r) { return r.Name == name; });
  if (rule == kRules.end()) {
    return {};
  }
  TCommandState state;
  // Hidden overrides everything else. With no environment, every non-hidden command shows;
  // otherwise the fsMainWindow switches decide. For example, SelectBackupItem disappears while the
  // SelectBackupCheck flag is off, while NewItem, which no switch lists, always shows.
  state.Visible = !rule->Hidden &&
                  (!context.Environ ||
                   IsFunctionItemShown(TFunctionScope::fsMainWindow, name, *context.Environ));
  const unsigned needs = rule->Needs;
  // Each need the context fails turns enabling off; the checks are independent, so one failure is
  // enough. Example: DellItem with a focused, selected row is still disabled while Backuping is
  // true, through nNoRun alone.
  bool enabled = true;
  if ((needs & nNoRun) && context.Backuping) enabled = false;
  if ((needs & nFocusedRow) && !context.HasFocusedSelected) enabled = false;
  if (needs & nSelection) {
    // Counts checked rows when check boxes show and selected rows otherwise. With check boxes on,
    // three rows selected and none checked, SelectBackupItem is disabled.
    const int rows = context.IsCheckBoxView ? context.CheckedCount : context.SelectedCount;
    if (rows == 0) enabled = false;
  }
  if ((needs & nFileSelectView) && !context.IsFileSelectView) enabled = false;
  state.Enabled = enabled;
  return state;
}

// Depends on the run alone; selection and feature switches play no part for the panel.
bool FileSelectPanelEnabled(const TCommandContext& context) { return !context.Backuping; }

}  // namespace kiv
