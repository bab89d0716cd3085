#include "settings/EnvironData.h"

#include "platform/ErrorCode.h"
#include "settings/IniFile.h"

namespace kiv {
namespace {

constexpr const char* kEnvironFileName = "KivBackup.env";
constexpr const char* kDefaultFontName = "Tahoma";
constexpr int32_t kDefaultFontSize = 9;

// One feature-visibility switch: its field and its key in the "View" section.
struct TViewKey {
  bool TEnvironData::*Field;
  const char* Key;
  bool ReadDefault;
};

// In the order the settings are read and written.
constexpr TViewKey kViewKeys[] = {
    {&TEnvironData::IsFileCheckHighSpeedView, "FileCheckHighSpeed", false},
    {&TEnvironData::IsAutoBackupView, "AutoBackup", false},
    {&TEnvironData::IsMirroringView, "Mirroring", false},
    {&TEnvironData::IsBackupWindowsExitView, "BackupWindowsExit", false},
    {&TEnvironData::IsOverrideHistoryView, "OverrideHistory", false},
    {&TEnvironData::IsOverrideWarningView, "OverrideWarning", false},
    {&TEnvironData::IsSubjectFolderListView, "SubjectFolderList", false},
    {&TEnvironData::IsArchiverBackupView, "ArchiverBackup", false},
    {&TEnvironData::IsLogView, "Log", false},
    {&TEnvironData::IsTaskBarIconView, "TaskBarIcon", false},
    {&TEnvironData::IsFileHistoryMenuNumberView, "FileHistoryMenuNumber", false},
    {&TEnvironData::IsSelectBackupView, "SelectBackup", false},
    {&TEnvironData::IsPriorityView, "Priority", false},
    {&TEnvironData::IsSoundView, "Sound", false},
    {&TEnvironData::IsCipherView, "Cipher", false},
    {&TEnvironData::IsDestFileProtectionView, "DestFileProtect", false},
    {&TEnvironData::IsNetworkLoginView, "NetworkLogin", false},
    {&TEnvironData::IsVolumeLabelCheckView, "VolumeLabelCheck", false},
    {&TEnvironData::IsWatchDeviceConnectView, "WatchDeviceConnect", false},
    {&TEnvironData::IsVolumeShadowCopyView, "VolumeShadowCopy", false},
    {&TEnvironData::IsMemorySavingBackupView, "MemorySavingBackup", true},
};

struct TFontKey {
  std::string TEnvironData::*Name;
  int32_t TEnvironData::*Size;
  const char* NameKey;
  const char* SizeKey;
};

constexpr TFontKey kFontKeys[] = {
    {&TEnvironData::BackupListViewFontName, &TEnvironData::BackupListViewFontSize,
     "BackupListViewFontName", "BackupListViewFontSize"},
    {&TEnvironData::FileTreeViewFontName, &TEnvironData::FileTreeViewFontSize,
     "FileTreeViewFontName", "FileTreeViewFontSize"},
    {&TEnvironData::OpenFileSelectViewFontName, &TEnvironData::OpenFileSelectViewFontSize,
     "OpenFileSelectViewFontName", "OpenFileSelectViewFontSize"},
    {&TEnvironData::BackupInfoPanelViewFontName, &TEnvironData::BackupInfoPanelViewFontSize,
     "BackupInfoPanelViewFontName", "BackupInfoPanelViewFontSize"},
};

}  // namespace

TEnvironData::TEnvironData(TSystemInfo& systemInfo, TFileSystem& fileSystem)
    : FSystemInfo(&systemInfo), FFileSystem(&fileSystem) {}

std::string TEnvironData::StorageFileName() const {
  if (!FileName.empty()) {
    return FileName;
  }
  return ProgramFilePath(*FSystemInfo, IsAppDataFolder, kEnvironFileName);
}

std::string ProgramFilePath(TSystemInfo& systemInfo, bool isAppDataFolder, const std::string& name) {
  const std::string folder =
      isAppDataFolder ? systemInfo.AppDataFolder() : systemInfo.ProgramFolder();
  return folder == "/" ? "/" + name : folder + "/" + name;
}

void TEnvironData::Read() {
  const TIniFile ini(StorageFileName(), TTextEncoding::teUtf8NoMark, *FFileSystem);

  for (const TViewKey& view : kViewKeys) {
    this->*view.Field = ini.ReadBool("View", view.Key, view.ReadDefault);
  }

  IsAutoBackup = ini.ReadBool("AutoBackup", "IsBackup", false);
  const int32_t type = ini.ReadInteger("AutoBackup", "BackupType", abDay);
  // A kind this program does not know falls back to the daily schedule.
  AutoBackupType = (type >= abMin && type <= abMonth) ? static_cast<TAutoBackupType>(type) : abDay;
  AutoBackupInterval = ini.ReadInteger("AutoBackup", "Interval", 1);
  // Text that is no date-time (edited by hand, written by a foreign locale) means midnight;
  // reading goes on with the other settings.
  const std::string time = ini.ReadString("AutoBackup", "Time", DateTimeToStr(0));
  TDateTime parsed = 0;
  AutoBackupTime = TryStrToDateTime(time, parsed) ? parsed : 0;

  IsLogWrite = ini.ReadBool("Log", "IsLogWrite", false);
  LogFileName = ini.ReadString("Log", "FileName", LogFileName);
  LogHistoryTimes = ini.ReadInteger("Log", "HistoryTimes", LogHistoryTimes);

  IsTaskBarIcon = ini.ReadBool("TaskBar", "TaskBarIcon", false);
  IsBlinkTaskBarIconErrorFile = ini.ReadBool("TaskBar", "TaskBarIconBlink", true);

  FileHistoryMenuNumber = ini.ReadInteger("FileName", "HistoryMenu", 10);
  IsIdlePriority = ini.ReadBool("Priority", "IsIdlePriority", false);
  IsNotification = ini.ReadBool("Sound", "IsSound", false);
  SoundFileName = ini.ReadString("Sound", "FileName", std::string());

  for (const TFontKey& font : kFontKeys) {
    this->*font.Name = ini.ReadString("Font", font.NameKey, kDefaultFontName);
    this->*font.Size = ini.ReadInteger("Font", font.SizeKey, kDefaultFontSize);
  }
  IsSelectFontFileListWindow = ini.ReadBool("Font", "WindowSelect", false);

  IsWatchDeviceConnect = ini.ReadBool("Device", "WatchDeviceConnect", false);
  IsPreviewWatchDeviceBackup = ini.ReadBool("Device", "Preview", false);
  IsSilentWatchDeviceBackup = ini.ReadBool("Device", "Silent", false);
  IsVolumeLabelWatchDeviceBackup = ini.ReadBool("Device", "VolumeLabel", false);
  IsDeviceEject = ini.ReadBool("Device", "Eject", false);
  IsDeviceGetOff = ini.ReadBool("Device", "GetOff", false);
  VolumeLabelList.clear();
  const int32_t labels = ini.ReadInteger("Device", "VolumeLabelNum", 0);
  for (int32_t i = 1; i <= labels; ++i) {
    VolumeLabelList.push_back(
        ini.ReadString("Device", "VolumeLabelList" + std::to_string(i), std::string()));
  }
}

void TEnvironData::Write() {
  const std::string file = StorageFileName();
  if (FileName.empty() && IsAppDataFolder) {
    const std::string folder = FSystemInfo->AppDataFolder();
    if (const int code = FFileSystem->CreateDirs(folder); code != 0) {
      throw MakeSystemError("フォルダを作成できません", folder, code);
    }
  }

  TIniFile ini(file, TTextEncoding::teUtf8NoMark, *FFileSystem);
  if (!FileName.empty()) {
    ini.SetEncoding(TTextEncoding::teUtf16LE);  // a named file is always the suite's own form
  }

  for (const TViewKey& view : kViewKeys) {
    ini.WriteBool("View", view.Key, this->*view.Field);
  }

  ini.WriteBool("AutoBackup", "IsBackup", IsAutoBackup);
  ini.WriteInteger("AutoBackup", "BackupType", AutoBackupType);
  ini.WriteInteger("AutoBackup", "Interval", AutoBackupInterval);
  ini.WriteString("AutoBackup", "Time", DateTimeToStr(AutoBackupTime));

  ini.WriteBool("Log", "IsLogWrite", IsLogWrite);
  ini.WriteString("Log", "FileName", LogFileName);
  ini.WriteInteger("Log", "HistoryTimes", LogHistoryTimes);

  ini.WriteBool("TaskBar", "TaskBarIcon", IsTaskBarIcon);
  ini.WriteBool("TaskBar", "TaskBarIconBlink", IsBlinkTaskBarIconErrorFile);

  ini.WriteInteger("FileName", "HistoryMenu", FileHistoryMenuNumber);
  ini.WriteBool("Priority", "IsIdlePriority", IsIdlePriority);
  ini.WriteBool("Sound", "IsSound", IsNotification);
  ini.WriteString("Sound", "FileName", SoundFileName);

  for (const TFontKey& font : kFontKeys) {
    ini.WriteString("Font", font.NameKey, this->*font.Name);
    ini.WriteInteger("Font", font.SizeKey, this->*font.Size);
  }

  ini.WriteBool("Device", "WatchDeviceConnect", IsWatchDeviceConnect);
  ini.WriteBool("Device", "Preview", IsPreviewWatchDeviceBackup);
  ini.WriteBool("Device", "Silent", IsSilentWatchDeviceBackup);
  ini.WriteBool("Device", "VolumeLabel", IsVolumeLabelWatchDeviceBackup);
  ini.WriteBool("Device", "Eject", IsDeviceEject);
  ini.WriteBool("Device", "GetOff", IsDeviceGetOff);
  ini.WriteInteger("Device", "VolumeLabelNum", static_cast<int32_t>(VolumeLabelList.size()));
  for (size_t i = 0; i < VolumeLabelList.size(); ++i) {
    ini.WriteString("Device", "VolumeLabelList" + std::to_string(i + 1), VolumeLabelList[i]);
  }

  ini.WriteBool("Font", "WindowSelect", IsSelectFontFileListWindow);
  ini.UpdateFile();
}

}  // namespace kiv
