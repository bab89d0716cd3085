#include "settings/BackupInfoListFile.h"

#include <charconv>
#include <limits>

#include "crypto/SuiteCipher.h"
#include "platform/FileSystem.h"
#include "platform/KivError.h"
#include "platform/TextCodec.h"
#include "settings/Func.h"

namespace kiv {
namespace {

const char* const kHeaderWord = "KivBackup";
const char* const kSettingsSection = "[バックアップ設定]";
const char* const kFileSection = "[ファイル設定]";
constexpr int kFileSectionEmptyLines = 17;
// Lines +0 to +21 of an entry block come before its four counted pattern lists.
constexpr size_t kFixedBlockLines = 22;

std::string LineNumberMessage(size_t index) {
  return "設定ファイルの形式が正しくありません（" + std::to_string(index + 1) + "行目）";
}

// The values of a tab-separated line; values past the last slot the format uses are dropped.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> values;
  StringToken(line, "\t", values, 255);
  return values;
}

// Walks the lines of a file; every access past the end or of a malformed number is a
// format error naming the line, never an out-of-range read.
class TLineCursor {
 public:
  explicit TLineCursor(const std::vector<std::string>& lines) : FLines(lines) {}

  size_t Position() const { return FPosition; }
  void MoveTo(size_t position) { FPosition = position; }
  bool AtEnd() const { return FPosition >= FLines.size(); }
  bool Has(size_t offset) const { return FPosition + offset < FLines.size(); }

  const std::string& Line(size_t offset) const {
    if (!Has(offset)) {
      throw TKivError(LineNumberMessage(FPosition + offset));
    }
    return FLines[FPosition + offset];
  }
  // Value Index of the tab-separated line; a value the line does not have is empty.
  std::string Value(size_t offset, size_t index) const {
    const std::vector<std::string> values = SplitTabs(Line(offset));
    return index < values.size() ? values[index] : std::string();
  }
  int32_t Number(size_t offset, size_t index = 0) const {
    int32_t value = 0;
    if (!TryNumber(Value(offset, index), value)) {
      throw TKivError(LineNumberMessage(FPosition + offset));
    }
    return value;
  }
  bool Bool(size_t offset, size_t index = 0) const { return Number(offset, index) != 0; }
  // An ordinal of an enumeration with Count members.
  int Ordinal(size_t offset, size_t index, int count) const {
    const int32_t value = Number(offset, index);
    if (value < 0 || value >= count) {
      throw TKivError(LineNumberMessage(FPosition + offset));
    }
    return value;
  }

  static bool TryNumber(const std::string& text, int32_t& value) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') {
      ++first;
    }
    const auto [end, error] = std::from_chars(first, last, value);
    return first != last && error == std::errc() && end == last;
  }

 private:
  const std::vector<std::string>& FLines;
  size_t FPosition = 0;
};

std::string DecodeSecret(const std::string& stored) {
  return stored.empty() ? std::string() : CipherDecodeString(stored, ProgramKey());
}

std::string EncodeSecret(const std::string& plain) {
  return plain.empty() ? std::string() : CipherEncodeString(plain, ProgramKey());
}

// The title is the line without its first and last character, brackets or not. Characters,
// not bytes: a hand-edited line without brackets must not lose half of a multi-byte
// character. A line shorter than two characters gives an empty title.
std::string TitleOf(const std::string& line) {
  const auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  if (line.empty()) {
    return {};
  }
  // A character is a lead byte and its continuation bytes (three at most in UTF-8).
  size_t first = 1;
  while (first < line.size() && first < 4 && isContinuation(line[first])) {
    ++first;
  }
  size_t last = line.size() - 1;
  for (int i = 0; i < 3 && last > first && isContinuation(line[last]); ++i) {
    --last;
  }
  return last <= first ? std::string() : line.substr(first, last - first);
}

// Reads the four counted pattern lists starting at the cursor's line Offset; returns the
// offset of the line after the last pattern line.
size_t ReadPatternLists(const TLineCursor& cursor, size_t offset, TBackupInfo& info) {
  std::vector<std::string>* lists[] = {
      &info.SubJectFileCondition.ConditionList, &info.SubJectFileCondition.NoConditionList,
      &info.SubJectFolderCondition.ConditionList, &info.SubJectFolderCondition.NoConditionList};
  for (std::vector<std::string>* list : lists) {
    const int32_t count = cursor.Number(offset);
    // A count beyond the lines that follow is a damaged file, not a reason to allocate.
    if (count < 0 || !cursor.Has(offset + count)) {
      throw TKivError(LineNumberMessage(cursor.Position() + offset));
    }
    ++offset;
    for (int32_t i = 0; i < count; ++i) {
      list->push_back(cursor.Line(offset++));
    }
  }
  return offset;
}

