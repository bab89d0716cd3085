/*
 * Checks how TEnvironData reads and writes its settings as an INI file. TTestSystemInfo places the
 * program folder and the per-user folder under a temporary root. Describe flattens every setting
 * into "name=value" lines for readable comparisons, and ChangeEverything moves every setting away
 * from its defaults. The cases cover created versus read defaults, round trips, fallbacks for bad
 * values, and section order. They also check the encoding of the default file (UTF-8, or CP932
 * kept while possible), the named file (UTF-16 LE with mark), per-user storage and the exact bytes
 * of a full file.
 */
#include "settings/EnvironData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "TestSupport.h"
#include "TestSystemInfo.h"
#include "platform/KivError.h"
#include "platform/TextCodec.h"
#include "settings/IniFile.h"

namespace kiv {
namespace {

using test::ReadBytes;
using test::TTestSystemInfo;
using test::TTempDir;
using test::WriteBytes;

// Every setting as "name=value" lines, so that two objects compare with a readable diff.
std::vector<std::string> Describe(const TEnvironData& e) {
  std::vector<std::string> lines;
  auto add = [&lines](const char* name, const auto& value) {
    std::ostringstream text;
    text << name << "=" << value;
    lines.push_back(text.str());
  };
// The macro turns each field name into its label, so label and value cannot drift apart.
#define KIV_FIELD(name) add(#name, e.name)
  KIV_FIELD(IsFileCheckHighSpeedView); KIV_FIELD(IsAutoBackupView); KIV_FIELD(IsMirroringView);
  KIV_FIELD(IsBackupWindowsExitView); KIV_FIELD(IsOverrideHistoryView);
  KIV_FIELD(IsOverrideWarningView); KIV_FIELD(IsSubjectFolderListView);
  KIV_FIELD(IsArchiverBackupView); KIV_FIELD(IsLogView); KIV_FIELD(IsTaskBarIconView);
  KIV_FIELD(IsFileHistoryMenuNumberView); KIV_FIELD(IsSelectBackupView);
  KIV_FIELD(IsPriorityView); KIV_FIELD(IsSoundView); KIV_FIELD(IsCipherView);
  KIV_FIELD(IsDestFileProtectionView); KIV_FIELD(IsNetworkLoginView);
  KIV_FIELD(IsVolumeLabelCheckView); KIV_FIELD(IsWatchDeviceConnectView);
  KIV_FIELD(IsVolumeShadowCopyView); KIV_FIELD(IsMemorySavingBackupView);
  KIV_FIELD(IsAutoBackup); KIV_FIELD(AutoBackupType); KIV_FIELD(AutoBackupInterval);
  // The time is printed as text because the raw day count would be hard to read in a diff.
  add("AutoBackupTime", DateTimeToStr(e.AutoBackupTime));
  KIV_FIELD(IsLogWrite); KIV_FIELD(LogFileName); KIV_FIELD(LogHistoryTimes);
  KIV_FIELD(IsTaskBarIcon); KIV_FIELD(IsBlinkTaskBarIconErrorFile);
  KIV_FIELD(FileHistoryMenuNumber); KIV_FIELD(IsIdlePriority); KIV_FIELD(IsNotification);
  KIV_FIELD(SoundFileName);
  KIV_FIELD(BackupListViewFontName); KIV_FIELD(BackupListViewFontSize);
  KIV_FIELD(FileTreeViewFontName); KIV_FIELD(FileTreeViewFontSize);
  KIV_FIELD(OpenFileSelectViewFontName); KIV_FIELD(OpenFileSelectViewFontSize);
  KIV_FIELD(BackupInfoPanelViewFontName); KIV_FIELD(BackupInfoPanelViewFontSize);
  KIV_FIELD(IsSelectFontFileListWindow);
  KIV_FIELD(IsWatchDeviceConnect); KIV_FIELD(IsPreviewWatchDeviceBackup);
  KIV_FIELD(IsSilentWatchDeviceBackup); KIV_FIELD(IsVolumeLabelWatchDeviceBackup);
  KIV_FIELD(IsDeviceEject); KIV_FIELD(IsDeviceGetOff);
#undef KIV_FIELD
  // The size is listed on its own line, so an empty label still shows up in the comparison.
  add("VolumeLabelList.size", e.VolumeLabelList.size());
  for (const std::string& label : e.VolumeLabelList) {
    add("VolumeLabel", label);
  }
  return lines;
}

// Every setting changed away from both its created and its read default.
void ChangeEverything(TEnvironData& e) {
  // Every flag is flipped, so it differs from whichever default applies.
  for (bool* flag :
       {&e.IsFileCheckHighSpeedView, &e.IsAutoBackupView, &e.IsMirroringView,
        &e.IsBackupWindowsExitView, &e.IsOverrideHistoryView, &e.IsOverrideWarningView,
        &e.IsSubjectFolderListView, &e.IsArchiverBackupView, &e.IsLogView, &e.IsTaskBarIconView,
        &e.IsFileHistoryMenuNumberView, &e.IsSelectBackupView, &e.IsPriorityView,
        &e.IsSoundView, &e.IsCipherView, &e.IsDestFileProtectionView, &e.IsNetworkLoginView,
        &e.IsVolumeLabelCheckView, &e.IsWatchDeviceConnectView, &e.IsVolumeShadowCopyView,
        &e.IsMemorySavingBackupView, &e.IsAutoBackup, &e.IsLogWrite, &e.IsTaskBarIcon,
        &e.IsBlinkTaskBarIconErrorFile, &e.IsIdlePriority, &e.IsNotification,
        &e.IsSelectFontFileListWindow, &e.IsWatchDeviceConnect, &e.IsPreviewWatchDeviceBackup,
        &e.IsSilentWatchDeviceBackup, &e.IsVolumeLabelWatchDeviceBackup, &e.IsDeviceEject,
        &e.IsDeviceGetOff}) {
    *flag = !*flag;
  }
  e.AutoBackupType = abMonth;
  // A negative interval checks that the sign survives the write and the read.
  e.AutoBackupInterval = -3;
  e.AutoBackupTime = EncodeDateTime(2024, 5, 6, 7, 8, 9);
  e.LogFileName = "<ENV_HOME>/ログ.txt";
  e.LogHistoryTimes = 25;
  e.FileHistoryMenuNumber = 4;
  e.SoundFileName = "/usr/share/sounds/終了.wav";
  e.BackupListViewFontName = "IPAゴシック";
  e.BackupListViewFontSize = 11;
  e.FileTreeViewFontName = "Noto Sans";
  e.FileTreeViewFontSize = 12;
  e.OpenFileSelectViewFontName = "DejaVu Sans";
  e.OpenFileSelectViewFontSize = 13;
  e.BackupInfoPanelViewFontName = "Sans";
  e.BackupInfoPanelViewFontSize = 14;
  // The empty middle label checks that an empty value keeps its place in the list.
  e.VolumeLabelList = {"USB_A", "", "バックアップ"};
}

class EnvironDataTest : public ::testing::Test {
 protected:
  // Temp is declared before Info, so it exists when Info is built from it. The program folder is
  // created because the default file is written there.
  EnvironDataTest() : Info(Temp) { std::filesystem::create_directories(Temp / "program"); }

