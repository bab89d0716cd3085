/*
 * Holds the one table of 22 feature switches and answers every visibility question from it. Each
 * row ties a check box to a bool member of TEnvironData through a member pointer and lists the
 * items it governs in each scope. IsFunctionItemShown and FunctionItems scan the table for one
 * scope. TFunctionSelectModel copies the flags into its own check array by table position (Load),
 * lets the dialog edit them, and writes them back (Store). The table and FChecks must keep the
 * same length and order, because Load and Store index FChecks by a row's position in kSwitches.
 */
#include "ui/model/FunctionSelectModel.h"

#include <algorithm>

#include "settings/EnvironData.h"

namespace kiv {
namespace {

using enum TFunctionGroup;
using E = TEnvironData;

// The desktop shows completion notices through its notification service, so the sound
// switch speaks of a notice rather than a sound.
const std::vector<TFunctionSwitch> kSwitches = {
    {"MirroringCheck", "ミラーリング(&A)",
     "バックアップ元にないファイルを\r\nバックアップ先から削除する", fgBackupSetting,
     &E::IsMirroringView, {}, {}, {"MirroringTabSheet"}},
    {"SubjectFolderListCheck", "除外フォルダ(&B)", "バックアップしないフォルダを設定する",
     fgBackupSetting, &E::IsSubjectFolderListView, {}, {}, {"SubjectFolderTab"}},
    {"FileCheckHighSpeedCheck", "高速ファイルチェック(&C)",
     "バックアップ先のファイル情報をキャッシュして\r\nファイルチェックを高速にする",
     fgBackupSetting, &E::IsFileCheckHighSpeedView,
     {"ResetBuildingBackupHistoryDBItem", "DeleteBackupHistoryDBItem"}, {},
     {"FileCheckHighSpeedTab", "HighSpeedCheck"}},
    {"OverrideHistoryCheck", "世代管理(&D)", "上書き・削除されるファイルを世代管理フォルダに残す",
     fgBackupSetting, &E::IsOverrideHistoryView, {}, {},
     {"OverrideHistoryTab", "OverrideHistoryCheck", "OverrideHistoryEdit",
      "OverrideHistoryFolderCheck", "OverrideHistoryFolderEdit"}},
    {"VolumeLabelCheckCheck", "ボリュームラベルチェック(&E)",
     "バックアップする前にバックアップ先のボリュームラベルをチェックする", fgBackupSetting,
     &E::IsVolumeLabelCheckView, {}, {}, {"VolumeLabelTab"}},
    {"NetworkLoginCheck", "ネットワークログイン(&F)", "バックアップする前にネットワークにログインする",
     fgBackupSetting, &E::IsNetworkLoginView, {}, {}, {"NetworkLoginTab"}},
    {"DestFileProtectionCheck", "バックアップ先ファイル保護(&G)",
     "コピーが中断されたときにバックアップ先ファイルが\r\n削除されないように保護する",
     fgBackupSetting, &E::IsDestFileProtectionView, {}, {},
     {"FileCheckHighSpeedTab", "DestFileProtectionCheck"}},
    {"VolumeShadowCopyCheck", "バックアップ元ロックファイルコピー(&H)",
     "バックアップ元でロックされているファイルをコピーする", fgBackupSetting,
     &E::IsVolumeShadowCopyView, {}, {}, {"FileCheckHighSpeedTab", "VolumeShadowCopyCheck"}},
    {"OverrideWarningCheck", "上書き時に警告(&I)",
     "バックアップ先のファイルを\r\n上書きする前に警告を表示する", fgBackupSetting,
     &E::IsOverrideWarningView, {}, {}, {"FileCheckHighSpeedTab", "OverrideWarningCheck"}},
    {"ArchiverBackupCheck", "圧縮(&J)", "バックアップ先を圧縮する", fgBackupSetting,
     &E::IsArchiverBackupView, {}, {}, {"ArchiverTab"}},
    {"CipherCheck", "暗号化(&K)", "バックアップ先を暗号化する", fgBackupSetting, &E::IsCipherView,
     {}, {}, {"CipherTab"}},
    // This program has no fast file copy of its own: the switch and its tab never show.
    {"HighSpeedCopyCheck", "高速ファイルコピー(&L)", "", fgBackupSetting, nullptr, {}, {},
     {"HighSpeedCopyTab"}},

    {"AutoBackupCheck", "自動バックアップ(&1)", "設定した時刻や間隔で自動的にバックアップする",
     fgEnvironSetting, &E::IsAutoBackupView, {}, {"AutoBackupTabSheet"}, {}},
    {"WatchDeviceConnectCheck", "ドライブ接続監視バックアップ(&2)",
     "ドライブを監視し接続されると自動的にバックアップする", fgEnvironSetting,
     &E::IsWatchDeviceConnectView, {"WatchDeviceConnectItem"}, {"WatchDeviceTabSheet"}, {}},
    {"LogCheck", "ログ(&3)", "バックアップの結果をログファイルに記録する", fgEnvironSetting,
     &E::IsLogView, {"LogViewItem", "LastLogViewItem"}, {"LogTabSheet"}, {}},
    {"FileHistoryMenuNumberCheck", "ファイル履歴(&4)",
     "「ファイル」メニューに表示するファイルの履歴数を設定する", fgEnvironSetting,
     &E::IsFileHistoryMenuNumberView, {}, {"FileHistoryTabSheet"}, {}},
    {"TaskTrayIconCheck", "タスクトレイアイコン(&5)", "タスクトレイにアイコンを表示する",
     fgEnvironSetting, &E::IsTaskBarIconView, {}, {"TaskTrayTabSheet"}, {}},
    {"PriorityCheck", "優先度(&6)", "バックアップ時にKivBackupの優先度を下げる", fgEnvironSetting,
     &E::IsPriorityView, {}, {"PriorityTabSheet"}, {}},
    {"SoundCheck", "バックアップ終了後通知(&7)", "バックアップ終了後通知を表示する",
     fgEnvironSetting, &E::IsSoundView, {}, {"NotificationTabSheet"}, {}},

    {"SelectBackupCheck", "選択バックアップ(&S)",
     "バックアップリストの中から\r\n選択したものだけをバックアップする", fgMenu,
     &E::IsSelectBackupView,
     {"SelectBackupItem", "PreviewSelectBackupItem", "AutoSelectListBackupItem",
      "PreviewAutoSelectListBackupItem", "ViewCheckBoxItem", kEntryCheckBoxesItem},
     {}, {}},
    {"BackupWindowsExitCheck", "バックアップ後終了(&T)",
     "バックアップ後、Windows終了\r\nKivBackup終了などを実行する", fgMenu,
     &E::IsBackupWindowsExitView,
     {"KivBackupExitBackupItem", "WindowsExitBackupItem", "WindowsSuspendBackupItem",
      "WindowsHibernateBackupItem"},
     {}, {}},
    {"MemorySavingBackupCheck", "省メモリバックアップ(&U)", "メモリ使用量を少なくしてバックアップする",
     fgMenu, &E::IsMemorySavingBackupView, {"MemorySavingBackupItem", "MemorySavingSilentBackup"},
     {}, {}},
};

// Picks the item list for Scope; fsEntryDialog, and any value outside the three named ones, falls
// through the switch to EntryDialogItems.
const std::vector<std::string_view>& ItemsOf(const TFunctionSwitch& s, TFunctionScope scope) {
  switch (scope) {
    case TFunctionScope::fsMainWindow: return s.MainWindowItems;
    case TFunctionScope::fsEnvironDialog: return s.EnvironDialogItems;
    case TFunctionScope::fsEntryDialog: break;
  }
  return s.EntryDialogItems;
}

// A switch counts as on only when it has a flag and that flag is set. The null check keeps
// HighSpeedCopyCheck off whatever the environment holds, so its HighSpeedCopyTab stays hidden.
bool IsOn(const TFunctionSwitch& s, const TEnvironData& environ) {
  return s.Flag != nullptr && environ.*s.Flag;
}

}  // namespace

const std::vector<TFunctionSwitch>& FunctionSwitches() { return kSwitches; }

// fgMenu, and any value outside the enum, reaches the return after the switch, so every path gives
// a caption; FunctionGroupName follows the same pattern.
std::string_view FunctionGroupCaption(TFunctionGroup group) {
  switch (group) {
    case fgBackupSetting: return "バックアップ設定";
    case fgEnvironSetting: return "環境設定";
    case fgMenu: break;
  }
  return "メニュー";
}

std::string_view FunctionGroupName(TFunctionGroup group) {
  switch (group) {
    case fgBackupSetting: return "BackupSettingGroup";
    case fgEnvironSetting: return "EnvironSettingGroup";
    case fgMenu: break;
  }
  return "MenuGroup";
}

// A switch that lists Item returns true at once when it is on; otherwise it only marks the item as
// governed. Example in fsEntryDialog: FileCheckHighSpeedTab is listed by four switches, so the
// result is true as soon as one of them is on and false when all four are off. A tab no switch
// lists leaves isGoverned false and is shown.
bool IsFunctionItemShown(TFunctionScope scope, std::string_view item,
                         const TEnvironData& environ) {
  bool isGoverned = false;
  for (const TFunctionSwitch& s : kSwitches) {
    const auto& items = ItemsOf(s, scope);
    if (std::find(items.begin(), items.end(), item) == items.end()) continue;
    if (IsOn(s, environ)) return true;
    isGoverned = true;
  }
  return !isGoverned;
}

// Items come out in the order they are first met: FileCheckHighSpeedTab, listed by four switches,
// appears once, at the place of the first of them.
std::vector<std::string_view> FunctionItems(TFunctionScope scope) {
  std::vector<std::string_view> result;
  for (const TFunctionSwitch& s : kSwitches) {
    for (std::string_view item : ItemsOf(s, scope)) {
      if (std::find(result.begin(), result.end(), item) == result.end()) result.push_back(item);
    }
  }
  return result;
}

// Writes one slot per table row; a switch with a null flag always loads as unchecked through IsOn.
void TFunctionSelectModel::Load(const TEnvironData& environ) {
  for (size_t i = 0; i < kSwitches.size(); ++i) FChecks[i] = IsOn(kSwitches[i], environ);
}

// Switches without a flag are skipped, so their check never reaches the environment; every other
// flag is overwritten, whether checked or not.
void TFunctionSelectModel::Store(TEnvironData& environ) const {
  for (size_t i = 0; i < kSwitches.size(); ++i) {
    if (kSwitches[i].Flag != nullptr) environ.*kSwitches[i].Flag = FChecks[i];
  }
}

// Null-flag switches are left alone, so a group-wide check cannot turn on a box that is never
// shown.
void TFunctionSelectModel::SetGroup(TFunctionGroup group, bool checked) {
  for (size_t i = 0; i < kSwitches.size(); ++i) {
    if (kSwitches[i].Group == group && kSwitches[i].Flag != nullptr) FChecks[i] = checked;
  }
}

// Goes through the three groups one by one; since each switch carries one of these groups, this
// reaches every switch that has a flag.
void TFunctionSelectModel::SetAll(bool checked) {
  for (TFunctionGroup group : {fgBackupSetting, fgEnvironSetting, fgMenu}) SetGroup(group, checked);
}

}  // namespace kiv