size_t ReadCurrentBlock(const TLineCursor& c, TBackupInfo& info) {
  info.Title = TitleOf(c.Line(0));
  info.InputSourceFolder = c.Line(1);
  info.InputDestFolder = c.Line(2);
  info.IsSubFolder = c.Bool(3);
  TBackupCondition& condition = info.BackupCondition;
  condition.IsMirroring = c.Bool(4);
  condition.BackupType = static_cast<TBackupType>(c.Ordinal(5, 0, 2));
  condition.IsTime = c.Bool(5, 1);
  condition.IsNew = c.Bool(5, 2);
  condition.IsSize = c.Bool(5, 3);
  if (!c.Value(5, 4).empty()) {  // absent in files older than the option
    condition.IsDifferTime = c.Bool(5, 4);
  }
  info.IsOverrideHistory = c.Bool(6, 0);
  info.OverrideHistoryFormat = c.Value(6, 1);
  info.OverrideHistoryPeriod = c.Number(6, 2);
  info.IsOverrideHistoryFolder = c.Bool(6, 3);
  info.InputOverrideHistoryFolder = c.Value(6, 4);
  info.IsHighSpeedFileCheck = c.Bool(7);
  info.IsOverrideWarning = c.Bool(8);
  if (!c.Line(9).empty()) {
    info.IsArchiver = c.Bool(9, 0);
    info.ArchiverFileName = c.Value(9, 1);
    if (!c.Value(9, 2).empty()) {  // absent in files older than the archiver mode
      info.ArchiverMode = static_cast<TArchiverMode>(c.Ordinal(9, 2, 2));
    }
  }
  if (!c.Line(10).empty()) {
    info.IsCipher = c.Bool(10, 0);
    info.CipherKind = static_cast<TCipherType>(c.Ordinal(10, 1, 2));
    info.CipherKey = DecodeSecret(c.Value(10, 2));
    info.CipherAlgorism = c.Value(10, 3);
  }
  info.IsDestFileProtection = c.Bool(11);
  info.IsNetworkLogin = c.Bool(12, 0);
  info.NetworkLoginName = c.Value(12, 1);
  info.NetworkLoginPassword = DecodeSecret(c.Value(12, 2));
  info.IsNetworkLogoff = c.Bool(12, 3);
  if (!c.Value(12, 4).empty()) {  // absent in files older than source log-in
    info.IsSourceNetworkLogin = c.Bool(12, 4);
    info.SourceNetworkLoginName = c.Value(12, 5);
    info.SourceNetworkLoginPassword = DecodeSecret(c.Value(12, 6));
    info.IsSourceNetworkLogoff = c.Bool(12, 7);
  }
  info.IsVolumeLabelCheck = c.Bool(13, 0);
  info.VolumeLabel = c.Value(13, 1);
  // Lines +14 and +16 came later; an old or odd value there keeps reading going.
  int32_t value = 0;
  info.IsVolumeShadowCopy = c.Has(14) && TLineCursor::TryNumber(c.Value(14, 0), value) && value != 0;
  if (c.Has(16) && TLineCursor::TryNumber(c.Value(16, 0), value)) {
    info.IsRecycleBin = value != 0;
  }
  return ReadPatternLists(c, kFixedBlockLines, info);
}

size_t ReadVersion1Block(const TLineCursor& c, TBackupInfo& info) {
  info.Title = TitleOf(c.Line(0));
  info.InputSourceFolder = c.Line(1);
  info.InputDestFolder = c.Line(2);
  const size_t valueCount = SplitTabs(c.Line(3)).size();
  TBackupCondition& condition = info.BackupCondition;
  info.IsSubFolder = c.Bool(3, 0);
  info.IsHighSpeedFileCheck = c.Bool(3, 1);
  condition.BackupType = static_cast<TBackupType>(c.Ordinal(3, 2, 2));
  condition.IsTime = c.Bool(3, 3);
  condition.IsNew = c.Bool(3, 4);
  condition.IsSize = c.Bool(3, 5);
  condition.IsMirroring = c.Bool(3, 6);
  info.IsOverrideHistory = c.Bool(3, 7);
  info.OverrideHistoryFormat = c.Value(3, 8);
  info.IsOverrideWarning = c.Bool(3, 9);
  // Later options were appended in groups; a line written before a group keeps defaults.
  if (valueCount >= 12) {
    info.IsArchiver = c.Bool(3, 10);
    info.ArchiverFileName = c.Value(3, 11);
  }
  if (valueCount >= 13) {
    info.OverrideHistoryPeriod = c.Number(3, 12);
  }
  if (valueCount >= 17) {
    info.IsCipher = c.Bool(3, 13);
    info.CipherKind = static_cast<TCipherType>(c.Ordinal(3, 14, 2));
    info.CipherKey = DecodeSecret(c.Value(3, 15));
    info.CipherAlgorism = c.Value(3, 16);
  }
  if (valueCount >= 19) {
    info.IsOverrideHistoryFolder = c.Bool(3, 17);
    info.InputOverrideHistoryFolder = c.Value(3, 18);
  }
  if (valueCount >= 20) {
    info.IsDestFileProtection = c.Bool(3, 19);
  }
  if (valueCount >= 21) {
    info.IsNetworkLogin = c.Bool(3, 20);
    info.NetworkLoginName = c.Value(3, 21);
    info.NetworkLoginPassword = DecodeSecret(c.Value(3, 22));
  }
  if (valueCount >= 25) {
    info.IsVolumeLabelCheck = c.Bool(3, 23);
    info.VolumeLabel = c.Value(3, 24);
  }
  if (valueCount >= 26) {
    info.IsNetworkLogoff = c.Bool(3, 25);
  }
  return ReadPatternLists(c, 4, info);
}

