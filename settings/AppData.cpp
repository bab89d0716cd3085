#include "settings/AppData.h"

#include "platform/ErrorCode.h"
#include "platform/KivError.h"
#include "settings/EnvironData.h"
#include "settings/IniFile.h"

namespace kiv {
namespace {

// A number kept in the state file, in the order the file is written.
struct TIntKey {
  const char* Section;
  const char* Key;
  int32_t TAppData::*Field;
  int32_t ReadDefault;
};

struct TBoolKey {
  const char* Section;
  const char* Key;
  bool TAppData::*Field;
  bool ReadDefault;
};

constexpr TIntKey kIntKeys[] = {
    {"Program", "Left", &TAppData::Left, 0},
    {"Program", "Top", &TAppData::Top, 0},
    {"Program", "Width", &TAppData::Width, 0},
    {"Program", "Height", &TAppData::Height, 0},
    {"Window", "TitleWidth", &TAppData::TitleWidth, 0},
    {"Window", "SourceWidth", &TAppData::SourceWidth, 0},
    {"Window", "DestWidth", &TAppData::DestWidth, 0},
    {"Window", "BackupResultWindowLeft", &TAppData::BackupResultWindowLeft, 0},
    {"Window", "BackupResultWindowTop", &TAppData::BackupResultWindowTop, 0},
    {"Window", "BackupResultWindowWidth", &TAppData::BackupResultWindowWidth, 0},
    {"Window", "BackupResultWindowHeight", &TAppData::BackupResultWindowHeight, 0},
    {"Window", "BackupResultWindowErrorHeight", &TAppData::BackupResultWindowErrorHeight, 0},
    {"Window", "BackupResultCopyWindowLeft", &TAppData::BackupResultCopyWindowLeft, 0},
    {"Window", "BackupResultCopyWindowTop", &TAppData::BackupResultCopyWindowTop, 0},
    {"Window", "BackupResultCopyWindowWidth", &TAppData::BackupResultCopyWindowWidth, 0},
    {"Window", "BackupResultCopyWindowHeight", &TAppData::BackupResultCopyWindowHeight, 0},
    {"Window", "BackupResultMirroringWindowLeft", &TAppData::BackupResultMirroringWindowLeft, 0},
    {"Window", "BackupResultMirroringWindowTop", &TAppData::BackupResultMirroringWindowTop, 0},
    {"Window", "BackupResultMirroringWindowWidth", &TAppData::BackupResultMirroringWindowWidth, 0},
    {"Window", "BackupResultMirroringWindowHeight", &TAppData::BackupResultMirroringWindowHeight,
     0},
    {"Window", "BackupResultErrorWindowLeft", &TAppData::BackupResultErrorWindowLeft, 0},
    {"Window", "BackupResultErrorWindowTop", &TAppData::BackupResultErrorWindowTop, 0},
    {"Window", "BackupResultErrorWindowWidth", &TAppData::BackupResultErrorWindowWidth, 0},
    {"Window", "BackupResultErrorWindowHeight", &TAppData::BackupResultErrorWindowHeight, 0},
    {"Window", "AnalysisLeft", &TAppData::AnalysisWindowLeft, 0},
    {"Window", "AnalysisTop", &TAppData::AnalysisWindowTop, 0},
    {"Window", "AnalysisWidth", &TAppData::AnalysisWindowWidth, 0},
    {"Window", "AnalysisHeight", &TAppData::AnalysisWindowHeight, 0},
    {"Window", "PreviewWindowLeft", &TAppData::PreviewWindowLeft, 0},
    {"Window", "PreviewWindowTop", &TAppData::PreviewWindowTop, 0},
    {"Window", "PreviewWindowWidth", &TAppData::PreviewWindowWidth, 0},
    {"Window", "PreviewWindowHeight", &TAppData::PreviewWindowHeight, 0},
    {"Window", "PreviewCopyWindowLeft", &TAppData::PreviewCopyWindowLeft, 0},
    {"Window", "PreviewCopyWindowTop", &TAppData::PreviewCopyWindowTop, 0},
    {"Window", "PreviewCopyWindowWidth", &TAppData::PreviewCopyWindowWidth, 0},
    {"Window", "PreviewCopyWindowHeight", &TAppData::PreviewCopyWindowHeight, 0},
    {"Window", "PreviewMirroringWindowLeft", &TAppData::PreviewMirroringWindowLeft, 0},
    {"Window", "PreviewMirroringWindowTop", &TAppData::PreviewMirroringWindowTop, 0},
    {"Window", "PreviewMirroringWindowWidth", &TAppData::PreviewMirroringWindowWidth, 0},
    {"Window", "PreviewMirroringWindowHeight", &TAppData::PreviewMirroringWindowHeight, 0},
    {"Menu", "FileSelectWidth", &TAppData::ViewFileSelectWidth, 160},
    {"Menu", "BackupInfoPanelWidth", &TAppData::ViewBackupInfoPanelWidth, 160},
    {"Replace", "Type", &TAppData::ReplaceType, 1},
    {"ToolBar", "Icon", &TAppData::ToolBarImageSize, 16},
};

constexpr TBoolKey kBoolKeys[] = {
    {"Program", "IsFunctionSelectDialogView", &TAppData::IsFunctionSelectDialogView, true},
    {"Program", "IsFirstLaunchKivBackup", &TAppData::IsFirstLaunchKivBackup, true},
    {"Window", "BackupResultCopyWindowFloating", &TAppData::BackupResultCopyWindowFloating, false},
    {"Window", "BackupResultMirroringWindowFloating",
     &TAppData::BackupResultMirroringWindowFloating, false},
    {"Window", "BackupResultErrorWindowFloating", &TAppData::BackupResultErrorWindowFloating,
     false},
    {"Window", "PreviewCopyWindowFloating", &TAppData::PreviewCopyWindowFloating, false},
    {"Window", "PreviewMirroringWindowFloating", &TAppData::PreviewMirroringWindowFloating, false},
    {"Menu", "ToolBar", &TAppData::IsMenuViewToolBar, true},
    {"Menu", "StatusBar", &TAppData::IsMenuViewStatusBar, true},
    {"Menu", "CheckBox", &TAppData::IsMenuViewCheckBox, false},
    {"Menu", "FileSelect", &TAppData::IsMenuViewFileSelect, false},
    {"Menu", "BackupInfoPanel", &TAppData::IsMenuViewBackupInfoPanel, false},
};

struct TTextKey {
  const char* Section;
  const char* Key;
  std::string TAppData::*Field;
};

// DataFilePath has a default of its own and is handled apart.
constexpr TTextKey kTextKeys[] = {
    {"File", "FileName", &TAppData::FileName},
    {"FileSelectView", "Category", &TAppData::FileSelectCategory},
    {"Replace", "FindStr", &TAppData::ReplaceFindStr},
    {"Replace", "Str", &TAppData::ReplaceAfterStr},
};

struct TBytesKey {
  const char* Key;  // section "Window"
  std::string TAppData::*Field;
};

constexpr TBytesKey kBytesKeys[] = {
    {"BackupResultDockingWindowInfo", &TAppData::BackupResultDockingWindowInfo},
    {"PreviewWindowDocking", &TAppData::PreviewDockingWindowInfo},
};

// A line list: a count, then one key per line numbered from 0.
struct TListKey {
  const char* Section;
  const char* CountKey;
  const char* LinePrefix;
  std::vector<std::string> TAppData::*Field;
  bool IsTabEscaped;  // file-selection lines hold a TAB, stored as "\#t\"
};

constexpr TListKey kListKeys[] = {
    {"FileSelectView", "FileNum", "File", &TAppData::FileSelectViewList, true},
    {"SelectFontList", "Number", "List", &TAppData::SelectFileTreeViewFontList, false},
};

constexpr std::string_view kTabEscape = "\\#t\\";

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string ToHex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A stored layout that is no hexadecimal text is no layout: the window starts with its
// default one.
std::string FromHex(const std::string& hex) {
  if (hex.size() % 2 != 0) {
    return {};
  }
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) {
      return {};
    }
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

}  // namespace

namespace {

std::string DefaultDataFilePath(TSystemInfo& systemInfo) {
  const std::string folder = systemInfo.ProgramFolder();
  return folder == "/" ? folder : folder + "/";
}

}  // namespace

TAppData::TAppData(TSystemInfo& systemInfo, TFileSystem& fileSystem)
    : DataFilePath(DefaultDataFilePath(systemInfo)),
      FSystemInfo(&systemInfo),
      FFileSystem(&fileSystem) {}

void TAppData::ReadIsRegistry() { IsRegistry = false; }

std::string TAppData::GetIniFileName() const {
  if (!StorageFileName.empty()) {
    return StorageFileName;
  }
  return ProgramFilePath(*FSystemInfo, IsAppDataFolder, kAppDataFileName);
}

void TAppData::Read() {
  const TIniFile ini(GetIniFileName(), TTextEncoding::teUtf16LE, *FFileSystem);
  for (const TIntKey& key : kIntKeys) {
    this->*key.Field = ini.ReadInteger(key.Section, key.Key, key.ReadDefault);
  }
  const int32_t state = ini.ReadInteger("Program", "WindowState", wsNormal);
  WindowState = state >= wsNormal && state <= wsMaximized ? static_cast<TWindowShowState>(state)
                                                          : wsNormal;
  for (const TBoolKey& key : kBoolKeys) {
    this->*key.Field = ini.ReadBool(key.Section, key.Key, key.ReadDefault);
  }
  DataFilePath = ini.ReadString("File", "DataFilePath", DefaultDataFilePath(*FSystemInfo));
  for (const TTextKey& key : kTextKeys) {
    this->*key.Field = ini.ReadString(key.Section, key.Key, "");
  }
  for (const TBytesKey& key : kBytesKeys) {
    this->*key.Field = FromHex(ini.ReadString("Window", key.Key, ""));
  }
  for (const TListKey& list : kListKeys) {
    std::vector<std::string>& lines = this->*list.Field;
    lines = ReadNumberedList(ini, list.Section, list.CountKey, list.LinePrefix);
    if (list.IsTabEscaped) {
      for (std::string& line : lines) {
        line = ReplaceAll(std::move(line), kTabEscape, "\t");
      }
    }
  }
}

void TAppData::Write() {
  if (StorageFileName.empty() && IsAppDataFolder) {
    const std::string folder = FSystemInfo->AppDataFolder();
    if (const int code = FFileSystem->CreateDirs(folder); code != 0) {
      throw MakeSystemError("フォルダを作成できません", folder, code);
    }
  }
  const std::string file = GetIniFileName();
  // The file is read now, not when the program started: the recent-file list and the
  // keys of another program of the suite saved meanwhile stay as they are on disk.
  TFolderLock lock(file);
  TIniFile ini(file, TTextEncoding::teUtf16LE, *FFileSystem);
  ini.SetEncoding(TTextEncoding::teUtf16LE);

  for (const TIntKey& key : kIntKeys) {
    ini.WriteInteger(key.Section, key.Key, this->*key.Field);
  }
  ini.WriteInteger("Program", "WindowState", WindowState);
  for (const TBoolKey& key : kBoolKeys) {
    ini.WriteBool(key.Section, key.Key, this->*key.Field);
  }
  ini.WriteString("File", "DataFilePath", DataFilePath);
  for (const TTextKey& key : kTextKeys) {
    ini.WriteString(key.Section, key.Key, this->*key.Field);
  }
  for (const TBytesKey& key : kBytesKeys) {
    ini.WriteString("Window", key.Key, ToHex(this->*key.Field));
  }
  for (const TListKey& list : kListKeys) {
    const std::vector<std::string>& lines = this->*list.Field;
    DeleteNumberedKeys(ini, list.Section, list.LinePrefix);
    ini.WriteInteger(list.Section, list.CountKey, static_cast<int32_t>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
      ini.WriteString(list.Section, list.LinePrefix + std::to_string(i),
                      list.IsTabEscaped ? ReplaceAll(lines[i], "\t", kTabEscape) : lines[i]);
    }
  }
  ini.UpdateFile();
}

}  // namespace kiv
