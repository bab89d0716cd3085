#pragma once
// "環境設定" without a window: every field of the dialog as the plain value its control
// holds (edit fields as text, since the checks judge the text the user typed), filled
// from a TEnvironData, checked on OK, and written back into it. The enabling of the
// controls is a function of these values, so the dialog re-applies it after every click.
//
// Nothing reaches the TEnvironData before OK: the dialog edits Values, and Store runs
// only when Check found nothing to complain about.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "settings/DateTime.h"
#include "settings/EnvironData.h"

namespace kiv {

// Tabs of the dialog by object name. The switches of "機能表示設定" hide the first seven.
inline constexpr std::string_view kAutoBackupTab = "AutoBackupTabSheet";
inline constexpr std::string_view kWatchDeviceTab = "WatchDeviceTabSheet";
inline constexpr std::string_view kLogTab = "LogTabSheet";
inline constexpr std::string_view kTaskTrayTab = "TaskTrayTabSheet";
inline constexpr std::string_view kPriorityTab = "PriorityTabSheet";
inline constexpr std::string_view kNotificationTab = "NotificationTabSheet";
inline constexpr std::string_view kFileHistoryTab = "FileHistoryTabSheet";
inline constexpr std::string_view kFontTab = "FontTabSheet";
inline constexpr std::string_view kAssociationTab = "AssociationTabSheet";

// One item of the "間隔" radio group. The items are not in the order of the stored kinds:
// item 3 is the monthly schedule and item 4 the single run, so an item index is never
// taken for a kind; this table is the only way between them.
struct TIntervalItem {
  std::string_view Caption;   // "分ごと(&M)"
  TAutoBackupType Kind;
  std::string_view Unit;      // text of the unit label, empty when the interval is unused
  bool IsTimeUsed;            // the time edit is enabled
  bool IsDateShown;           // the time edit shows the date too ("yyyy/mm/dd hh:nn")
};
const std::array<TIntervalItem, 5>& IntervalItems();
int IntervalItemOfKind(TAutoBackupType kind);
TAutoBackupType KindOfIntervalItem(int item);

// The sizes offered by the font-size combos.
const std::vector<int>& FontSizeItems();

// One line of the volume-label list: label, TAB, settings file, TAB, eject flag, TAB,
// safe-removal flag (flags "1" or "0"). Older lines may lack the flags.
struct TVolumeLabelLine {
  std::string Label;
  std::string FileName;
  bool IsEject = false;
  bool IsGetOff = false;
  bool HasFlags = false;  // the line carried the two flags
};
TVolumeLabelLine ParseVolumeLabelLine(const std::string& line);
std::string FormatVolumeLabelLine(const TVolumeLabelLine& line);

// What the controls of the dialog hold.
struct TEnvironSetValues {
  // "自動バックアップ"
  bool IsAutoBackup = false;
  int IntervalItem = 2;
  std::string IntervalText;
  std::string TimeText;          // as the time edit shows it
  TDateTime BackupTime = 0;      // the time being edited
  // "監視"
  bool IsWatchDeviceConnect = false;
  bool IsVolumeLabelWatchDeviceBackup = false;
  bool IsSilentWatchDeviceBackup = false;
  bool IsPreviewWatchDeviceBackup = false;
  bool IsDeviceEject = false;
  bool IsDeviceGetOff = false;
  std::vector<std::string> VolumeLabelList;
  // "ログ"
  bool IsLogWrite = false;
  std::string LogFileName;
  std::string LogHistoryTimesText;
  // "タスクトレイ"
  bool IsTaskBarIcon = false;
  bool IsBlinkTaskBarIconErrorFile = false;
  // "優先度"
  bool IsIdlePriority = false;
  // "終了後通知"
  bool IsNotification = false;
  std::string SoundFileName;
  // "ファイル履歴"
  std::string FileHistoryMenuNumberText;
  // "フォント"
  std::string BackupListFontName;
  std::string BackupListFontSizeText;
  std::string FileTreeFontName;
  std::string FileTreeFontSizeText;
  bool IsSelectFontFileListWindow = false;

  bool operator==(const TEnvironSetValues&) const = default;
};

// A failed OK check: the control to focus and the message of the error box.
struct TEnvironCheckFailure {
  std::string Control;
  std::string Message;
  bool operator==(const TEnvironCheckFailure&) const = default;
};

// The messages of Failures, one a line (CR LF), for the one error box OK shows.
std::string JoinCheckMessages(const std::vector<TEnvironCheckFailure>& failures);

// Which controls are enabled, and the texts that change with the state.
struct TEnvironSetEnabling {
  bool IntervalRadio = false;
  bool IntervalEdit = false;    // with its label and unit label
  bool TimeEdit = false;        // with its label
  std::string IntervalLabel;    // "間隔(&I)" or "実行日(&I)"
  std::string IntervalUnit;     // "分", "時間", "日", or empty
  bool LogControls = false;     // file name, browse, count and their labels
  bool BlinkCheck = false;
  bool SoundControls = false;   // sound file label, edit and browse
  bool WatchSilent = false;
  bool WatchPreview = false;
  bool WatchVolumeLabelCheck = false;
  bool WatchVolumeLabelButton = false;
  bool WatchEject = false;
  bool WatchGetOff = false;
  bool operator==(const TEnvironSetEnabling&) const = default;
};

// Parses a whole decimal integer (blanks around it allowed), as the checks read numbers.
bool TryParseInteger(std::string_view text, int32_t& value);

class TEnvironSetModel {
 public:
  TEnvironSetValues Values;

  // Fills Values from Environ; the time text follows the chosen item (see SelectItem).
  void Load(const TEnvironData& environ, TDateTime now);
  // Chooses a radio item and shows the time as that item wants it: "hh:nn" for the
  // daily and monthly kinds, "yyyy/mm/dd hh:nn" for the single run (now when no time was
  // set, today's date when the time carries none).
  void SelectItem(int item, TDateTime now);
  // The time edit was left: a text that reads as a date-time becomes BackupTime.
  void LeaveTimeEdit(const std::string& text);

  TEnvironSetEnabling Enabling() const;

  // Every failed check, in the order of the dialog (all of them, not only the first):
  // an empty list lets OK close the dialog.
  std::vector<TEnvironCheckFailure> Check(TDateTime now) const;
  // Writes Values into Environ (after a Check without failures). With automatic backup
  // off the kind, interval and time keep their stored values; with the log off, its
  // file name and count keep theirs.
  void Store(TEnvironData& environ) const;

 private:
  // BackupTime as the time edit shows it for Item.
  std::string TimeTextFor(int item, TDateTime now) const;
};

// "フォント設定" (the two further list fonts): written into the environment at once on
// its OK, whatever the environment dialog does afterwards.
struct TOtherFontValues {
  std::string OpenFileSelectFontName;
  std::string OpenFileSelectFontSizeText;
  std::string BackupInfoFontName;
  std::string BackupInfoFontSizeText;
};
TOtherFontValues LoadOtherFonts(const TEnvironData& environ);
std::vector<TEnvironCheckFailure> CheckOtherFonts(const TOtherFontValues& values);
void StoreOtherFonts(const TOtherFontValues& values, TEnvironData& environ);

}  // namespace kiv
