/*
 * Loads and saves the program's environment settings (view switches, the automatic backup
 * schedule, log, task bar, fonts and devices) as an INI file. Each key is a row of kEnvironKeys
 * that pairs a section and key name with a pointer to a TEnvironData member. ReadKey and WriteKey
 * pick the conversion with std::visit on that pointer's type, so a new setting needs only a new
 * row. StorageFileName chooses the file, Read fills the members in table order, and Write creates
 * the app data folder when needed, sets every key and then calls UpdateFile.
 */
#include "settings/EnvironData.h"

#include <variant>

#include "platform/ErrorCode.h"
#include "settings/IniFile.h"

namespace kiv {
namespace {

// Used only when FileName is empty; IsAppDataFolder decides whether it lands in the app data
// folder or the program folder.
constexpr const char* kEnvironFileName = "KivBackup.env";

// A field of the environment, by its type; the type decides how its key is read and
// written.
using TEnvironField =
    std::variant<bool TEnvironData::*, int32_t TEnvironData::*, std::string TEnvironData::*,
                 TAutoBackupType TEnvironData::*, TDateTime TEnvironData::*,
                 std::vector<std::string> TEnvironData::*>;

// One key of the environment file. Read and Write both walk the one table below, so a key
// cannot be written under one name and read under another.
struct TEnvironKey {
  const char* Section;
  const char* Key;  // a line list: its count key
  TEnvironField Field;
  // A switch reads it as on when nonzero; for the time row it becomes a TDateTime, and
  // AutoBackupTime keeps 0.
  int32_t Default = 0;           // switches, numbers, the schedule kind, the time
  const char* TextDefault = "";  // texts
  // The field's own value is the default: a missing key (or, for a number, one that is no
  // number) leaves what the caller set (the log settings).
  bool IsDefaultTheCurrentValue = false;
  // Left empty by every row that is not a line list.
  const char* LinePrefix = "";  // a line list: lines LinePrefix1, LinePrefix2, ...
};

// Rows of the View section; a missing switch reads as off unless readDefault is set, as it is for
// MemorySavingBackup.
constexpr TEnvironKey View(const char* key, bool TEnvironData::*field, bool readDefault = false) {
  return {"View", key, field, readDefault};
}

// A missing font name reads as "Tahoma".
constexpr TEnvironKey Font(const char* key, std::string TEnvironData::*field) {
  return {"Font", key, field, 0, "Tahoma"};
}

// A missing font size reads as 9.
constexpr TEnvironKey Font(const char* key, int32_t TEnvironData::*field) {
  return {"Font", key, field, 9};
}

// In the order the keys are written: a new file holds its sections and keys in this order.
constexpr TEnvironKey kEnvironKeys[] = {
    View("FileCheckHighSpeed", &TEnvironData::IsFileCheckHighSpeedView),
    View("AutoBackup", &TEnvironData::IsAutoBackupView),
    View("Mirroring", &TEnvironData::IsMirroringView),
    View("BackupWindowsExit", &TEnvironData::IsBackupWindowsExitView),
    View("OverrideHistory", &TEnvironData::IsOverrideHistoryView),
    View("OverrideWarning", &TEnvironData::IsOverrideWarningView),
    View("SubjectFolderList", &TEnvironData::IsSubjectFolderListView),
    View("ArchiverBackup", &TEnvironData::IsArchiverBackupView),
    View("Log", &TEnvironData::IsLogView),
    View("TaskBarIcon", &TEnvironData::IsTaskBarIconView),
    View("FileHistoryMenuNumber", &TEnvironData::IsFileHistoryMenuNumberView),
    View("SelectBackup", &TEnvironData::IsSelectBackupView),
    View("Priority", &TEnvironData::IsPriorityView),
    View("Sound", &TEnvironData::IsSoundView),
    View("Cipher", &TEnvironData::IsCipherView),
    View("DestFileProtect", &TEnvironData::IsDestFileProtectionView),
    View("NetworkLogin", &TEnvironData::IsNetworkLoginView),
    View("VolumeLabelCheck", &TEnvironData::IsVolumeLabelCheckView),
    View("WatchDeviceConnect", &TEnvironData::IsWatchDeviceConnectView),
    View("VolumeShadowCopy", &TEnvironData::IsVolumeShadowCopyView),
    View("MemorySavingBackup", &TEnvironData::IsMemorySavingBackupView, true),

    {"AutoBackup", "IsBackup", &TEnvironData::IsAutoBackup},
    {"AutoBackup", "BackupType", &TEnvironData::AutoBackupType, abDay},
    {"AutoBackup", "Interval", &TEnvironData::AutoBackupInterval, 1},
    {"AutoBackup", "Time", &TEnvironData::AutoBackupTime},

    {"Log", "IsLogWrite", &TEnvironData::IsLogWrite},
    {"Log", "FileName", &TEnvironData::LogFileName, 0, "", true},
    {"Log", "HistoryTimes", &TEnvironData::LogHistoryTimes, 0, "", true},

    {"TaskBar", "TaskBarIcon", &TEnvironData::IsTaskBarIcon},
    {"TaskBar", "TaskBarIconBlink", &TEnvironData::IsBlinkTaskBarIconErrorFile, true},

    {"FileName", "HistoryMenu", &TEnvironData::FileHistoryMenuNumber, 10},
    {"Priority", "IsIdlePriority", &TEnvironData::IsIdlePriority},
    {"Sound", "IsSound", &TEnvironData::IsNotification},
    {"Sound", "FileName", &TEnvironData::SoundFileName},

    Font("BackupListViewFontName", &TEnvironData::BackupListViewFontName),
    Font("BackupListViewFontSize", &TEnvironData::BackupListViewFontSize),
    Font("FileTreeViewFontName", &TEnvironData::FileTreeViewFontName),
    Font("FileTreeViewFontSize", &TEnvironData::FileTreeViewFontSize),
    Font("OpenFileSelectViewFontName", &TEnvironData::OpenFileSelectViewFontName),
    Font("OpenFileSelectViewFontSize", &TEnvironData::OpenFileSelectViewFontSize),
    Font("BackupInfoPanelViewFontName", &TEnvironData::BackupInfoPanelViewFontName),
    Font("BackupInfoPanelViewFontSize", &TEnvironData::BackupInfoPanelViewFontSize),
    {"Font", "WindowSelect", &TEnvironData::IsSelectFontFileListWindow},

    {"Device", "WatchDeviceConnect", &TEnvironData::IsWatchDeviceConnect},
    {"Device", "Preview", &TEnvironData::IsPreviewWatchDeviceBackup},
    {"Device", "Silent", &TEnvironData::IsSilentWatchDeviceBackup},
    {"Device", "VolumeLabel", &TEnvironData::IsVolumeLabelWatchDeviceBackup},
    {"Device", "Eject", &TEnvironData::IsDeviceEject},
    {"Device", "GetOff", &TEnvironData::IsDeviceGetOff},
    {"Device", "VolumeLabelNum", &TEnvironData::VolumeLabelList, 0, "", false, "VolumeLabelList"},
};

// Merges the lambdas below into one overload set, so std::visit calls the one whose member pointer
// type matches the variant's alternative.
template <class... T>
struct TOverloaded : T... {
  using T::operator()...;
};

// Each branch assigns through the member pointer into e, using the section and key names from k.
void ReadKey(const TIniFile& ini, const TEnvironKey& k, TEnvironData& e) {
  std::visit(
      TOverloaded{
          [&](bool TEnvironData::*field) {
            // Any nonzero Default reads as true, so the TaskBarIconBlink row, given true, defaults
            // to on.
            e.*field = ini.ReadBool(k.Section, k.Key, k.Default != 0);
          },
          [&](int32_t TEnvironData::*field) {
            // With IsDefaultTheCurrentValue, a missing key keeps the member's value as set before
            // Read, so the caller's log settings survive a file that lacks them.
            e.*field =
                ini.ReadInteger(k.Section, k.Key, k.IsDefaultTheCurrentValue ? e.*field : k.Default);
          },
          [&](std::string TEnvironData::*field) {
            e.*field = ini.ReadString(k.Section, k.Key,
                                      k.IsDefaultTheCurrentValue ? e.*field : k.TextDefault);
          },
          [&](TAutoBackupType TEnvironData::*field) {
            // A kind this program does not know falls back to the default schedule.
            const int32_t kind = ini.ReadInteger(k.Section, k.Key, k.Default);
            // Accepts only kinds numbered from abMin to abMonth; any other number, say abMonth +
            // 1, becomes the row's Default, which is abDay for BackupType.
            e.*field = static_cast<TAutoBackupType>(kind >= abMin && kind <= abMonth ? kind
                                                                                     : k.Default);
          },
          [&](TDateTime TEnvironData::*field) {
            // Text that is no date-time (edited by hand, written by a foreign locale)
            // means the default; reading goes on with the other settings.
            const std::string text = ini.ReadString(k.Section, k.Key, DateTimeToStr(k.Default));
            // A missing key yields DateTimeToStr of the Default, 0 for the schedule time, which
            // parses back; a text that does not parse also falls back to Default.
            TDateTime parsed = 0;
            e.*field = TryStrToDateTime(text, parsed) ? parsed : k.Default;
          },
          [&](std::vector<std::string> TEnvironData::*field) {
            std::vector<std::string>& lines = e.*field;
            // The list is emptied even when the count key is missing, so it ends with exactly
            // count lines; a count of 0 or below leaves it empty, and a missing line reads as "".
            lines.clear();
            const int32_t count = ini.ReadInteger(k.Section, k.Key, 0);
            // Lines are numbered from 1: a count of 2 reads VolumeLabelList1 and VolumeLabelList2.
            for (int32_t i = 1; i <= count; ++i) {
              lines.push_back(ini.ReadString(k.Section, k.LinePrefix + std::to_string(i), ""));
            }
          },
      },
      k.Field);
}

// Mirrors ReadKey, turning each member back into the form its reader expects.
void WriteKey(TIniFile& ini, const TEnvironKey& k, const TEnvironData& e) {
  std::visit(
      TOverloaded{
          [&](bool TEnvironData::*field) { ini.WriteBool(k.Section, k.Key, e.*field); },
          [&](int32_t TEnvironData::*field) { ini.WriteInteger(k.Section, k.Key, e.*field); },
          [&](std::string TEnvironData::*field) { ini.WriteString(k.Section, k.Key, e.*field); },
          [&](TAutoBackupType TEnvironData::*field) {
            // The schedule kind is stored as its number, which ReadKey range-checks on the way
            // back.
            ini.WriteInteger(k.Section, k.Key, e.*field);
          },
          [&](TDateTime TEnvironData::*field) {
            // Written in the fixed form that TryStrToDateTime reads back, so the file does not
            // depend on the locale.
            ini.WriteString(k.Section, k.Key, DateTimeToStr(e.*field));
          },
          [&](std::vector<std::string> TEnvironData::*field) {
            const std::vector<std::string>& lines = e.*field;
            // The count goes before the lines. Higher-numbered lines left from a longer list are
            // not removed here, but ReadKey never reads past the count.
            ini.WriteInteger(k.Section, k.Key, static_cast<int32_t>(lines.size()));
            for (size_t i = 0; i < lines.size(); ++i) {
              ini.WriteString(k.Section, k.LinePrefix + std::to_string(i + 1), lines[i]);
            }
          },
      },
      k.Field);
}

}  // namespace

// Keeps pointers to both services, so they must outlive this object.
TEnvironData::TEnvironData(TSystemInfo& systemInfo, TFileSystem& fileSystem)
    : FSystemInfo(&systemInfo), FFileSystem(&fileSystem) {}

// A FileName set by the caller wins over the default location, whatever IsAppDataFolder says.
std::string TEnvironData::StorageFileName() const {
  if (!FileName.empty()) {
    return FileName;
  }
  return ProgramFilePath(*FSystemInfo, IsAppDataFolder, kEnvironFileName);
}

std::string ProgramFilePath(TSystemInfo& systemInfo, bool isAppDataFolder, const std::string& name) {
  const std::string folder =
      isAppDataFolder ? systemInfo.AppDataFolder() : systemInfo.ProgramFolder();
  // The root folder "/" would otherwise give "//name", so it is joined without a second slash; any
  // other folder gets one slash added, as "/a" gives "/a/KivBackup.env".
  return folder == "/" ? "/" + name : folder + "/" + name;
}

void TEnvironData::Read() {
  // Rows are read in table order; members marked IsDefaultTheCurrentValue must be set before this
  // call.
  const TIniFile ini(StorageFileName(), TTextEncoding::teUtf8NoMark, *FFileSystem);
  for (const TEnvironKey& key : kEnvironKeys) {
    ReadKey(ini, key, *this);
  }
}

void TEnvironData::Write() {
  const std::string file = StorageFileName();
  // Only the default app data location is created; a named file's folder or the program folder
  // must already exist. A failure throws before any key is set.
  if (FileName.empty() && IsAppDataFolder) {
    const std::string folder = FSystemInfo->AppDataFolder();
    if (const int code = FFileSystem->CreateDirs(folder); code != 0) {
      throw MakeSystemError("フォルダを作成できません", folder, code);
    }
  }

  TIniFile ini(file, TTextEncoding::teUtf8NoMark, *FFileSystem);
  if (!FileName.empty()) {
    // The default file keeps UTF-8 without a mark; only a named file is switched to UTF-16 LE.
    ini.SetEncoding(TTextEncoding::teUtf16LE);  // a named file is always the suite's own form
  }

  for (const TEnvironKey& key : kEnvironKeys) {
    WriteKey(ini, key, *this);
  }
  // UpdateFile runs once, after every row has been set.
  ini.UpdateFile();
}

}  // namespace kiv