// Old files may end with the file section or blank lines; they hold no further entry.
bool OnlyTrailerLeft(const std::vector<std::string>& lines, size_t position) {
  for (size_t i = position; i < lines.size(); ++i) {
    if (lines[i] == kFileSection) {
      return true;
    }
    if (!lines[i].empty()) {
      return false;
    }
  }
  return true;
}

std::string Flag(bool value) { return value ? "1" : "0"; }

// A text that would split its line (or its value) would corrupt every entry after it.
void CheckText(const TBackupInfo& info, const std::string& text, bool sharesLine) {
  if (text.find_first_of(sharesLine ? "\r\n\t" : "\r\n") != std::string::npos) {
    throw TKivError("設定に使用できない文字（改行またはタブ）が含まれています: [" + info.Title + "]");
  }
}

// Secrets are enciphered as CP932 bytes. "?" in place of a character CP932 lacks, or a
// look-alike in place of one it only approximates, would store another password than the
// one entered, and the log-in or the decryption would fail later with no hint why.
void CheckSecret(const TBackupInfo& info, const std::string& secret, const char* what) {
  std::string bytes;
  if (!TryUtf8ToCp932(secret, bytes)) {
    throw TKivError(std::string(what) +
                    "にShift-JIS（CP932）で保存できない文字が含まれています: [" + info.Title + "]");
  }
}

void CheckEntry(const TBackupInfo& info) {
  CheckSecret(info, info.CipherKey, "暗号化キー");
  CheckSecret(info, info.NetworkLoginPassword, "ネットワークログインのパスワード");
  CheckSecret(info, info.SourceNetworkLoginPassword, "バックアップ元ネットワークログインのパスワード");
  for (const std::string* text : {&info.Title, &info.InputSourceFolder, &info.InputDestFolder}) {
    CheckText(info, *text, false);
  }
  for (const std::string* text :
       {&info.OverrideHistoryFormat, &info.InputOverrideHistoryFolder, &info.ArchiverFileName,
        &info.CipherAlgorism, &info.NetworkLoginName, &info.SourceNetworkLoginName,
        &info.VolumeLabel}) {
    CheckText(info, *text, true);
  }
  for (const auto* list :
       {&info.SubJectFileCondition.ConditionList, &info.SubJectFileCondition.NoConditionList,
        &info.SubJectFolderCondition.ConditionList, &info.SubJectFolderCondition.NoConditionList}) {
    for (const std::string& line : *list) {
      CheckText(info, line, false);
    }
  }
}