  std::string DefaultFile() const { return Temp / "program/KivBackup.env"; }

  TTempDir Temp;
  TTestSystemInfo Info;
};

TEST_F(EnvironDataTest, CreatedDefaultsDifferFromReadDefaults) {
  TEnvironData created(Info);
  EXPECT_FALSE(created.IsRegistry);  // no registry on Linux
  EXPECT_FALSE(created.IsAppDataFolder);
  EXPECT_TRUE(created.FileName.empty());
  EXPECT_TRUE(created.IsMemorySavingBackupView);
  EXPECT_FALSE(created.IsCipherView);
  EXPECT_EQ(created.AutoBackupType, abDay);
  EXPECT_EQ(created.AutoBackupInterval, 1);
  EXPECT_EQ(created.AutoBackupTime, 0);
  EXPECT_EQ(created.LogFileName, "<WIN_マイドキュメント>/Log.txt");
  EXPECT_EQ(created.LogHistoryTimes, 10);
  EXPECT_TRUE(created.IsBlinkTaskBarIconErrorFile);
  EXPECT_EQ(created.FileHistoryMenuNumber, 0);
  EXPECT_EQ(created.BackupListViewFontName, "");
  EXPECT_EQ(created.BackupInfoPanelViewFontSize, 0);
  EXPECT_TRUE(created.VolumeLabelList.empty());

  // Reading a fresh installation (no file) gives the read defaults.
  TEnvironData read(Info);
  // Reading must replace this stale list; the expected object's list is empty.
  read.VolumeLabelList = {"stale"};
  read.Read();
  // Reading with no file present must not create one.
  EXPECT_FALSE(std::filesystem::exists(DefaultFile()));
  TEnvironData expected(Info);
  expected.FileHistoryMenuNumber = 10;
  for (std::string* name : {&expected.BackupListViewFontName, &expected.FileTreeViewFontName,
                            &expected.OpenFileSelectViewFontName,
                            &expected.BackupInfoPanelViewFontName}) {
    *name = "Tahoma";
  }
  for (int32_t* size : {&expected.BackupListViewFontSize, &expected.FileTreeViewFontSize,
                        &expected.OpenFileSelectViewFontSize,
                        &expected.BackupInfoPanelViewFontSize}) {
    *size = 9;
  }
  EXPECT_EQ(Describe(read), Describe(expected));
}

// A missing log key, or a count that is no number, keeps what the caller set.
TEST_F(EnvironDataTest, MissingLogKeysKeepTheCurrentValues) {
  // FileName is missing and HistoryTimes is not a number; IsLogWrite is the only log key read.
  WriteBytes(DefaultFile(), "[Log]\r\nIsLogWrite=1\r\nHistoryTimes=many\r\n");
  TEnvironData env(Info);
  env.LogFileName = "/var/log/kiv.txt";
  env.LogHistoryTimes = 33;
  env.Read();
  EXPECT_TRUE(env.IsLogWrite);
  EXPECT_EQ(env.LogFileName, "/var/log/kiv.txt");
  EXPECT_EQ(env.LogHistoryTimes, 33);
}

TEST_F(EnvironDataTest, WriteThenReadKeepsEverySetting) {
  TEnvironData written(Info);
  ChangeEverything(written);
  written.Write();

  TEnvironData read(Info);
  read.Read();
  EXPECT_EQ(Describe(read), Describe(written));
}

TEST_F(EnvironDataTest, DefaultFileIsUtf8WithSectionsInWriteOrder) {
  TEnvironData env(Info);
  env.VolumeLabelList = {"ラベル", "B"};
  env.LogFileName = "/home/josé/Łódź/Log.txt";
  env.Write();

  // Plain UTF-8, the Linux system code page: no mark, every character as it was set.
  const std::string bytes = ReadBytes(DefaultFile());
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.substr(0, 1), "[");
  EXPECT_TRUE(IsValidUtf8(bytes));
  EXPECT_NE(bytes.find("VolumeLabelList1=ラベル\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("FileName=/home/josé/Łódź/Log.txt\r\n"), std::string::npos);
  TEnvironData back(Info);
  back.Read();
  EXPECT_EQ(back.LogFileName, "/home/josé/Łódź/Log.txt");
  EXPECT_EQ(back.VolumeLabelList, env.VolumeLabelList);

  // The section order follows the order of writes. View holds 21 keys and Font holds 9: four
  // names, four sizes and WindowSelect.
  const TIniFile ini(DefaultFile());
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"View", "AutoBackup", "Log", "TaskBar",
                                                      "FileName", "Priority", "Sound", "Font",
                                                      "Device"}));
  EXPECT_EQ(ini.Keys("View").size(), 21u);
  EXPECT_EQ(ini.Keys("View").front(), "FileCheckHighSpeed");
  EXPECT_EQ(ini.Keys("View").back(), "MemorySavingBackup");
  EXPECT_EQ(ini.Keys("AutoBackup"),
            (std::vector<std::string>{"IsBackup", "BackupType", "Interval", "Time"}));
  EXPECT_EQ(ini.Keys("Font").back(), "WindowSelect");
  EXPECT_EQ(ini.Keys("Font").size(), 9u);
  EXPECT_EQ(ini.Keys("Device"),
            (std::vector<std::string>{"WatchDeviceConnect", "Preview", "Silent", "VolumeLabel",
                                      "Eject", "GetOff", "VolumeLabelNum", "VolumeLabelList1",
                                      "VolumeLabelList2"}));
  // The default abDay is written as 2; the full-file form below shows abMonth written as 4.
  // MemorySavingBackup is 1 because that view flag starts true.
  EXPECT_EQ(ini.ReadString("AutoBackup", "BackupType", ""), "2");
  EXPECT_EQ(ini.ReadString("View", "MemorySavingBackup", ""), "1");
}

