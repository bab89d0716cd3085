/*
 * Tests TAppData, the program's window and menu state kept in an ini file. The cases cover reading
 * defaults and malformed values, writing and reading every kind of value back, keeping keys that
 * other writers put on disk, the per-user config folder mode, leaving the old file intact when a
 * write fails, and a byte-exact known file. Files are prepared by WriteIni in UTF-16 LE with a
 * byte-order mark and CR LF line ends. TTestSystemInfo is rooted in the temp folder and supplies
 * both the program folder and the config folder. One test passes a wrapped file system so that
 * writes fail.
 */
#include "settings/AppData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "TestSupport.h"
#include "TestSystemInfo.h"
#include "platform/KivError.h"
#include "platform/TextCodec.h"
#include "settings/HistoryMenu.h"
#include "settings/IniFile.h"

namespace kiv {
namespace {

using test::ReadBytes;
using test::TTempDir;
using test::TTestSystemInfo;
using test::WriteBytes;

// An ini file in the suite's own form: UTF-16 LE with a mark, CR LF.
void WriteIni(const std::string& path, const std::string& text) {
  // Each LF gets a CR before it, so "a\nb" becomes "a\r\nb". The text is then encoded after the FF
  // FE mark.
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  WriteBytes(path, "\xFF\xFE" + Utf8ToUtf16LE(crlf));
}

class AppDataTest : public ::testing::Test {
 protected:
  // Write needs the program folder to exist, so the fixture creates it;
  // AFailedWriteLeavesTheFileAsItWas shows a write throwing without it.
  AppDataTest() { std::filesystem::create_directories(Temp.Path() / "program"); }
  std::string ProgramIni() const { return Temp / "program/KivBackup.ini"; }
  // This is the path used when IsAppDataFolder is set, nested inside the config folder that the
  // test system info reports.
  std::string AppDataIni() const { return Temp / "config/Trellmoor/KivBackup/KivBackup.ini"; }