void WriteBlock(const TBackupInfo& info, std::vector<std::string>& lines) {
  const TBackupCondition& condition = info.BackupCondition;
  const std::string t = "\t";
  lines.push_back("[" + info.Title + "]");
  lines.push_back(info.InputSourceFolder);
  lines.push_back(info.InputDestFolder);
  lines.push_back(Flag(info.IsSubFolder));
  lines.push_back(Flag(condition.IsMirroring));
  lines.push_back(std::to_string(condition.BackupType) + t + Flag(condition.IsTime) + t +
                  Flag(condition.IsNew) + t + Flag(condition.IsSize) + t +
                  Flag(condition.IsDifferTime) + t);
  lines.push_back(Flag(info.IsOverrideHistory) + t + info.OverrideHistoryFormat + t +
                  std::to_string(info.OverrideHistoryPeriod) + t +
                  Flag(info.IsOverrideHistoryFolder) + t + info.InputOverrideHistoryFolder + t);
  lines.push_back(Flag(info.IsHighSpeedFileCheck) + t);
  lines.push_back(Flag(info.IsOverrideWarning) + t + t + t);
  lines.push_back(Flag(info.IsArchiver) + t + info.ArchiverFileName + t +
                  std::to_string(info.ArchiverMode) + t + t);
  lines.push_back(Flag(info.IsCipher) + t + std::to_string(info.CipherKind) + t +
                  EncodeSecret(info.CipherKey) + t + info.CipherAlgorism + t);
  lines.push_back(Flag(info.IsDestFileProtection));
  lines.push_back(Flag(info.IsNetworkLogin) + t + info.NetworkLoginName + t +
                  EncodeSecret(info.NetworkLoginPassword) + t + Flag(info.IsNetworkLogoff) + t +
                  Flag(info.IsSourceNetworkLogin) + t + info.SourceNetworkLoginName + t +
                  EncodeSecret(info.SourceNetworkLoginPassword) + t +
                  Flag(info.IsSourceNetworkLogoff));
  lines.push_back(Flag(info.IsVolumeLabelCheck) + t + info.VolumeLabel);
  lines.push_back(Flag(info.IsVolumeShadowCopy));
  lines.push_back("");
  lines.push_back(Flag(info.IsRecycleBin));
  lines.push_back("\t\t\t\t");
  lines.push_back("\t\t");
  lines.insert(lines.end(), 3, "");
  for (const auto* list :
       {&info.SubJectFileCondition.ConditionList, &info.SubJectFileCondition.NoConditionList,
        &info.SubJectFolderCondition.ConditionList, &info.SubJectFolderCondition.NoConditionList}) {
    lines.push_back(std::to_string(list->size()));
    lines.insert(lines.end(), list->begin(), list->end());
  }
}

}  // namespace

void CheckStorableEntry(const TBackupInfo& info) { CheckEntry(info); }

TBackupInfoListFile::TBackupInfoListFile() : FFileSystem(TFileSystem::Default()) {}

TBackupInfoListFile::TBackupInfoListFile(TFileSystem& fileSystem) : FFileSystem(fileSystem) {}

TBackupInfoList& TBackupInfoListFile::List() {
  if (BackupInfoList == nullptr) {
    throw TKivError("TBackupInfoListFile: BackupInfoList is not set");
  }
  return *BackupInfoList;
}

void TBackupInfoListFile::Read() {
  ClearBackupInfoList();
  ReadBackupInfoList();
}

void TBackupInfoListFile::AddRead() { ReadBackupInfoList(); }

void TBackupInfoListFile::ClearBackupInfoList() { List().Clear(); }

void TBackupInfoListFile::ReadBackupInfoList() {
  TBackupInfoList& list = List();
  const std::string bytes = FFileSystem.ReadWholeFile(FileName);
  try {
    FromStringList(list, SplitLines(DecodeText(bytes).Text));
  } catch (const TKivError& error) {
    throw TKivError(FileName + "\r\n" + error.what());
  }
}

void TBackupInfoListFile::Write() {
  std::vector<std::string> lines;
  ToStringList(List(), lines);
  SaveWholeFile(FFileSystem, FileName, EncodeUtf16LELines(lines));
}

void TBackupInfoListFile::FromStringList(TBackupInfoList& list,
                                         const std::vector<std::string>& lines) {
  TLineCursor cursor(lines);
  const std::string major = cursor.Value(0, 2);
  const std::string minor = cursor.Value(0, 3);
  if (major == "1" && minor == "0") {
    cursor.MoveTo(1);
    while (!OnlyTrailerLeft(lines, cursor.Position())) {
      auto info = std::make_unique<TBackupInfo>();
      const size_t next = cursor.Position() + ReadVersion1Block(cursor, *info);
      list.Add(std::move(info));
      cursor.MoveTo(next);
    }
    return;
  }
  const int32_t count = cursor.Number(2);
  if (count < 0) {
    throw TKivError(LineNumberMessage(2));
  }
  cursor.MoveTo(3);
  for (int32_t i = 0; i < count; ++i) {
    auto info = std::make_unique<TBackupInfo>();
    const size_t next = cursor.Position() + ReadCurrentBlock(cursor, *info);
    list.Add(std::move(info));
    cursor.MoveTo(next);
  }
}

void TBackupInfoListFile::ToStringList(const TBackupInfoList& list,
                                       std::vector<std::string>& lines) {
  for (int i = 0; i < list.Count(); ++i) {
    CheckEntry(list.Get(i));
  }
  lines.push_back(std::string(kHeaderWord) + "\tVer.\t3\t0");
  lines.push_back(kSettingsSection);
  lines.push_back(std::to_string(list.Count()));
  for (int i = 0; i < list.Count(); ++i) {
    WriteBlock(list.Get(i), lines);
  }
  lines.push_back(kFileSection);
  lines.insert(lines.end(), kFileSectionEmptyLines, "");
}

}  // namespace kiv
