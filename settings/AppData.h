#pragma once
// How the user left the backup program: window positions and sizes, column widths, the
// layout of the result and preview windows, view options, the last settings file and its
// folder, the file-selection list, the path-replace texts and the toolbar icon size.
//
// Storage: Linux has no registry, so the state always lives in the ini file
// "KivBackup.ini": in the program folder, or in application-data mode in the per-user
// application-data folder. Write re-reads the file just before it changes it and keeps
// every key it does not own (the recent-file list of THistoryMenuList lives in the same
// file and section "File"), so another writer's keys survive. The file is written whole
// in UTF-16 LE with a mark through a temporary that is renamed over it, and the
// application-data folder is created when it is missing.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"

namespace kiv {

inline constexpr const char* kAppDataFileName = "KivBackup.ini";

// Stored by ordinal: keep the order.
enum TWindowShowState : int32_t { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

class TAppData {
 public:
  // The values of a fresh object are the read defaults (a missing file gives them too).
  explicit TAppData(TSystemInfo& systemInfo = TSystemInfo::Default(),
                    TFileSystem& fileSystem = TFileSystem::Default());

  // Where the state lives; never stored.
  bool IsRegistry = false;       // no registry on Linux: always the file
  bool IsAppDataFolder = false;  // the file lies in the per-user application-data folder
  std::string StorageFileName;   // explicit state file; empty selects the default

  // There is no registry: IsRegistry becomes false.
  void ReadIsRegistry();
  // The file Read and Write use: StorageFileName when set, else KivBackup.ini in the program
  // folder or, in application-data mode, in the application-data folder.
  std::string GetIniFileName() const;

  // Reads every value; a missing file or key gives the read default, and a list count
  // that is no number counts as 0. Throws TSystemError when the file exists but cannot
  // be read.
  void Read();
  // Writes every value into the current file (re-read first, other keys kept; the
  // application-data folder created when needed). Throws TSystemError on failure; the
  // file on disk is then unchanged.
  void Write();

  // "Program"
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;  // normal (restored) geometry
  TWindowShowState WindowState = wsNormal;
  bool IsFunctionSelectDialogView = true;
  bool IsFirstLaunchKivBackup = true;
  // "File": the folder of the last opened or saved settings file, ending in "/".
  std::string DataFilePath;
  // The last open settings file.
  std::string FileName;
  // "Window"
  int32_t TitleWidth = 0, SourceWidth = 0, DestWidth = 0;
  int32_t BackupResultWindowLeft = 0, BackupResultWindowTop = 0;
  int32_t BackupResultWindowWidth = 0, BackupResultWindowHeight = 0;
  int32_t BackupResultWindowErrorHeight = 0;
  int32_t BackupResultCopyWindowLeft = 0, BackupResultCopyWindowTop = 0;
  int32_t BackupResultCopyWindowWidth = 0, BackupResultCopyWindowHeight = 0;
  bool BackupResultCopyWindowFloating = false;
  int32_t BackupResultMirroringWindowLeft = 0, BackupResultMirroringWindowTop = 0;
  int32_t BackupResultMirroringWindowWidth = 0, BackupResultMirroringWindowHeight = 0;
  bool BackupResultMirroringWindowFloating = false;
  int32_t BackupResultErrorWindowLeft = 0, BackupResultErrorWindowTop = 0;
  int32_t BackupResultErrorWindowWidth = 0, BackupResultErrorWindowHeight = 0;
  bool BackupResultErrorWindowFloating = false;
  int32_t AnalysisWindowLeft = 0, AnalysisWindowTop = 0;
  int32_t AnalysisWindowWidth = 0, AnalysisWindowHeight = 0;
  std::string BackupResultDockingWindowInfo;  // bytes; stored as hexadecimal digits
  int32_t PreviewWindowLeft = 0, PreviewWindowTop = 0;
  int32_t PreviewWindowWidth = 0, PreviewWindowHeight = 0;
  int32_t PreviewCopyWindowLeft = 0, PreviewCopyWindowTop = 0;
  int32_t PreviewCopyWindowWidth = 0, PreviewCopyWindowHeight = 0;
  bool PreviewCopyWindowFloating = false;
  int32_t PreviewMirroringWindowLeft = 0, PreviewMirroringWindowTop = 0;
  int32_t PreviewMirroringWindowWidth = 0, PreviewMirroringWindowHeight = 0;
  bool PreviewMirroringWindowFloating = false;
  std::string PreviewDockingWindowInfo;  // bytes; stored as hexadecimal digits
  // "Menu"
  bool IsMenuViewToolBar = true;
  bool IsMenuViewStatusBar = true;
  bool IsMenuViewCheckBox = false;
  bool IsMenuViewFileSelect = false;
  bool IsMenuViewBackupInfoPanel = false;
  int32_t ViewFileSelectWidth = 160;
  int32_t ViewBackupInfoPanelWidth = 160;
  // "FileSelectView": lines of category, TAB, settings-file path (see TFileSelectList).
  std::vector<std::string> FileSelectViewList;
  std::string FileSelectCategory;
  // "Replace": kind 0 source, 1 destination.
  int32_t ReplaceType = 1;
  std::string ReplaceFindStr;
  std::string ReplaceAfterStr;
  // "ToolBar": 16 small, 20 medium, 24 large.
  int32_t ToolBarImageSize = 16;
  // "SelectFontList"
  std::vector<std::string> SelectFileTreeViewFontList;

 private:
  TSystemInfo* FSystemInfo;
  TFileSystem* FFileSystem;
};

}  // namespace kiv