  TTempDir Temp;
  // Declared after Temp so that it is built from a folder that already exists.
  TTestSystemInfo Info{Temp};
};

TEST_F(AppDataTest, ReadTable) {
  struct TCase {
    const char* Name;
    // A null File removes the ini, so Read runs with no file at all.
    const char* File;  // null: no file at all
    std::function<void(const TAppData&)> Check;
  };
  const TCase cases[] = {
      {.Name = "a fresh start gives the defaults",
       .File = nullptr,
       .Check =
           [&](const TAppData& a) {
             EXPECT_TRUE(a.IsMenuViewToolBar);
             EXPECT_TRUE(a.IsMenuViewStatusBar);
             EXPECT_FALSE(a.IsMenuViewCheckBox);
             EXPECT_FALSE(a.IsMenuViewFileSelect);
             EXPECT_FALSE(a.IsMenuViewBackupInfoPanel);
             EXPECT_EQ(a.ViewFileSelectWidth, 160);
             EXPECT_EQ(a.ViewBackupInfoPanelWidth, 160);
             EXPECT_EQ(a.ToolBarImageSize, 16);
             EXPECT_EQ(a.ReplaceType, 1);
             // The data folder defaults to the program folder, with a trailing slash.
             EXPECT_EQ(a.DataFilePath, Temp / "program/");
             EXPECT_TRUE(a.IsFirstLaunchKivBackup);
             EXPECT_TRUE(a.IsFunctionSelectDialogView);
             EXPECT_EQ(a.WindowState, wsNormal);
             EXPECT_EQ(a.MainWindow.Width, 0);
             EXPECT_TRUE(a.FileSelectViewList.empty());
           }},
      {.Name = "a maximised window keeps its normal geometry",
       .File = "[Program]\nLeft=10\nTop=20\nWidth=640\nHeight=480\nWindowState=2\n",
       .Check =
           [](const TAppData& a) {
             EXPECT_EQ(a.WindowState, wsMaximized);
             EXPECT_EQ(a.MainWindow.Left, 10);
             EXPECT_EQ(a.MainWindow.Top, 20);
             EXPECT_EQ(a.MainWindow.Width, 640);
             EXPECT_EQ(a.MainWindow.Height, 480);
           }},
      {.Name = "garbage counts and states read as nothing",
       .File = "[Program]\nWindowState=7\n[FileSelectView]\nFileNum=abc\nFile0=a\t/x.lbk\n"
               "[SelectFontList]\nNumber=-3\nList0=Mono\n[Window]\nPreviewWindowDocking=ZZ1\n",
       .Check =
           [](const TAppData& a) {
             EXPECT_EQ(a.WindowState, wsNormal);
             EXPECT_TRUE(a.FileSelectViewList.empty());
             EXPECT_TRUE(a.SelectFileTreeViewFontList.empty());
             EXPECT_TRUE(a.PreviewDockingWindowInfo.empty());
           }},
      {.Name = "a count above the lines present reads the lines present",
       .File = "[FileSelectView]\nFileNum=2000000000\nFile0=仕事\\#t\\/a.lbk\nFile1=\\#t\\/b.lbk\n",
       .Check =
           [](const TAppData& a) {
             EXPECT_EQ(a.FileSelectViewList,
                       (std::vector<std::string>{"仕事\t/a.lbk", "\t/b.lbk"}));
           }},
      {.Name = "byte streams are hexadecimal",
       .File = "[Window]\nBackupResultDockingWindowInfo=00FF7a\n",
       .Check =
           [](const TAppData& a) {
             EXPECT_EQ(a.BackupResultDockingWindowInfo, std::string("\x00\xFF\x7A", 3));
           }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from no file, so a previous case's file cannot leak into the next.
    std::filesystem::remove(ProgramIni());
    if (c.File) WriteIni(ProgramIni(), c.File);
    TAppData appData(Info);
    appData.Read();
    c.Check(appData);
  }
}

TEST_F(AppDataTest, WriteAndReadBackEveryKindOfValue) {
  TAppData appData(Info);
  appData.Read();
  // A negative coordinate has to survive the round trip.
  appData.MainWindow.Left = -5;
  appData.MainWindow.Width = 800;
  appData.WindowState = wsMaximized;
  appData.IsFirstLaunchKivBackup = false;
  appData.FileName = "/home/u/仕事.lbk";
  appData.DataFilePath = "/home/u/";
  appData.AnalysisWindow.Height = 33;
  appData.PreviewMirroringWindowFloating = true;
  appData.BackupResultDockingWindowInfo = std::string("\x01\x00\xAB", 3);
  // The tabs in these entries are escaped on disk, as the raw-byte check below expects.
  appData.FileSelectViewList = {"仕事\t/a/仕事.lbk", "未分類\t/b.lbk"};
  appData.FileSelectCategory = "仕事";
  appData.SelectFileTreeViewFontList = {"Noto Sans CJK JP"};
  appData.ReplaceFindStr = "/mnt/old";
  appData.ToolBarImageSize = 24;
  appData.Write();

  const std::string bytes = ReadBytes(ProgramIni());
  // The file begins with the FF FE mark. The line with an escaped tab and slash is found in the
  // decoded text, ended by CR LF.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_NE(Utf16LEToUtf8(bytes.substr(2)).find("File0=仕事\\#t\\/a/仕事.lbk\r\n"),
            std::string::npos);

  TAppData back(Info);
  back.Read();
  EXPECT_EQ(back.MainWindow.Left, -5);
  EXPECT_EQ(back.MainWindow.Width, 800);
  EXPECT_EQ(back.WindowState, wsMaximized);
  EXPECT_FALSE(back.IsFirstLaunchKivBackup);
  EXPECT_EQ(back.FileName, appData.FileName);
  EXPECT_EQ(back.DataFilePath, "/home/u/");
  EXPECT_EQ(back.AnalysisWindow.Height, 33);
  EXPECT_TRUE(back.PreviewMirroringWindowFloating);
  EXPECT_EQ(back.BackupResultDockingWindowInfo, appData.BackupResultDockingWindowInfo);
  EXPECT_EQ(back.FileSelectViewList, appData.FileSelectViewList);
  EXPECT_EQ(back.FileSelectCategory, "仕事");
  EXPECT_EQ(back.SelectFileTreeViewFontList, appData.SelectFileTreeViewFontList);
  EXPECT_EQ(back.ReplaceFindStr, "/mnt/old");
  EXPECT_EQ(back.ToolBarImageSize, 24);

  // A shorter list leaves no stale numbered lines behind.
  back.FileSelectViewList = {"x\t/c.lbk"};
  // The shorter list must remove File1, not merely overwrite File0.
  back.Write();
  const TIniFile ini(ProgramIni());
  EXPECT_FALSE(ini.ValueExists("FileSelectView", "File1"));
}

TEST_F(AppDataTest, WriteKeepsTheKeysOfOtherWritersAsTheyAreOnDisk) {
  WriteIni(ProgramIni(), "[Custom]\nMine=1\n[File]\nHistoryFileNum=1\nHistoryFile0=/old.lbk\n");
  TAppData appData(Info);
  appData.Read();
  // Another program saves its recent files after this one read the state.
  THistoryMenuList history;
  history.Append("/old.lbk");
  history.Append("/new.lbk");
  history.Save(ProgramIni());

  appData.FileName = "/cur.lbk";
  // Write must keep the history keys as they are on disk, not as they were at Read, while still
  // storing its own FileName in [File].
  appData.Write();

  const TIniFile ini(ProgramIni());
  // A section TAppData does not know survives the rewrite.
  EXPECT_EQ(ini.ReadString("Custom", "Mine", ""), "1");
  EXPECT_EQ(ini.ReadString("File", "FileName", ""), "/cur.lbk");
  THistoryMenuList loaded;
  loaded.Load(ProgramIni());
  EXPECT_EQ(loaded.Items(), (std::vector<std::string>{"/new.lbk", "/old.lbk"}));
}

TEST_F(AppDataTest, AppDataModeCreatesItsFolder) {
  TAppData appData(Info);
  appData.IsAppDataFolder = true;
  EXPECT_EQ(appData.GetIniFileName(), AppDataIni());
  // A missing config folder gives defaults without an error.
  appData.Read();  // the folder is missing: defaults
  appData.MainWindow.Width = 321;
  // Write creates the nested config folders and writes there, leaving the program folder's ini
  // absent.
  appData.Write();
  ASSERT_TRUE(std::filesystem::exists(AppDataIni()));
  EXPECT_FALSE(std::filesystem::exists(ProgramIni()));
  TAppData back(Info);
  back.IsAppDataFolder = true;
  back.Read();
  EXPECT_EQ(back.MainWindow.Width, 321);
}

TEST_F(AppDataTest, AFailedWriteLeavesTheFileAsItWas) {
  // The program folder is gone: nothing to write into, and nothing is created.
  TTempDir other;
  // The other temp folder has no program subfolder, so Write throws TSystemError and does not
  // create it.
  TTestSystemInfo missing(other);
  TAppData appData(missing);
  EXPECT_THROW(appData.Write(), TSystemError);
  EXPECT_FALSE(std::filesystem::exists(other / "program"));

  // A disk that refuses the write keeps the old file whole.
  WriteIni(ProgramIni(), "[Program]\nWidth=10\n");
  const std::string before = ReadBytes(ProgramIni());
  // Every whole-file write throws. Because the state is written as one whole file, the old file
  // stays byte for byte.
  class TFullDisk : public TFileSystemWrapper {
   public:
    using TFileSystemWrapper::TFileSystemWrapper;
    void WriteWholeFile(const std::string& path, const std::string&) override {
      throw TSystemError("ディスクがいっぱいです: " + path, 112);
    }
  } fullDisk(TFileSystem::Default());
  // The second argument replaces the file system used for the file operations.
  TAppData full(Info, fullDisk);
  full.Read();
  full.MainWindow.Width = 99;
  EXPECT_THROW(full.Write(), TSystemError);
  EXPECT_EQ(ReadBytes(ProgramIni()), before);
}

// Every value of the state file set away from its default.
void SetEveryValue(TAppData& a) {
  // Integers are set to -3, 4, 11 and so on, rising by 7 in list order. Left is -3, TitleWidth 25,
  // and ToolBarImageSize, the 44th, is -3 + 43×7 = 298, matching Icon=298 in the known file.
  int32_t next = -3;
  for (int32_t* number :
       {&a.MainWindow.Left, &a.MainWindow.Top, &a.MainWindow.Width, &a.MainWindow.Height,
        &a.TitleWidth, &a.SourceWidth, &a.DestWidth,
        &a.BackupResultWindow.Left, &a.BackupResultWindow.Top, &a.BackupResultWindow.Width,
        &a.BackupResultWindow.Height, &a.BackupResultWindowErrorHeight,
        &a.BackupResultCopyWindow.Left, &a.BackupResultCopyWindow.Top,
        &a.BackupResultCopyWindow.Width, &a.BackupResultCopyWindow.Height,
        &a.BackupResultMirroringWindow.Left, &a.BackupResultMirroringWindow.Top,
        &a.BackupResultMirroringWindow.Width, &a.BackupResultMirroringWindow.Height,
        &a.BackupResultErrorWindow.Left, &a.BackupResultErrorWindow.Top,
        &a.BackupResultErrorWindow.Width, &a.BackupResultErrorWindow.Height,
        &a.AnalysisWindow.Left, &a.AnalysisWindow.Top, &a.AnalysisWindow.Width,
        &a.AnalysisWindow.Height, &a.PreviewWindow.Left, &a.PreviewWindow.Top,
        &a.PreviewWindow.Width, &a.PreviewWindow.Height, &a.PreviewCopyWindow.Left,
        &a.PreviewCopyWindow.Top, &a.PreviewCopyWindow.Width, &a.PreviewCopyWindow.Height,
        &a.PreviewMirroringWindow.Left, &a.PreviewMirroringWindow.Top,
        &a.PreviewMirroringWindow.Width, &a.PreviewMirroringWindow.Height,
        &a.ViewFileSelectWidth, &a.ViewBackupInfoPanelWidth, &a.ReplaceType,
        &a.ToolBarImageSize}) {
    *number = next;
    next += 7;
  }
  // Each flag is flipped from its default. The tool bar, default on, is written as ToolBar=0, and
  // CheckBox, default off, as CheckBox=1.
  for (bool* flag :
       {&a.IsFunctionSelectDialogView, &a.IsFirstLaunchKivBackup,
        &a.BackupResultCopyWindowFloating, &a.BackupResultMirroringWindowFloating,
        &a.BackupResultErrorWindowFloating, &a.PreviewCopyWindowFloating,
        &a.PreviewMirroringWindowFloating, &a.IsMenuViewToolBar, &a.IsMenuViewStatusBar,
        &a.IsMenuViewCheckBox, &a.IsMenuViewFileSelect, &a.IsMenuViewBackupInfoPanel}) {
    *flag = !*flag;
  }
  // wsMinimized is written as WindowState=1.
  a.WindowState = wsMinimized;
  a.DataFilePath = "/home/u/設定/";
  a.FileName = "/home/u/設定/仕事.lbk";
  // Both byte streams are written as upper-case hex: these four bytes as 007F80FF, and "dock" as
  // the hex of its four characters.
  a.BackupResultDockingWindowInfo = std::string("\x00\x7F\x80\xFF", 4);
  a.PreviewDockingWindowInfo = "dock";
  a.FileSelectViewList = {"仕事\t/a/仕事.lbk", "未分類\t/b.lbk"};
  a.FileSelectCategory = "仕事";
  a.ReplaceFindStr = "/mnt/old";
  a.ReplaceAfterStr = "/mnt/new";
  a.SelectFileTreeViewFontList = {"Noto Sans CJK JP", "DejaVu Sans"};
}

// The whole state file as this program has always written it, line by line.
const char* const kFullStateLines[] = {
    "[Program]",
    "Left=-3",
    "Top=4",
    "Width=11",
    "Height=18",
    "WindowState=1",
    "IsFunctionSelectDialogView=0",
    "IsFirstLaunchKivBackup=0",
    "",
    "[Window]",
    "TitleWidth=25",
    "SourceWidth=32",
    "DestWidth=39",
    "BackupResultWindowLeft=46",
    "BackupResultWindowTop=53",
    "BackupResultWindowWidth=60",
    "BackupResultWindowHeight=67",
    "BackupResultWindowErrorHeight=74",
    "BackupResultCopyWindowLeft=81",
    "BackupResultCopyWindowTop=88",
    "BackupResultCopyWindowWidth=95",
    "BackupResultCopyWindowHeight=102",
    "BackupResultMirroringWindowLeft=109",
    "BackupResultMirroringWindowTop=116",
    "BackupResultMirroringWindowWidth=123",
    "BackupResultMirroringWindowHeight=130",
    "BackupResultErrorWindowLeft=137",
    "BackupResultErrorWindowTop=144",
    "BackupResultErrorWindowWidth=151",
    "BackupResultErrorWindowHeight=158",
    "AnalysisLeft=165",
    "AnalysisTop=172",
    "AnalysisWidth=179",
    "AnalysisHeight=186",
    "PreviewWindowLeft=193",
    "PreviewWindowTop=200",
    "PreviewWindowWidth=207",
    "PreviewWindowHeight=214",
    "PreviewCopyWindowLeft=221",
    "PreviewCopyWindowTop=228",
    "PreviewCopyWindowWidth=235",
    "PreviewCopyWindowHeight=242",
    "PreviewMirroringWindowLeft=249",
    "PreviewMirroringWindowTop=256",
    "PreviewMirroringWindowWidth=263",
    "PreviewMirroringWindowHeight=270",
    "BackupResultCopyWindowFloating=1",
    "BackupResultMirroringWindowFloating=1",
    "BackupResultErrorWindowFloating=1",
    "PreviewCopyWindowFloating=1",
    "PreviewMirroringWindowFloating=1",
    "BackupResultDockingWindowInfo=007F80FF",
    "PreviewWindowDocking=646F636B",
    "",
    "[Menu]",
    "FileSelectWidth=277",
    "BackupInfoPanelWidth=284",
    "ToolBar=0",
    "StatusBar=0",
    "CheckBox=1",
    "FileSelect=1",
    "BackupInfoPanel=1",
    "",
    "[Replace]",
    "Type=291",
    "FindStr=/mnt/old",
    "Str=/mnt/new",
    "",
    "[ToolBar]",
    "Icon=298",
    "",
    "[File]",
    "DataFilePath=/home/u/設定/",
    "FileName=/home/u/設定/仕事.lbk",
    "",
    "[FileSelectView]",
    "Category=仕事",
    "FileNum=2",
    "File0=仕事\\#t\\/a/仕事.lbk",
    "File1=未分類\\#t\\/b.lbk",
    "",
    "[SelectFontList]",
    "Number=2",
    "List0=Noto Sans CJK JP",
    "List1=DejaVu Sans",
};

// Every line, the last included, ends in CR LF, and the text is encoded as UTF-16 LE after the FF
// FE mark, the same form WriteIni produces.
std::string FullStateBytes() {
  std::string text;
  for (const char* line : kFullStateLines) {
    text += line;
    text += "\r\n";
  }
  return "\xFF\xFE" + Utf8ToUtf16LE(text);
}

// Files users already have keep their form: a full state is written, read and written
// again, each time byte for byte the known file.
TEST_F(AppDataTest, FullStateFileIsByteForByteTheKnownForm) {
  // Section order, key order and the blank lines between sections must all match the known file
  // exactly.
  TAppData written(Info);
  SetEveryValue(written);
  written.Write();
  EXPECT_EQ(ReadBytes(ProgramIni()), FullStateBytes());

  TAppData read(Info);
  read.Read();
  // The file is removed before the second write, so the output comes from the state read alone and
  // not from keys kept on disk.
  std::filesystem::remove(ProgramIni());
  read.Write();
  EXPECT_EQ(ReadBytes(ProgramIni()), FullStateBytes());
}

}  // namespace
}  // namespace kiv