TEST_F(EnvironDataTest, TimeIsWrittenInTheFixedFormWithMidnightAsTheDateAlone) {
  const struct {
    TDateTime Time;
    const char* Text;
  } cases[] = {
      {0, "1899/12/30"},
      {EncodeDateTime(1899, 12, 30, 13, 30), "1899/12/30 13:30:00"},
      {EncodeDateTime(2024, 1, 31, 23, 59, 59), "2024/01/31 23:59:59"},
      {EncodeDateTime(2024, 1, 31), "2024/01/31"},
  };
  for (const auto& c : cases) {
    TEnvironData env(Info);
    env.AutoBackupTime = c.Time;
    env.Write();
    // Midnight is written as the date alone and reads back to the same value.
    EXPECT_EQ(TIniFile(DefaultFile()).ReadString("AutoBackup", "Time", ""), c.Text);
    TEnvironData back(Info);
    back.Read();
    EXPECT_EQ(back.AutoBackupTime, c.Time) << c.Text;
  }
}

TEST_F(EnvironDataTest, UnreadableValuesFallBackWithoutError) {
  WriteBytes(DefaultFile(),
             "[AutoBackup]\r\nBackupType=9\r\nInterval=5\r\nTime=いつか\r\n"
             "[Device]\r\nVolumeLabelNum=2\r\nVolumeLabelList1=A\r\n");
  TEnvironData env(Info);
  env.AutoBackupTime = 0.5;
  ASSERT_NO_THROW(env.Read());
  // A time that cannot be parsed becomes 0 rather than keeping the caller's 0.5, unlike the log
  // keys, which keep what the caller set.
  EXPECT_EQ(env.AutoBackupTime, 0);
  EXPECT_EQ(env.AutoBackupInterval, 5);  // reading went on after the bad time
  // Type 9 is out of range and falls back to abDay.
  EXPECT_EQ(env.AutoBackupType, abDay);
  // VolumeLabelNum=2 with only one entry present yields an empty second label.
  EXPECT_EQ(env.VolumeLabelList, (std::vector<std::string>{"A", ""}));
}

