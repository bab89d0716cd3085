/*
 * Holds the rules of the environment dialog that need no window. Load copies a TEnvironData into
 * Values, Enabling derives from Values which controls are usable, Check lists every failure, and
 * Store writes Values back. Store leaves any field whose text does not parse as it was. The
 * interval radio items are mapped to stored kinds only through kIntervalItems. The time text
 * depends on the chosen item, so SelectItem recomputes it from BackupTime, and LeaveTimeEdit keeps
 * BackupTime in step with what the user typed.
 */
#include "ui/model/EnvironSetModel.h"

#include <charconv>
#include <cmath>

#include "settings/Func.h"

namespace kiv {
namespace {

// The index is the radio item. Minutes and hours use only the interval. Days and months also use
// the time of day. The single run uses a date and time and has no unit.
const std::array<TIntervalItem, 5> kIntervalItems = {{
    {"分ごと(&M)", abMin, "分", false, false},
    {"時間ごと(&H)", abHour, "時間", false, false},
    {"日ごと(&D)", abDay, "日", true, false},
    {"月ごと(&N)", abMonth, "日", true, false},
    {"1回のみ(&O)", abTime, "", true, true},
}};

constexpr int kMonthItem = 3;
constexpr int kOnceItem = 4;
// A monthly interval is a day of the month, so it is capped at 28, the last day that every month
// has.
constexpr int32_t kLastMonthDay = 28;  // every month has it
constexpr int32_t kMaxFileHistory = 100;

constexpr const char* kIntervalLabel = "間隔(&I)";
constexpr const char* kDayLabel = "実行日(&I)";

bool IsValidItem(int item) { return item >= 0 && item < static_cast<int>(kIntervalItems.size()); }

// The message a text that is no integer gives where the dialog has no words of its own.
std::string NotAnInteger(const std::string& text) {
  return "'" + text + "' は有効な整数値ではありません";
}

// Switches that go between the environment and the dialog unchanged, both ways.
struct TBoolField {
  // Pointers to members, so Load and Store copy every switch through the same table in opposite
  // directions.
  bool TEnvironSetValues::*Value;
  bool TEnvironData::*Setting;
};
constexpr TBoolField kBoolFields[] = {
    {&TEnvironSetValues::IsAutoBackup, &TEnvironData::IsAutoBackup},
    {&TEnvironSetValues::IsWatchDeviceConnect, &TEnvironData::IsWatchDeviceConnect},
    {&TEnvironSetValues::IsVolumeLabelWatchDeviceBackup, &TEnvironData::IsVolumeLabelWatchDeviceBackup},
    {&TEnvironSetValues::IsSilentWatchDeviceBackup, &TEnvironData::IsSilentWatchDeviceBackup},
    {&TEnvironSetValues::IsPreviewWatchDeviceBackup, &TEnvironData::IsPreviewWatchDeviceBackup},
    {&TEnvironSetValues::IsDeviceEject, &TEnvironData::IsDeviceEject},
    {&TEnvironSetValues::IsDeviceGetOff, &TEnvironData::IsDeviceGetOff},
    {&TEnvironSetValues::IsLogWrite, &TEnvironData::IsLogWrite},
    {&TEnvironSetValues::IsTaskBarIcon, &TEnvironData::IsTaskBarIcon},
    {&TEnvironSetValues::IsBlinkTaskBarIconErrorFile, &TEnvironData::IsBlinkTaskBarIconErrorFile},
    {&TEnvironSetValues::IsIdlePriority, &TEnvironData::IsIdlePriority},
    {&TEnvironSetValues::IsNotification, &TEnvironData::IsNotification},
    {&TEnvironSetValues::IsSelectFontFileListWindow, &TEnvironData::IsSelectFontFileListWindow},
};

// A line break would end the value in the settings file and start a key of its own; a
// TAB has no place in a path of the suite's files either.
bool HasLineControl(const std::string& text) {
  return text.find_first_of("\r\n\t") != std::string::npos;
}

// A text that is not an integer leaves Size unchanged, so the stored font size survives.
void StoreFontSize(const std::string& text, int32_t& size) {
  int32_t value = 0;
  if (TryParseInteger(text, value)) size = value;
}

}  // namespace

const std::array<TIntervalItem, 5>& IntervalItems() { return kIntervalItems; }

int IntervalItemOfKind(TAutoBackupType kind) {
  for (size_t i = 0; i < kIntervalItems.size(); ++i) {
    if (kIntervalItems[i].Kind == kind) return static_cast<int>(i);
  }
  // A kind missing from the table gives the daily item (index 2). abDay is in the table, so the
  // recursion ends after one step.
  return IntervalItemOfKind(abDay);
}

TAutoBackupType KindOfIntervalItem(int item) {
  return IsValidItem(item) ? kIntervalItems[item].Kind : abDay;
}

const std::vector<int>& FontSizeItems() {
  static const std::vector<int> sizes = {8, 9, 10, 11, 12, 13, 14, 16, 18,
                                         20, 22, 24, 26, 28, 30, 36, 48, 72};
  return sizes;
}

TVolumeLabelLine ParseVolumeLabelLine(const std::string& line) {
  std::vector<std::string> fields;
  StringToken(line, "\t", fields, 255);
  TVolumeLabelLine result;
  if (!fields.empty()) result.Label = fields[0];
  if (fields.size() > 1) result.FileName = fields[1];
  // Only a line with more than the two names carries the flags.
  if (fields.size() > 2) {
    int32_t value = 0;
    result.HasFlags = true;
    result.IsEject = TryParseInteger(fields[2], value) && value != 0;
    result.IsGetOff = fields.size() > 3 && TryParseInteger(fields[3], value) && value != 0;
  }
  return result;
}

std::string FormatVolumeLabelLine(const TVolumeLabelLine& line) {
  // Four fields are always written, so a line read without flags gains "0" flags once it is
  // formatted again.
  return line.Label + "\t" + line.FileName + "\t" + (line.IsEject ? "1" : "0") + "\t" +
         (line.IsGetOff ? "1" : "0");
}

std::string JoinCheckMessages(const std::vector<TEnvironCheckFailure>& failures) {
  std::string text;
  for (const TEnvironCheckFailure& failure : failures) {
    // CR LF goes only between messages, and an empty list gives an empty text.
    if (!text.empty()) text += "\r\n";
    text += failure.Message;
  }
  return text;
}

// Only spaces are trimmed, and only one leading '+' is dropped. Example: " +12 " gives 12, while
// "12a", "" and numbers outside int32 fail. On failure Value keeps its old content.
bool TryParseInteger(std::string_view text, int32_t& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  int32_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

void TEnvironSetModel::Load(const TEnvironData& environ, TDateTime now) {
  TEnvironSetValues& v = Values;
  // Resets every field first, so nothing from an earlier Load is left behind.
  v = TEnvironSetValues();
  for (const TBoolField& field : kBoolFields) v.*field.Value = environ.*field.Setting;
  v.IntervalText = std::to_string(environ.AutoBackupInterval);
  v.BackupTime = environ.AutoBackupTime;
  v.VolumeLabelList = environ.VolumeLabelList;
  v.LogFileName = environ.LogFileName;
  v.LogHistoryTimesText = std::to_string(environ.LogHistoryTimes);
  v.SoundFileName = environ.SoundFileName;
  v.FileHistoryMenuNumberText = std::to_string(environ.FileHistoryMenuNumber);
  v.BackupListFontName = environ.BackupListViewFontName;
  v.BackupListFontSizeText = std::to_string(environ.BackupListViewFontSize);
  v.FileTreeFontName = environ.FileTreeViewFontName;
  v.FileTreeFontSizeText = std::to_string(environ.FileTreeViewFontSize);
  // Runs last because TimeTextFor reads the BackupTime set above.
  SelectItem(IntervalItemOfKind(environ.AutoBackupType), now);
}

std::string TEnvironSetModel::TimeTextFor(int item, TDateTime now) const {
  // Items without a date show only the time of day of BackupTime.
  if (!kIntervalItems[item].IsDateShown) return FormatDateTime("hh:nn", Values.BackupTime);
  TDateTime time = Values.BackupTime;
  // The whole part of a TDateTime is the date. Example: a BackupTime of 0.5 (12:00) with now at
  // 45000.3 gives 45000.5, today at noon.
  if (time == 0) {
    time = now;
  } else if (std::floor(time) == 0) {
    // A time of day from a daily schedule: the single run is offered for today.
    time += std::floor(now);
  }
  return FormatDateTime("yyyy/mm/dd hh:nn", time);
}

void TEnvironSetModel::SelectItem(int item, TDateTime now) {
  // An out-of-range item changes neither the item nor the text.
  if (!IsValidItem(item)) return;
  Values.IntervalItem = item;
  Values.TimeText = TimeTextFor(item, now);
}

void TEnvironSetModel::LeaveTimeEdit(const std::string& text) {
  // The text is kept as typed even when it does not parse, and BackupTime then keeps its previous
  // value.
  Values.TimeText = text;
  TDateTime parsed = 0;
  if (TryStrToDateTime(text, parsed)) Values.BackupTime = parsed;
}

TEnvironSetEnabling TEnvironSetModel::Enabling() const {
  const TEnvironSetValues& v = Values;
  // The table lookup falls back to the daily item for an invalid index, but IntervalLabel below
  // compares the raw index.
  const TIntervalItem& item = kIntervalItems[IsValidItem(v.IntervalItem) ? v.IntervalItem : 2];
  TEnvironSetEnabling e;
  e.IntervalRadio = v.IsAutoBackup;
  // The single run is the only item that shows a date, and it has no interval to edit.
  e.IntervalEdit = v.IsAutoBackup && !item.IsDateShown;
  e.TimeEdit = v.IsAutoBackup && item.IsTimeUsed;
  e.IntervalLabel = v.IntervalItem == kMonthItem ? kDayLabel : kIntervalLabel;
  e.IntervalUnit = item.Unit;
  e.LogControls = v.IsLogWrite;
  e.BlinkCheck = v.IsTaskBarIcon;
  e.SoundControls = v.IsNotification;
  // With device watching off, every watch control keeps its default false.
  if (v.IsWatchDeviceConnect) {
    e.WatchSilent = true;
    // A silent backup shows no preview, so the preview switch is usable only when silent is off.
    e.WatchPreview = !v.IsSilentWatchDeviceBackup;
    e.WatchVolumeLabelCheck = true;
    e.WatchVolumeLabelButton = v.IsVolumeLabelWatchDeviceBackup;
    // With labels, each label's own line decides eject and safe removal.
    e.WatchEject = !v.IsVolumeLabelWatchDeviceBackup;
    e.WatchGetOff = !v.IsVolumeLabelWatchDeviceBackup;
  }
  return e;
}

std::vector<TEnvironCheckFailure> TEnvironSetModel::Check(TDateTime now) const {
  const TEnvironSetValues& v = Values;
  std::vector<TEnvironCheckFailure> failures;
  const auto fail = [&](const char* control, std::string message) {
    failures.push_back({control, std::move(message)});
  };

  // The time is checked only for items that use it: daily, monthly and single run.
  if (v.IsAutoBackup && IsValidItem(v.IntervalItem) && kIntervalItems[v.IntervalItem].IsTimeUsed) {
    TDateTime time = 0;
    const bool isTime = TryStrToDateTime(v.TimeText, time);
    // A single run must still lie ahead; the other kinds need a time that reads at all.
    if (!isTime || (v.IntervalItem == kOnceItem && time <= now)) {
      fail("BackupTimeEdit", "自動バックアップの時刻が正しくありません");
    }
  }
  // The interval is checked even with automatic backup off: it is stored either way.
  int32_t interval = 0;
  if (!TryParseInteger(v.IntervalText, interval)) {
    fail("BackupIntervalEdit", NotAnInteger(v.IntervalText));
  } else if (interval <= 0) {
    fail("BackupIntervalEdit", "自動バックアップの「間隔」には0は設定できません");
  } else if (v.IsAutoBackup && v.IntervalItem == kMonthItem && interval > kLastMonthDay) {
    fail("BackupIntervalEdit", "自動バックアップの「日」には29～31は設定できません");
  }

  if (v.IsLogWrite) {
    if (v.LogFileName.empty()) fail("LogFileNameEdit", "ログファイル名を入力してください");
    if (HasLineControl(v.LogFileName)) fail("LogFileNameEdit", "ログファイル名が正しくありません");
    int32_t times = 0;
    if (!TryParseInteger(v.LogHistoryTimesText, times)) {
      fail("LogHistoryTimesEdit", "ログ記録回数が正しくありません");
    } else if (times < 0) {
      fail("LogHistoryTimesEdit", "ログ記録回数は0以上の数を入力してください");
    }
  }

  // The sound file name is checked even with notification off, since Store writes it either way.
  if (HasLineControl(v.SoundFileName)) fail("SoundFileNameEdit", "WAVファイル名が正しくありません");

  int32_t history = 0;
  // The history count must lie in 0 to 100, both ends included.
  if (!TryParseInteger(v.FileHistoryMenuNumberText, history)) {
    fail("FileHitoryMenuNumEdit", "履歴数が正しくありません");
  } else if (history < 0 || history > kMaxFileHistory) {
    fail("FileHitoryMenuNumEdit", "履歴数は0～100の範囲で入力してください");
  }

  // Font sizes need only parse; no range is checked.
  int32_t size = 0;
  if (!TryParseInteger(v.BackupListFontSizeText, size)) {
    fail("BackupListFontSizeCombo", "バックアップリストフォントのサイズが正しくありません");
  }
  if (!TryParseInteger(v.FileTreeFontSizeText, size)) {
    fail("FileTreeViewFontSizeCombo", "バックアップ結果・プレビューフォントのサイズが正しくありません");
  }
  return failures;
}

void TEnvironSetModel::Store(TEnvironData& environ) const {
  const TEnvironSetValues& v = Values;
  // Every switch is stored regardless of the state of the others.
  for (const TBoolField& field : kBoolFields) environ.*field.Setting = v.*field.Value;
  // A schedule or a log switched off keeps what it had, ready for the day it is back on.
  if (v.IsAutoBackup) {
    environ.AutoBackupType = KindOfIntervalItem(v.IntervalItem);
    // An interval text that does not parse leaves the stored interval unchanged.
    TryParseInteger(v.IntervalText, environ.AutoBackupInterval);
    TDateTime time = v.BackupTime;
    // A time text that reads overrides BackupTime; otherwise the last time that parsed is stored.
    TryStrToDateTime(v.TimeText, time);
    environ.AutoBackupTime = time;
  }
  if (v.IsLogWrite) {
    environ.LogFileName = v.LogFileName;
    TryParseInteger(v.LogHistoryTimesText, environ.LogHistoryTimes);
  }
  // Stored whether or not the other tabs are enabled.
  TryParseInteger(v.FileHistoryMenuNumberText, environ.FileHistoryMenuNumber);
  environ.SoundFileName = v.SoundFileName;
  environ.BackupListViewFontName = v.BackupListFontName;
  StoreFontSize(v.BackupListFontSizeText, environ.BackupListViewFontSize);
  environ.FileTreeViewFontName = v.FileTreeFontName;
  StoreFontSize(v.FileTreeFontSizeText, environ.FileTreeViewFontSize);
  // The list is stored as a whole, one line per label as FormatVolumeLabelLine writes it.
  environ.VolumeLabelList = v.VolumeLabelList;
}

// Sizes become text because the combos and checks work on what the user types.
TOtherFontValues LoadOtherFonts(const TEnvironData& environ) {
  return {environ.OpenFileSelectViewFontName, std::to_string(environ.OpenFileSelectViewFontSize),
          environ.BackupInfoPanelViewFontName,
          std::to_string(environ.BackupInfoPanelViewFontSize)};
}

// Both sizes are checked, and every failure is listed, as in Check.
std::vector<TEnvironCheckFailure> CheckOtherFonts(const TOtherFontValues& values) {
  std::vector<TEnvironCheckFailure> failures;
  int32_t size = 0;
  if (!TryParseInteger(values.OpenFileSelectFontSizeText, size)) {
    failures.push_back({"OpenFileSelectViewFontSizeCombo",
                        "ファイル選択リストフォントのサイズが正しくありません"});
  }
  if (!TryParseInteger(values.BackupInfoFontSizeText, size)) {
    failures.push_back(
        {"BackupInfoSizeCombo", "バックアップ設定内容リストフォントのサイズが正しくありません"});
  }
  return failures;
}

void StoreOtherFonts(const TOtherFontValues& values, TEnvironData& environ) {
  environ.OpenFileSelectViewFontName = values.OpenFileSelectFontName;
  // The same rule as above: a size that does not parse keeps the stored value.
  StoreFontSize(values.OpenFileSelectFontSizeText, environ.OpenFileSelectViewFontSize);
  environ.BackupInfoPanelViewFontName = values.BackupInfoFontName;
  StoreFontSize(values.BackupInfoFontSizeText, environ.BackupInfoPanelViewFontSize);
}

}  // namespace kiv
