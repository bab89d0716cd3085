/*
 * Each stored member of TAppData is tied to a section and key through tables of member pointers,
 * one table per kind of value, so Read and Write walk the same tables in the same order. Read
 * opens the state file and fills every member, falling back to each key's read default. Write
 * reopens the file under a folder lock, overwrites only the keys named here and saves once with
 * UpdateFile. Rectangles expand into four prefixed keys, window layouts travel as hexadecimal
 * text, and line lists as a count plus numbered keys, with TAB escaped in the file-selection list.
 */
#include "settings/AppData.h"

#include <utility>
#include <variant>

#include "platform/ErrorCode.h"
#include "platform/KivError.h"
#include "settings/EnvironData.h"
#include "settings/IniFile.h"

namespace kiv {
namespace {

// A number, or a rectangle (Key is then the prefix of its four keys), kept in the state
// file; in the order the file is written.
struct TNumberKey {
  const char* Section;
  const char* Key;
  // Points at either an int32_t member or a TWindowRect member; ReadNumber and WriteNumber pick
  // the branch with get_if.
  std::variant<int32_t TAppData::*, TWindowRect TAppData::*> Field;
  int32_t ReadDefault = 0;  // numbers; a rectangle reads as zeros
};

struct TBoolKey {
  const char* Section;
  const char* Key;
  bool TAppData::*Field;
  bool ReadDefault;
};

// MainWindow has an empty prefix, so its keys in section Program are plain Left, Top, Width and
// Height; entries without a fourth value read as 0 when their key is missing.
constexpr TNumberKey kNumberKeys[] = {
    {"Program", "", &TAppData::MainWindow},
    {"Window", "TitleWidth", &TAppData::TitleWidth},
    {"Window", "SourceWidth", &TAppData::SourceWidth},
    {"Window", "DestWidth", &TAppData::DestWidth},
    {"Window", "BackupResultWindow", &TAppData::BackupResultWindow},
    {"Window", "BackupResultWindowErrorHeight", &TAppData::BackupResultWindowErrorHeight},
    {"Window", "BackupResultCopyWindow", &TAppData::BackupResultCopyWindow},
    {"Window", "BackupResultMirroringWindow", &TAppData::BackupResultMirroringWindow},
    {"Window", "BackupResultErrorWindow", &TAppData::BackupResultErrorWindow},
    {"Window", "Analysis", &TAppData::AnalysisWindow},
    {"Window", "PreviewWindow", &TAppData::PreviewWindow},
    {"Window", "PreviewCopyWindow", &TAppData::PreviewCopyWindow},
    {"Window", "PreviewMirroringWindow", &TAppData::PreviewMirroringWindow},
    {"Menu", "FileSelectWidth", &TAppData::ViewFileSelectWidth, 160},
    {"Menu", "BackupInfoPanelWidth", &TAppData::ViewBackupInfoPanelWidth, 160},
    {"Replace", "Type", &TAppData::ReplaceType, 1},
    {"ToolBar", "Icon", &TAppData::ToolBarImageSize, 16},
};

// The four numbers of a rectangle, in the order they are written.
constexpr std::pair<const char*, int32_t TWindowRect::*> kRectParts[] = {
    {"Left", &TWindowRect::Left},
    {"Top", &TWindowRect::Top},
    {"Width", &TWindowRect::Width},
    {"Height", &TWindowRect::Height},
};

// For a rectangle each part is read under Key plus its suffix with default 0, e.g. PreviewWindow
// reads PreviewWindowLeft through PreviewWindowHeight; otherwise the one integer key is read with
// ReadDefault.
void ReadNumber(const TIniFile& ini, const TNumberKey& key, TAppData& a) {
  if (const auto* rect = std::get_if<TWindowRect TAppData::*>(&key.Field)) {
    for (const auto& [suffix, part] : kRectParts) {
      (a.*(*rect)).*part = ini.ReadInteger(key.Section, std::string(key.Key) + suffix, 0);
    }
  } else {
    a.*std::get<int32_t TAppData::*>(key.Field) =
        ini.ReadInteger(key.Section, key.Key, key.ReadDefault);
  }
}

// Mirrors ReadNumber key for key and in the same suffix order, so a written rectangle reads back
// unchanged.
void WriteNumber(TIniFile& ini, const TNumberKey& key, const TAppData& a) {
  if (const auto* rect = std::get_if<TWindowRect TAppData::*>(&key.Field)) {
    for (const auto& [suffix, part] : kRectParts) {
      ini.WriteInteger(key.Section, std::string(key.Key) + suffix, (a.*(*rect)).*part);
    }
  } else {
    ini.WriteInteger(key.Section, key.Key, a.*std::get<int32_t TAppData::*>(key.Field));
  }
}

// Each flag names its read default, and every one matches the member initialiser in TAppData, so a
// missing key and a fresh object agree; the same holds for the numeric defaults above.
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

// These members hold raw bytes of any value, so they go through ToHex on writing and FromHex on
// reading instead of being stored as text.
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

// Written as the count key plus numbered lines: FileNum, File0, File1, ... and Number, List0,
// List1, ...
constexpr TListKey kListKeys[] = {
    {"FileSelectView", "FileNum", "File", &TAppData::FileSelectViewList, true},
    {"SelectFontList", "Number", "List", &TAppData::SelectFileTreeViewFontList, false},
};

constexpr std::string_view kTabEscape = "\\#t\\";

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so replacement text that contains From is not
  // scanned again; one pass over a line with one TAB yields one escape.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Upper-case digits, high nibble first: a byte of value 200 gives 200 >> 4 = 12 and 200 & 15 = 8,
// so "C8"; no bytes give an empty string.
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

// Takes both cases, though ToHex writes only upper case; any other character gives -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A stored layout that is no hexadecimal text is no layout: the window starts with its
// default one.
std::string FromHex(const std::string& hex) {
  // An odd length cannot be whole bytes, so the value is dropped; "C8" decodes to one byte of
  // value 200.
  if (hex.size() % 2 != 0) {
    return {};
  }
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    // One bad digit anywhere discards the bytes already decoded, not just the rest.
    if (high < 0 || low < 0) {
      return {};
    }
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

}  // namespace

namespace {

// Appends "/" unless the program folder is the root, so "/opt/kiv" gives "/opt/kiv/" while "/"
// stays "/".
std::string DefaultDataFilePath(TSystemInfo& systemInfo) {
  const std::string folder = systemInfo.ProgramFolder();
  return folder == "/" ? folder : folder + "/";
}

}  // namespace

// Only pointers to both services are kept, so they must outlive this object; every member other
// than DataFilePath starts at its initialiser.
TAppData::TAppData(TSystemInfo& systemInfo, TFileSystem& fileSystem)
    : DataFilePath(DefaultDataFilePath(systemInfo)),
      FSystemInfo(&systemInfo),
      FFileSystem(&fileSystem) {}

// Registry mode never survives this call, whatever the caller set before.
void TAppData::ReadIsRegistry() { IsRegistry = false; }

std::string TAppData::GetIniFileName() const {
  // An explicit file name wins even in application-data mode.
  if (!StorageFileName.empty()) {
    return StorageFileName;
  }
  return ProgramFilePath(*FSystemInfo, IsAppDataFolder, kAppDataFileName);
}

void TAppData::Read() {
  const TIniFile ini(GetIniFileName(), TTextEncoding::teUtf16LE, *FFileSystem);
  for (const TNumberKey& key : kNumberKeys) {
    ReadNumber(ini, key, *this);
  }
  // A stored state outside 0..2 becomes wsNormal, so a value such as 5 or -1 never reaches
  // WindowState as an out-of-range enum.
  const int32_t state = ini.ReadInteger("Program", "WindowState", wsNormal);
  WindowState = state >= wsNormal && state <= wsMaximized ? static_cast<TWindowShowState>(state)
                                                          : wsNormal;
  for (const TBoolKey& key : kBoolKeys) {
    this->*key.Field = ini.ReadBool(key.Section, key.Key, key.ReadDefault);
  }
  // The default is recomputed from the program folder, the same value the constructor gives.
  DataFilePath = ini.ReadString("File", "DataFilePath", DefaultDataFilePath(*FSystemInfo));
  for (const TTextKey& key : kTextKeys) {
    this->*key.Field = ini.ReadString(key.Section, key.Key, "");
  }
  for (const TBytesKey& key : kBytesKeys) {
    // A missing key reads as "", which FromHex turns into an empty layout.
    this->*key.Field = FromHex(ini.ReadString("Window", key.Key, ""));
  }
  for (const TListKey& list : kListKeys) {
    std::vector<std::string>& lines = this->*list.Field;
    lines = ReadNumberedList(ini, list.Section, list.CountKey, list.LinePrefix);
    // The escape is undone here, so the members hold real TAB characters between category and
    // path.
    if (list.IsTabEscaped) {
      for (std::string& line : lines) {
        line = ReplaceAll(std::move(line), kTabEscape, "\t");
      }
    }
  }
}

void TAppData::Write() {
  // The folder is created only for the default application-data file; an explicit StorageFileName
  // is used as given, and a nonzero code from CreateDirs aborts before the file is touched.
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
  // The lock taken above lasts until Write returns, covering both this read and UpdateFile.
  TIniFile ini(file, TTextEncoding::teUtf16LE, *FFileSystem);
  ini.SetEncoding(TTextEncoding::teUtf16LE);

  for (const TNumberKey& key : kNumberKeys) {
    WriteNumber(ini, key, *this);
  }
  // Written as its ordinal, which Read checks against 0..2.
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
    // Old numbered lines go first; otherwise a list that shrank from 5 lines to 3 would leave
    // File3 and File4 behind.
    DeleteNumberedKeys(ini, list.Section, list.LinePrefix);
    ini.WriteInteger(list.Section, list.CountKey, static_cast<int32_t>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
      // TAB becomes the escape only for the file-selection list, the inverse of Read.
      ini.WriteString(list.Section, list.LinePrefix + std::to_string(i),
                      list.IsTabEscaped ? ReplaceAll(lines[i], "\t", kTabEscape) : lines[i]);
    }
  }
  // Saves the whole edited file in one step, after every table has been written.
  ini.UpdateFile();
}

}  // namespace kiv
