/*
 * Tests TEnvironSetModel, the model of the settings dialog. It covers the checks Check runs
 * against a fixed now and how the automatic-backup radio items map to stored kinds. It also covers
 * the round trip through the environment file, which values Store leaves alone when their switch
 * is off, and how the time text follows the chosen item. Finally it checks control enabling and
 * the helpers for volume-label lines and other fonts. A model is filled by Load from a
 * TEnvironData and a now, edited through Values, SelectItem and LeaveTimeEdit, checked with Check
 * and written back with Store.
 */
#include "ui/model/EnvironSetModel.h"

#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"
#include "platform/TextCodec.h"

namespace kiv {
namespace {

using test::TTempDir;

// 2026/06/15 12:00, the "now" of every check.
const TDateTime kNow = EncodeDateTime(2026, 6, 15, 12, 0);
// One minute as a fraction of a day, since date-time values count in days: 1440 minutes make 1.0.
constexpr double kMinute = 1.0 / (24 * 60);

// Values that pass every check: automatic backup on, daily at 03:00, log on.
TEnvironSetModel ValidModel() {
  // Sets the fields the checks depend on; the rest keep TEnvironData's defaults, which the "valid"
  // case shows to pass.
  TEnvironData environ;
  environ.IsAutoBackup = true;
  // The date part is the base day, leaving a pure time of day of 03:00.
  environ.AutoBackupTime = EncodeDateTime(1899, 12, 30, 3, 0);
  environ.IsLogWrite = true;
  environ.FileHistoryMenuNumber = 10;
  environ.BackupListViewFontSize = 9;
  environ.FileTreeViewFontSize = 9;
  TEnvironSetModel model;
  model.Load(environ, kNow);
  return model;
}

TEST(EnvironSetModelTest, OkChecksReportEveryFailureAtOnce) {
  using TEdit = std::function<void(TEnvironSetModel&)>;
  // once(offset) selects item 4, the single run, and leaves the time edit with now plus offset
  // days, in the date-and-time form that a single run shows.
  const auto once = [](double offset) {
    return [offset](TEnvironSetModel& m) {
      m.SelectItem(4, kNow);
      m.LeaveTimeEdit(FormatDateTime("yyyy/mm/dd hh:nn", kNow + offset));
    };
  };
  // monthDay selects item 3, the day-of-month kind, and sets its day text with automatic backup
  // switched on or off.
  const auto monthDay = [](const char* day, bool isAutoBackup) {
    return [day, isAutoBackup](TEnvironSetModel& m) {
      m.Values.IsAutoBackup = isAutoBackup;
      m.SelectItem(3, kNow);
      m.Values.IntervalText = day;
    };
  };
  struct TCase {
    const char* Name;
    TEdit Edit;
    std::vector<std::string> Messages;
  };
  const std::string badTime = "自動バックアップの時刻が正しくありません";
  const std::string zero = "自動バックアップの「間隔」には0は設定できません";
  const std::string day29 = "自動バックアップの「日」には29～31は設定できません";
  // Days 29 to 31 are refused only while automatic backup is on, but an interval of 0 or less is
  // refused even when it is off. A single run must lie after now, so now itself fails. Log fields
  // are judged only while logging is on, and a log count of 0 is allowed. The history count must
  // be 0 to 100 and not empty. Several failures come back together, in the order listed.
  const TCase cases[] = {
      {.Name = "valid", .Edit = [](TEnvironSetModel&) {}, .Messages = {}},
      {.Name = "month day 28", .Edit = monthDay("28", true), .Messages = {}},
      {.Name = "month day 29", .Edit = monthDay("29", true), .Messages = {day29}},
      {.Name = "month day 29, automatic backup off", .Edit = monthDay("29", false), .Messages = {}},
      {.Name = "interval 0", .Edit = [](TEnvironSetModel& m) { m.Values.IntervalText = "0"; },
       .Messages = {zero}},
      {.Name = "interval 0, automatic backup off",
       .Edit = [](TEnvironSetModel& m) {
         m.Values.IsAutoBackup = false;
         m.Values.IntervalText = "0";
       },
       .Messages = {zero}},
      {.Name = "interval negative", .Edit = [](TEnvironSetModel& m) { m.Values.IntervalText = "-5"; },
       .Messages = {zero}},
      {.Name = "interval not a number",
       .Edit = [](TEnvironSetModel& m) { m.Values.IntervalText = "1日"; },
       .Messages = {"'1日' は有効な整数値ではありません"}},
      {.Name = "single run a minute ago", .Edit = once(-kMinute), .Messages = {badTime}},
      {.Name = "single run now", .Edit = once(0), .Messages = {badTime}},
      {.Name = "single run in a minute", .Edit = once(kMinute), .Messages = {}},
      {.Name = "single run in the past, automatic backup off",
       .Edit = [&](TEnvironSetModel& m) {
         // One day in the past, but with automatic backup off the time is not checked.
         once(-1)(m);
         m.Values.IsAutoBackup = false;
       },
       .Messages = {}},
      {.Name = "daily time that is no time",
       .Edit = [](TEnvironSetModel& m) { m.LeaveTimeEdit("  :  "); }, .Messages = {badTime}},
      {.Name = "log without file name", .Edit = [](TEnvironSetModel& m) { m.Values.LogFileName = ""; },
       .Messages = {"ログファイル名を入力してください"}},
      {.Name = "line break in the file names",
       .Edit = [](TEnvironSetModel& m) {
         // A line break in the log file name and a tab in the sound file name each make that name
         // invalid, and both are reported.
         m.Values.LogFileName = "/tmp/log.txt\n[View]";
         m.Values.SoundFileName = "/tmp/a\tb.wav";
       },
       .Messages = {"ログファイル名が正しくありません", "WAVファイル名が正しくありません"}},
      {.Name = "log count 0 means unlimited",
       .Edit = [](TEnvironSetModel& m) { m.Values.LogHistoryTimesText = "0"; }, .Messages = {}},
      {.Name = "log count negative",
       .Edit = [](TEnvironSetModel& m) { m.Values.LogHistoryTimesText = "-1"; },
       .Messages = {"ログ記録回数は0以上の数を入力してください"}},
      {.Name = "log count not a number",
       .Edit = [](TEnvironSetModel& m) { m.Values.LogHistoryTimesText = "十"; },
       .Messages = {"ログ記録回数が正しくありません"}},
      {.Name = "log off: its fields are not judged",
       .Edit = [](TEnvironSetModel& m) {
         m.Values.IsLogWrite = false;
         m.Values.LogFileName = "";
         m.Values.LogHistoryTimesText = "x";
       },
       .Messages = {}},
      {.Name = "history 100", .Edit = [](TEnvironSetModel& m) { m.Values.FileHistoryMenuNumberText = "100"; },
       .Messages = {}},
      {.Name = "history 101", .Edit = [](TEnvironSetModel& m) { m.Values.FileHistoryMenuNumberText = "101"; },
       .Messages = {"履歴数は0～100の範囲で入力してください"}},
      {.Name = "history -1", .Edit = [](TEnvironSetModel& m) { m.Values.FileHistoryMenuNumberText = "-1"; },
       .Messages = {"履歴数は0～100の範囲で入力してください"}},
      {.Name = "history empty", .Edit = [](TEnvironSetModel& m) { m.Values.FileHistoryMenuNumberText = ""; },
       .Messages = {"履歴数が正しくありません"}},
      {.Name = "font sizes",
       .Edit = [](TEnvironSetModel& m) {
         m.Values.BackupListFontSizeText = "大";
         // A font size must be a whole number, so "9.5" fails just like a non-numeric text.
         m.Values.FileTreeFontSizeText = "9.5";
       },
       .Messages = {"バックアップリストフォントのサイズが正しくありません",
                    "バックアップ結果・プレビューフォントのサイズが正しくありません"}},
      {.Name = "everything at once",
       .Edit = [&](TEnvironSetModel& m) {
         monthDay("29", true)(m);
         m.Values.LogFileName = "";
         m.Values.LogHistoryTimesText = "-2";
         m.Values.FileHistoryMenuNumberText = "101";
       },
       .Messages = {day29, "ログファイル名を入力してください",
                    "ログ記録回数は0以上の数を入力してください",
                    "履歴数は0～100の範囲で入力してください"}},
      {.Name = "single run in the past and interval 0",
       .Edit = [&](TEnvironSetModel& m) {
         once(-kMinute)(m);
         m.Values.IntervalText = "0";
       },
       .Messages = {badTime, zero}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new valid model for each case, so only that case's edit can cause a failure.
    TEnvironSetModel model = ValidModel();
    c.Edit(model);
    std::vector<std::string> messages;
    for (const TEnvironCheckFailure& failure : model.Check(kNow)) {
      // Every failure names a control for the dialog to focus.
      EXPECT_FALSE(failure.Control.empty());
      messages.push_back(failure.Message);
    }
    EXPECT_EQ(messages, c.Messages);
  }
}

// The radio items are not in the order of the stored kinds; each item must come back as
// itself after the environment went through its file.
TEST(EnvironSetModelTest, RadioItemsRoundTripThroughTheEnvironmentFile) {
  struct TCase {
    int Item;
    TAutoBackupType Kind;
    const char* StoredLine;
    const char* Interval;
    const char* Time;
  };
  // The radio order and the stored number differ for the last two: the month item stores 4 and the
  // single run stores 3, while items 0 to 2 store their own index.
  const TCase cases[] = {
      {0, abMin, "BackupType=0", "15", "03:00"},
      {1, abHour, "BackupType=1", "2", "03:00"},
      {2, abDay, "BackupType=2", "3", "04:30"},
      {3, abMonth, "BackupType=4", "28", "23:59"},
      {4, abTime, "BackupType=3", "1", "2026/07/01 08:15"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Item);
    TTempDir dir;
    TEnvironData written;
    written.FileName = dir / "KivBackup.env";
    TEnvironSetModel model;
    // Loading a fresh TEnvironData whose file name is set, so Write later goes to the temporary
    // file.
    model.Load(written, kNow);
    model.Values.IsAutoBackup = true;
    model.SelectItem(c.Item, kNow);
    model.Values.IntervalText = c.Interval;
    model.LeaveTimeEdit(c.Time);
    ASSERT_EQ(model.Check(kNow), std::vector<TEnvironCheckFailure>{});
    model.Store(written);
    written.Write();

    // The decoded file is searched for the line with its CRLF ending, so the stored number must
    // match exactly and not just as the start of a longer number.
    const std::string text = DecodeText(test::ReadBytes(written.FileName)).Text;
    EXPECT_NE(text.find(std::string(c.StoredLine) + "\r\n"), std::string::npos) << text;

    TEnvironData read;
    read.FileName = written.FileName;
    read.Read();
    EXPECT_EQ(read.AutoBackupType, c.Kind);
    // KindOfIntervalItem gives the same item-to-kind mapping without going through a file.
    EXPECT_EQ(KindOfIntervalItem(c.Item), c.Kind);
    TEnvironSetModel again;
    again.Load(read, kNow);
    EXPECT_EQ(again.Values.IntervalItem, c.Item);
    EXPECT_EQ(again.Values.IntervalText, c.Interval);
    // The time text comes back in each kind's own form: a time of day, or a full date and time for
    // the single run.
    EXPECT_EQ(again.Values.TimeText, c.Time);
  }
}

TEST(EnvironSetModelTest, EveryFieldWrittenAndReadBackEqual) {
  TTempDir dir;
  TEnvironSetModel model;
  TEnvironData written;
  written.FileName = dir / "環境.env";
  model.Load(written, kNow);
  TEnvironSetValues& v = model.Values;
  v.IsAutoBackup = true;
  model.SelectItem(3, kNow);
  v.IntervalText = "15";
  model.LeaveTimeEdit("21:45");
  v.IsWatchDeviceConnect = true;
  v.IsVolumeLabelWatchDeviceBackup = true;
  v.IsSilentWatchDeviceBackup = true;
  v.IsPreviewWatchDeviceBackup = true;
  v.IsDeviceEject = true;
  v.IsDeviceGetOff = true;
  // Each volume-label line holds a label, a file name and two flags, separated by tabs.
  v.VolumeLabelList = {"USB\t/home/u/usb.lbk\t1\t0", "写真\t/home/u/写真.lbk\t0\t1"};
  v.IsLogWrite = true;
  v.LogFileName = "/var/tmp/ログ.txt";
  v.LogHistoryTimesText = "0";
  v.IsTaskBarIcon = true;
  v.IsBlinkTaskBarIconErrorFile = false;
  v.IsIdlePriority = true;
  v.IsNotification = true;
  v.SoundFileName = "/usr/share/sounds/終了.wav";
  v.FileHistoryMenuNumberText = "100";
  v.BackupListFontName = "Noto Sans CJK JP";
  v.BackupListFontSizeText = "12";
  v.FileTreeFontName = "DejaVu Sans Mono";
  v.FileTreeFontSizeText = "8";
  v.IsSelectFontFileListWindow = true;
  ASSERT_EQ(model.Check(kNow), std::vector<TEnvironCheckFailure>{});
  model.Store(written);
  written.Write();

  TEnvironData read;
  read.FileName = written.FileName;
  read.Read();
  TEnvironSetModel again;
  again.Load(read, kNow);
  // Values is compared as a whole, so every field must survive Store, Write, Read and Load.
  EXPECT_EQ(again.Values, model.Values);
  // For the month kind the stored time keeps only the time of day, 21:45, on the base day.
  EXPECT_EQ(read.AutoBackupTime, EncodeDateTime(1899, 12, 30, 21, 45));
}

TEST(EnvironSetModelTest, SwitchedOffPartsKeepTheirStoredValues) {
  TEnvironData environ;
  environ.AutoBackupType = abHour;
  environ.AutoBackupInterval = 7;
  environ.AutoBackupTime = EncodeDateTime(1899, 12, 30, 5, 0);
  environ.LogFileName = "/old/log.txt";
  environ.LogHistoryTimes = 3;
  TEnvironSetModel model;
  // IsAutoBackup and IsLogWrite are never set, so automatic backup and logging stay off throughout
  // this test.
  model.Load(environ, kNow);
  model.SelectItem(4, kNow);
  model.Values.IntervalText = "9";
  model.LeaveTimeEdit("2030/01/01 00:00");
  model.Values.LogFileName = "/new/log.txt";
  model.Values.LogHistoryTimesText = "8";
  model.Values.FileHistoryMenuNumberText = "4";
  // With their switches off, Store leaves the backup kind, interval and time and the log fields as
  // they were loaded, but the history count, which no switch guards, takes the new text.
  model.Store(environ);
  EXPECT_EQ(environ.AutoBackupType, abHour);
  EXPECT_EQ(environ.AutoBackupInterval, 7);
  EXPECT_EQ(environ.AutoBackupTime, EncodeDateTime(1899, 12, 30, 5, 0));
  EXPECT_EQ(environ.LogFileName, "/old/log.txt");
  EXPECT_EQ(environ.LogHistoryTimes, 3);
  EXPECT_EQ(environ.FileHistoryMenuNumber, 4);  // not switched by anything
}

TEST(EnvironSetModelTest, TimeTextFollowsTheChosenItem) {
  TEnvironSetModel model = ValidModel();  // daily at 03:00
  EXPECT_EQ(model.Values.TimeText, "03:00");
  // A single run is offered today at the daily time, never on 1899/12/30.
  model.SelectItem(4, kNow);
  // Choosing the single run keeps the daily 03:00 and puts it on the day of now.
  EXPECT_EQ(model.Values.TimeText, "2026/06/15 03:00");
  model.LeaveTimeEdit("2026/08/01 07:30");
  model.SelectItem(2, kNow);
  // Back on the daily item, only the time of day of the edited single run, 07:30, is shown.
  EXPECT_EQ(model.Values.TimeText, "07:30");
  // The daily kind stores the time text as a date-time: a time of day.
  TEnvironData environ;
  model.Store(environ);
  EXPECT_EQ(environ.AutoBackupTime, EncodeDateTime(1899, 12, 30, 7, 30));
  // Text that is no time leaves the edited time alone.
  model.LeaveTimeEdit("99:99");
  // BackupTime still holds the last valid edit, including its date.
  EXPECT_EQ(model.Values.BackupTime, EncodeDateTime(2026, 8, 1, 7, 30));

  TEnvironData fresh;  // no time set: the single run starts from now
  fresh.AutoBackupType = abTime;
  model.Load(fresh, kNow);
  // A stored single-run kind loads as item 4, matching the file mapping tested above.
  EXPECT_EQ(model.Values.IntervalItem, 4);
  // With no time stored, the single run shows now's date and time, 12:00.
  EXPECT_EQ(model.Values.TimeText, "2026/06/15 12:00");
}

TEST(EnvironSetModelTest, EnablingFollowsTheControls) {
  using TEdit = std::function<void(TEnvironSetValues&)>;
  struct TCase {
    const char* Name;
    TEdit Edit;
    TEnvironSetEnabling Expected;
  };
  // With automatic backup off no schedule control is enabled, yet the label and unit match the
  // days case. The interval edit is enabled for every kind except the single run, and the time
  // edit for days, month and single run. The month kind changes the interval label, and the single
  // run has no unit. Watching enables its options, silent watching removes the preview option, and
  // watching by label replaces eject and removal with the label button. The watch sub-switches do
  // nothing while watching is off.
  const TCase cases[] = {
      {"everything off", [](TEnvironSetValues&) {},
       {.IntervalLabel = "間隔(&I)", .IntervalUnit = "日"}},
      {"minutes", [](TEnvironSetValues& v) { v.IsAutoBackup = true; v.IntervalItem = 0; },
       {.IntervalRadio = true, .IntervalEdit = true, .IntervalLabel = "間隔(&I)", .IntervalUnit = "分"}},
      {"hours", [](TEnvironSetValues& v) { v.IsAutoBackup = true; v.IntervalItem = 1; },
       {.IntervalRadio = true, .IntervalEdit = true, .IntervalLabel = "間隔(&I)",
        .IntervalUnit = "時間"}},
      {"days", [](TEnvironSetValues& v) { v.IsAutoBackup = true; v.IntervalItem = 2; },
       {.IntervalRadio = true, .IntervalEdit = true, .TimeEdit = true, .IntervalLabel = "間隔(&I)",
        .IntervalUnit = "日"}},
      {"month", [](TEnvironSetValues& v) { v.IsAutoBackup = true; v.IntervalItem = 3; },
       {.IntervalRadio = true, .IntervalEdit = true, .TimeEdit = true,
        .IntervalLabel = "実行日(&I)", .IntervalUnit = "日"}},
      {"once", [](TEnvironSetValues& v) { v.IsAutoBackup = true; v.IntervalItem = 4; },
       {.IntervalRadio = true, .TimeEdit = true, .IntervalLabel = "間隔(&I)", .IntervalUnit = ""}},
      {"log, tray, notice",
       [](TEnvironSetValues& v) { v.IsLogWrite = v.IsTaskBarIcon = v.IsNotification = true; },
       {.IntervalLabel = "間隔(&I)", .IntervalUnit = "日", .LogControls = true,
        .BlinkCheck = true, .SoundControls = true}},
      {"watch", [](TEnvironSetValues& v) { v.IsWatchDeviceConnect = true; },
       {.IntervalLabel = "間隔(&I)", .IntervalUnit = "日", .WatchSilent = true,
        .WatchPreview = true, .WatchVolumeLabelCheck = true, .WatchEject = true,
        .WatchGetOff = true}},
      {"watch silently: no preview",
       [](TEnvironSetValues& v) { v.IsWatchDeviceConnect = v.IsSilentWatchDeviceBackup = true; },
       {.IntervalLabel = "間隔(&I)", .IntervalUnit = "日", .WatchSilent = true,
        .WatchVolumeLabelCheck = true, .WatchEject = true, .WatchGetOff = true}},
      {"watch by label: each label decides eject and removal",
       [](TEnvironSetValues& v) { v.IsWatchDeviceConnect = v.IsVolumeLabelWatchDeviceBackup = true; },
       {.IntervalLabel = "間隔(&I)", .IntervalUnit = "日", .WatchSilent = true,
        .WatchPreview = true, .WatchVolumeLabelCheck = true, .WatchVolumeLabelButton = true}},
      {"label switch without watch",
       [](TEnvironSetValues& v) { v.IsVolumeLabelWatchDeviceBackup = v.IsSilentWatchDeviceBackup = true; },
       {.IntervalLabel = "間隔(&I)", .IntervalUnit = "日"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TEnvironSetModel model;
    // Enabling is judged from Values alone, without calling Load.
    c.Edit(model.Values);
    EXPECT_EQ(model.Enabling(), c.Expected);
  }
}

TEST(EnvironSetModelTest, VolumeLabelLinesAndOtherFonts) {
  const TVolumeLabelLine full = ParseVolumeLabelLine("USB\t/home/u/a.lbk\t1\t0");
  EXPECT_EQ(full.Label, "USB");
  EXPECT_EQ(full.FileName, "/home/u/a.lbk");
  // Flags are written as 1 or 0, and HasFlags tells a four-field line from a two-field one.
  EXPECT_TRUE(full.HasFlags && full.IsEject && !full.IsGetOff);
  EXPECT_EQ(FormatVolumeLabelLine(full), "USB\t/home/u/a.lbk\t1\t0");
  // A two-field line without flags parses with every flag false.
  const TVolumeLabelLine old = ParseVolumeLabelLine("USB\t/home/u/a.lbk");
  EXPECT_FALSE(old.HasFlags || old.IsEject || old.IsGetOff);
  // A flag text of 2 also counts as set.
  EXPECT_EQ(ParseVolumeLabelLine("X\tf\t0\t2").IsGetOff, true);

  TEnvironData environ;
  // Copies the other fonts out of the environment into editable texts.
  TOtherFontValues fonts = LoadOtherFonts(environ);
  fonts.OpenFileSelectFontName = "Noto Sans CJK JP";
  fonts.OpenFileSelectFontSizeText = "x";
  fonts.BackupInfoFontSizeText = "";
  // An unparsable size and an empty size each fail, in field order.
  const auto failures = CheckOtherFonts(fonts);
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].Message, "ファイル選択リストフォントのサイズが正しくありません");
  EXPECT_EQ(failures[1].Message, "バックアップ設定内容リストフォントのサイズが正しくありません");
  fonts.OpenFileSelectFontSizeText = "14";
  // Spaces around a size text are accepted.
  fonts.BackupInfoFontSizeText = " 11 ";
  EXPECT_TRUE(CheckOtherFonts(fonts).empty());
  // Store parses the size texts back into numbers in the environment.
  StoreOtherFonts(fonts, environ);
  EXPECT_EQ(environ.OpenFileSelectViewFontName, "Noto Sans CJK JP");
  EXPECT_EQ(environ.OpenFileSelectViewFontSize, 14);
  EXPECT_EQ(environ.BackupInfoPanelViewFontSize, 11);
}

}  // namespace
}  // namespace kiv
