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

// A window's place and size on the desktop, stored as four numbers under one key prefix:
// Prefix + "Left", "Top", "Width", "Height".
struct TWindowRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TWindowRect&) const = default;
};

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
  TWindowRect MainWindow;  // normal (restored) geometry; keys Left, Top, Width, Height
  TWindowShowState WindowState = wsNormal;
  bool IsFunctionSelectDialogView = true;
  bool IsFirstLaunchKivBackup = true;
  // "File": the folder of the last opened or saved settings file, ending in "/".
  std::string DataFilePath;
  // The last open settings file.
  std::string FileName;
  // "Window": each rectangle under the keys of its prefix ("BackupResultWindowLeft", ...).
  int32_t TitleWidth = 0, SourceWidth = 0, DestWidth = 0;
  TWindowRect BackupResultWindow;
  int32_t BackupResultWindowErrorHeight = 0;
  TWindowRect BackupResultCopyWindow;
  bool BackupResultCopyWindowFloating = false;
  TWindowRect BackupResultMirroringWindow;
  bool BackupResultMirroringWindowFloating = false;
  TWindowRect BackupResultErrorWindow;
  bool BackupResultErrorWindowFloating = false;
  TWindowRect AnalysisWindow;  // keys AnalysisLeft, AnalysisTop, ...
  std::string BackupResultDockingWindowInfo;  // bytes; stored as hexadecimal digits
  TWindowRect PreviewWindow;
  TWindowRect PreviewCopyWindow;
  bool PreviewCopyWindowFloating = false;
  TWindowRect PreviewMirroringWindow;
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
