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
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  WriteBytes(path, "\xFF\xFE" + Utf8ToUtf16LE(crlf));
}

class AppDataTest : public ::testing::Test {
 protected:
  AppDataTest() { std::filesystem::create_directories(Temp.Path() / "program"); }
  std::string ProgramIni() const { return Temp / "program/KivBackup.ini"; }
  std::string AppDataIni() const { return Temp / "config/Trellmoor/KivBackup/KivBackup.ini"; }

  TTempDir Temp;
  TTestSystemInfo Info{Temp};
};

TEST_F(AppDataTest, ReadTable) {
  struct TCase {
    const char* Name;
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
             EXPECT_EQ(a.DataFilePath, Temp / "program/");
             EXPECT_TRUE(a.IsFirstLaunchKivBackup);
             EXPECT_TRUE(a.IsFunctionSelectDialogView);
             EXPECT_EQ(a.WindowState, wsNormal);
             EXPECT_EQ(a.Width, 0);
             EXPECT_TRUE(a.FileSelectViewList.empty());
           }},
      {.Name = "a maximised window keeps its normal geometry",
       .File = "[Program]\nLeft=10\nTop=20\nWidth=640\nHeight=480\nWindowState=2\n",
       .Check =
           [](const TAppData& a) {
             EXPECT_EQ(a.WindowState, wsMaximized);
             EXPECT_EQ(a.Left, 10);
             EXPECT_EQ(a.Top, 20);
             EXPECT_EQ(a.Width, 640);
             EXPECT_EQ(a.Height, 480);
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
  appData.Left = -5;
  appData.Width = 800;
  appData.WindowState = wsMaximized;
  appData.IsFirstLaunchKivBackup = false;
  appData.FileName = "/home/u/仕事.lbk";
  appData.DataFilePath = "/home/u/";
  appData.AnalysisWindowHeight = 33;
  appData.PreviewMirroringWindowFloating = true;
  appData.BackupResultDockingWindowInfo = std::string("\x01\x00\xAB", 3);
  appData.FileSelectViewList = {"仕事\t/a/仕事.lbk", "未分類\t/b.lbk"};
  appData.FileSelectCategory = "仕事";
  appData.SelectFileTreeViewFontList = {"Noto Sans CJK JP"};
  appData.ReplaceFindStr = "/mnt/old";
  appData.ToolBarImageSize = 24;
  appData.Write();

  const std::string bytes = ReadBytes(ProgramIni());
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_NE(Utf16LEToUtf8(bytes.substr(2)).find("File0=仕事\\#t\\/a/仕事.lbk\r\n"),
            std::string::npos);

  TAppData back(Info);
  back.Read();
  EXPECT_EQ(back.Left, -5);
  EXPECT_EQ(back.Width, 800);
  EXPECT_EQ(back.WindowState, wsMaximized);
  EXPECT_FALSE(back.IsFirstLaunchKivBackup);
  EXPECT_EQ(back.FileName, appData.FileName);
  EXPECT_EQ(back.DataFilePath, "/home/u/");
  EXPECT_EQ(back.AnalysisWindowHeight, 33);
  EXPECT_TRUE(back.PreviewMirroringWindowFloating);
  EXPECT_EQ(back.BackupResultDockingWindowInfo, appData.BackupResultDockingWindowInfo);
  EXPECT_EQ(back.FileSelectViewList, appData.FileSelectViewList);
  EXPECT_EQ(back.FileSelectCategory, "仕事");
  EXPECT_EQ(back.SelectFileTreeViewFontList, appData.SelectFileTreeViewFontList);
  EXPECT_EQ(back.ReplaceFindStr, "/mnt/old");
  EXPECT_EQ(back.ToolBarImageSize, 24);

  // A shorter list leaves no stale numbered lines behind.
  back.FileSelectViewList = {"x\t/c.lbk"};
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
  appData.Write();

  const TIniFile ini(ProgramIni());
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
  appData.Read();  // the folder is missing: defaults
  appData.Width = 321;
  appData.Write();
  ASSERT_TRUE(std::filesystem::exists(AppDataIni()));
  EXPECT_FALSE(std::filesystem::exists(ProgramIni()));
  TAppData back(Info);
  back.IsAppDataFolder = true;
  back.Read();
  EXPECT_EQ(back.Width, 321);
}

TEST_F(AppDataTest, AFailedWriteLeavesTheFileAsItWas) {
  // The program folder is gone: nothing to write into, and nothing is created.
  TTempDir other;
  TTestSystemInfo missing(other);
  TAppData appData(missing);
  EXPECT_THROW(appData.Write(), TSystemError);
  EXPECT_FALSE(std::filesystem::exists(other / "program"));

  // A disk that refuses the write keeps the old file whole.
  WriteIni(ProgramIni(), "[Program]\nWidth=10\n");
  const std::string before = ReadBytes(ProgramIni());
  class TFullDisk : public TFileSystemWrapper {
   public:
    using TFileSystemWrapper::TFileSystemWrapper;
    void WriteWholeFile(const std::string& path, const std::string&) override {
      throw TSystemError("ディスクがいっぱいです: " + path, 112);
    }
  } fullDisk(TFileSystem::Default());
  TAppData full(Info, fullDisk);
  full.Read();
  full.Width = 99;
  EXPECT_THROW(full.Write(), TSystemError);
  EXPECT_EQ(ReadBytes(ProgramIni()), before);
}

}  // namespace
}  // namespace kiv