TEST_F(EnvironDataTest, AppDataModeUsesThePerUserFolderAndCreatesIt) {
  TEnvironData env(Info);
  env.IsAppDataFolder = true;
  // Per-user mode stores the file under the configuration folder below the temporary root. Write
  // must create that folder and leave the default file alone.
  const std::string expected = Temp / "config/Trellmoor/KivBackup/KivBackup.env";
  EXPECT_EQ(env.StorageFileName(), expected);
  env.IsLogWrite = true;
  env.Write();
  EXPECT_TRUE(std::filesystem::exists(expected));
  EXPECT_FALSE(std::filesystem::exists(DefaultFile()));

  TEnvironData back(Info);
  back.IsAppDataFolder = true;
  back.Read();
  EXPECT_TRUE(back.IsLogWrite);
}

TEST_F(EnvironDataTest, NamedFileIsUtf16WithMarkEvenWhenItWasCp932) {
  const std::string named = Temp / "saved.env";
  // A named file in CP932 with no mark must still be read correctly.
  WriteBytes(named, Utf8ToCp932("[Log]\r\nFileName=/古い/log.txt\r\n"));
  TEnvironData env(Info);
  env.FileName = named;
  env.IsRegistry = true;  // ignored: there is no registry here
  env.Read();
  EXPECT_EQ(env.LogFileName, "/古い/log.txt");
  env.Write();

  const std::string bytes = ReadBytes(named);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  const TDecodedText decoded = DecodeText(bytes);
  // Writing updates the file that was read rather than replacing it, so its existing section stays
  // first.
  EXPECT_EQ(SplitLines(decoded.Text).front(), "[Log]");  // the existing section stays first
  EXPECT_NE(decoded.Text.find("FileName=/古い/log.txt\r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(DefaultFile()));
}

// An environment file from Windows (CP932, no mark) keeps its encoding until a setting
// needs a character CP932 lacks; then it becomes UTF-8 and keeps every setting.
TEST_F(EnvironDataTest, Cp932DefaultFileKeepsWhatTheUserSets) {
  // The half-width label is a CP932-only case that must survive the first rewrite unchanged.
  WriteBytes(DefaultFile(),
             Utf8ToCp932("[Log]\r\nFileName=/古い/log.txt\r\n[Device]\r\nVolumeLabelNum=1\r\n"
                         "VolumeLabelList1=ﾗﾍﾞﾙ\r\n"));
  TEnvironData env(Info);
  env.Read();
  EXPECT_EQ(env.LogFileName, "/古い/log.txt");
  EXPECT_EQ(env.VolumeLabelList, std::vector<std::string>{"ﾗﾍﾞﾙ"});
  env.Write();
  EXPECT_FALSE(IsValidUtf8(ReadBytes(DefaultFile())));  // still CP932

  // These Polish letters have no CP932 form, so this write must switch the file to UTF-8.
  env.LogFileName = "/home/josé/Łódź/Log.txt";
  env.Write();
  EXPECT_TRUE(IsValidUtf8(ReadBytes(DefaultFile())));
  TEnvironData back(Info);
  back.Read();
  EXPECT_EQ(Describe(back), Describe(env));
}

TEST_F(EnvironDataTest, WriteFailureReachesTheCaller) {
  // The program folder is still empty here, so remove deletes it and the write has nowhere to go.
  std::filesystem::remove(Temp / "program");
  TEnvironData env(Info);
  EXPECT_THROW(env.Write(), TSystemError);
}

// The whole environment file as this program has always written it, line by line.
const char* const kFullEnvironmentLines[] = {
    "[View]",
    "FileCheckHighSpeed=1",
    "AutoBackup=1",
    "Mirroring=1",
    "BackupWindowsExit=1",
    "OverrideHistory=1",
    "OverrideWarning=1",
    "SubjectFolderList=1",
    "ArchiverBackup=1",
    "Log=1",
    "TaskBarIcon=1",
    "FileHistoryMenuNumber=1",
    "SelectBackup=1",
    "Priority=1",
    "Sound=1",
    "Cipher=1",
    "DestFileProtect=1",
    "NetworkLogin=1",
    "VolumeLabelCheck=1",
    "WatchDeviceConnect=1",
    "VolumeShadowCopy=1",
    "MemorySavingBackup=0",
    "",
    "[AutoBackup]",
    "IsBackup=1",
    "BackupType=4",
    "Interval=-3",
    "Time=2024/05/06 07:08:09",
    "",
    "[Log]",
    "IsLogWrite=1",
    "FileName=<ENV_HOME>/ログ.txt",
    "HistoryTimes=25",
    "",
    "[TaskBar]",
    "TaskBarIcon=1",
    "TaskBarIconBlink=0",
    "",
    "[FileName]",
    "HistoryMenu=4",
    "",
    "[Priority]",
    "IsIdlePriority=1",
    "",
    "[Sound]",
    "IsSound=1",
    "FileName=/usr/share/sounds/終了.wav",
    "",
    "[Font]",
    "BackupListViewFontName=IPAゴシック",
    "BackupListViewFontSize=11",
    "FileTreeViewFontName=Noto Sans",
    "FileTreeViewFontSize=12",
    "OpenFileSelectViewFontName=DejaVu Sans",
    "OpenFileSelectViewFontSize=13",
    "BackupInfoPanelViewFontName=Sans",
    "BackupInfoPanelViewFontSize=14",
    "WindowSelect=1",
    "",
    "[Device]",
    "WatchDeviceConnect=1",
    "Preview=1",
    "Silent=1",
    "VolumeLabel=1",
    "Eject=1",
    "GetOff=1",
    "VolumeLabelNum=3",
    "VolumeLabelList1=USB_A",
    "VolumeLabelList2=",
    "VolumeLabelList3=バックアップ",
};

// Ends every line with CRLF, the last one included, as the written file does.
std::string FullEnvironmentText() {
  std::string text;
  for (const char* line : kFullEnvironmentLines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// The file format is a contract with files users already have: a full environment is
// written, read and written again, each time byte for byte the known form, in the default
// file (plain UTF-8) and in a named one (UTF-16 LE with mark).
TEST_F(EnvironDataTest, FullEnvironmentFileIsByteForByteTheKnownForm) {
  TEnvironData written(Info);
  ChangeEverything(written);
  written.Write();
  EXPECT_EQ(ReadBytes(DefaultFile()), FullEnvironmentText());

  TEnvironData read(Info);
  read.Read();
  // Removing the file makes the next write start from nothing instead of updating the file just
  // read.
  std::filesystem::remove(DefaultFile());
  read.Write();
  EXPECT_EQ(ReadBytes(DefaultFile()), FullEnvironmentText());

  read.FileName = Temp / "named.env";
  read.Write();
  // The named file holds the same text as UTF-16 LE after an FF FE mark.
  EXPECT_EQ(ReadBytes(read.FileName), "\xFF\xFE" + Utf8ToUtf16LE(FullEnvironmentText()));
  TEnvironData named(Info);
  named.FileName = read.FileName;
  named.Read();
  EXPECT_EQ(Describe(named), Describe(written));
}

}  // namespace
}  // namespace kiv
