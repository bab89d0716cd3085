#pragma once
// The program-wide settings of the backup program that are not part of a settings file:
// automatic backup, log, notification-area icon, recent files, priority, notification,
// fonts, drive watch and which options the dialogs show. The main window owns one.
//
// Storage: Linux has no registry, so the settings always live in an ini file.
// IsRegistry exists for the settings model's sake, is false by default and is ignored by
// Read and Write. The file is FileName when set (written as UTF-16 LE with mark),
// otherwise "KivBackup.env" in the program folder, or in application-data mode in the
// per-user application-data folder (a new default file is written in UTF-8 without a
// mark, the Linux system code page; an existing one keeps its encoding, except that a
// CP932 file becomes UTF-8 when a setting holds characters CP932 lacks).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"
#include "settings/DateTime.h"

namespace kiv {

// Kind of automatic-backup schedule. Stored by ordinal: keep the order.
enum TAutoBackupType { abMin = 0, abHour = 1, abDay = 2, abTime = 3, abMonth = 4 };

class TEnvironData {
 public:
  // The values of a fresh object are the "created" defaults; Read replaces them by the
  // stored values or the read defaults, which differ for a few settings.
  explicit TEnvironData(TSystemInfo& systemInfo = TSystemInfo::Default(),
                        TFileSystem& fileSystem = TFileSystem::Default());

  // Reads every setting from the storage file; a missing file or key gives the read
  // defaults. Throws TSystemError when the file exists but cannot be read.
  void Read();
  // Writes every setting to the storage file (creating the application-data folder when
  // needed) and saves it. Throws TSystemError on failure; nothing is caught here.
  void Write();
  // The file Read and Write use.
  std::string StorageFileName() const;

  // Feature-visibility switches of the dialogs.
  bool IsFileCheckHighSpeedView = false;
  bool IsAutoBackupView = false;
  bool IsMirroringView = false;
  bool IsBackupWindowsExitView = false;
  bool IsOverrideHistoryView = false;
  bool IsOverrideWarningView = false;
  bool IsSubjectFolderListView = false;
  bool IsArchiverBackupView = false;
  bool IsLogView = false;
  bool IsTaskBarIconView = false;
  bool IsFileHistoryMenuNumberView = false;
  bool IsSelectBackupView = false;
  bool IsPriorityView = false;
  bool IsSoundView = false;
  bool IsCipherView = false;
  bool IsDestFileProtectionView = false;
  bool IsNetworkLoginView = false;
  bool IsVolumeLabelCheckView = false;
  bool IsWatchDeviceConnectView = false;
  bool IsVolumeShadowCopyView = false;
  bool IsMemorySavingBackupView = true;

  // Automatic backup.
  bool IsAutoBackup = false;
  TAutoBackupType AutoBackupType = abDay;
  int32_t AutoBackupInterval = 1;
  TDateTime AutoBackupTime = 0;  // time of day, with a date for the kinds that use one

  // Log.
  bool IsLogWrite = false;
  std::string LogFileName = "<WIN_マイドキュメント>/Log.txt";  // may hold indirect tokens
  int32_t LogHistoryTimes = 10;

  // Notification-area icon.
  bool IsTaskBarIcon = false;
  bool IsBlinkTaskBarIconErrorFile = true;

  int32_t FileHistoryMenuNumber = 0;  // recent files in the File menu
  bool IsIdlePriority = false;
  bool IsNotification = false;
  std::string SoundFileName;

  // Fonts; empty names and size 0 until read.
  std::string BackupListViewFontName;
  int32_t BackupListViewFontSize = 0;
  std::string FileTreeViewFontName;
  int32_t FileTreeViewFontSize = 0;
  std::string OpenFileSelectViewFontName;
  int32_t OpenFileSelectViewFontSize = 0;
  std::string BackupInfoPanelViewFontName;
  int32_t BackupInfoPanelViewFontSize = 0;
  bool IsSelectFontFileListWindow = false;

  // Drive-connection watch.
  bool IsWatchDeviceConnect = false;
  bool IsPreviewWatchDeviceBackup = false;
  bool IsSilentWatchDeviceBackup = false;
  bool IsVolumeLabelWatchDeviceBackup = false;
  bool IsDeviceEject = false;
  bool IsDeviceGetOff = false;
  std::vector<std::string> VolumeLabelList;

  // Where the settings live; never stored.
  bool IsRegistry = false;       // no registry on Linux: always the file
  bool IsAppDataFolder = false;  // the default file lies in the application-data folder
  std::string FileName;          // explicit settings file; empty selects the default file

 private:
  TSystemInfo* FSystemInfo;
  TFileSystem* FFileSystem;
};

// Path of a file the program keeps for itself (environment, window state, pattern
// history): in the per-user application-data folder in application-data mode, else beside
// the program.
std::string ProgramFilePath(TSystemInfo& systemInfo, bool isAppDataFolder, const std::string& name);

}  // namespace kiv
