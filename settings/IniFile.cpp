/*
 * Parses an ini text into a preamble and an ordered list of sections, each an ordered list of
 * lines. Comments and lines that hold no key are kept as keyless lines, so UpdateFile writes them
 * back. Section and key lookups compare ASCII letters without regard to case, and the first match
 * wins. Writes change only the in-memory lines until UpdateFile turns them into CRLF text in
 * FEncoding. FEncoding starts as the new-file encoding and becomes the loaded file's own encoding
 * once Load runs.
 */
#include "settings/IniFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/AsciiCase.h"

namespace kiv {
namespace {

// Only spaces and tabs are stripped; a line of nothing else gives empty.
std::string Trim(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) {
    return {};
  }
  const size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

// Accepts an optional sign, then an optional "$" or "0x" prefix, then only digits. "-$10" gives
// -16 and "0x80000000" gives INT32_MIN. Decimal "2147483648" fails. A bare "$" or "0x" keeps its
// prefix and fails on the non-digit.
bool ParseInteger(const std::string& text, int32_t& result) {
  std::string number = Trim(text);
  bool negative = false;
  if (!number.empty() && (number[0] == '-' || number[0] == '+')) {
    negative = number[0] == '-';
    number.erase(0, 1);
  }
  int base = 10;
  if (number.size() > 1 && number[0] == '$') {
    base = 16;
    number.erase(0, 1);
  } else if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
    base = 16;
    number.erase(0, 2);
  }
  if (number.empty()) {
    return false;
  }
  for (const char c : number) {
    const bool digit = c >= '0' && c <= '9';
    const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit && !(base == 16 && hex)) {
      return false;
    }
  }
  // strtoll sets errno only on overflow, so a value left over from an earlier call must be cleared
  // first.
  errno = 0;
  const long long value = std::strtoll(number.c_str(), nullptr, base);
  if (errno == ERANGE) {
    return false;
  }
  const long long signedValue = negative ? -value : value;
  if (base == 16 && !negative && signedValue > INT32_MAX && signedValue <= UINT32_MAX) {
    result = static_cast<int32_t>(static_cast<uint32_t>(signedValue));  // "$FFFFFFFF" is -1
    return true;
  }
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) {
    return false;
  }
  result = static_cast<int32_t>(signedValue);
  return true;
}

// Turns UTF-16 LE into BE pair by pair, and the mark FF FE becomes FE FF.
std::string SwapUtf16Bytes(std::string bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    std::swap(bytes[i], bytes[i + 1]);
  }
  return bytes;
}

}  // namespace

// A missing file or a directory leaves the object empty, still with newFileEncoding. Failures of
// ReadWholeFile are not caught here.
TIniFile::TIniFile(std::string fileName, TTextEncoding newFileEncoding, TFileSystem& fileSystem)
    : FFileName(std::move(fileName)), FEncoding(newFileEncoding), FFileSystem(fileSystem) {
  if (FFileSystem.Exists(FFileName) && !FFileSystem.IsDirectory(FFileName)) {
    Load(FFileSystem.ReadWholeFile(FFileName));
  }
}

void TIniFile::Load(const std::string& bytes) {
  const TDecodedText decoded = DecodeText(bytes);
  FEncoding = decoded.Encoding;
  TSection* current = nullptr;
  for (const std::string& rawLine : SplitLines(decoded.Text)) {
    const std::string line = Trim(rawLine);
    if (line.empty()) {
      continue;
    }
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // A header without "]" takes the rest of the line as its name.
      const std::string name = Trim(line.substr(1, close == std::string::npos ? std::string::npos
                                                                             : close - 1));
      // A repeated section continues the first one: lookups only ever see the first.
      current = FindSection(name);
      if (!current) {
        FSections.push_back({name, {}});
        current = &FSections.back();
      }
      continue;
    }
    std::vector<TLine>& lines = current ? current->Lines : FPreamble;
    const size_t equal = line.find('=');
    // Comments, lines without "=" and lines with an empty key are kept whole, with an empty Key.
    // Their leading blanks are lost to the trim.
    if (line[0] == ';' || line[0] == '#' || equal == std::string::npos ||
        Trim(line.substr(0, equal)).empty()) {
      lines.push_back({std::string(), line});
    } else {
      lines.push_back({Trim(line.substr(0, equal)), Trim(line.substr(equal + 1))});
    }
  }
}

const TIniFile::TSection* TIniFile::FindSection(const std::string& name) const {
  for (const TSection& section : FSections) {
    if (AsciiSameText(section.Name, name)) {
      return &section;
    }
  }
  return nullptr;
}

TIniFile::TSection* TIniFile::FindSection(const std::string& name) {
  // Shares the search of the const overload instead of repeating it.
  return const_cast<TSection*>(static_cast<const TIniFile*>(this)->FindSection(name));
}

// Skips keyless lines, so comment text never matches a key.
const TIniFile::TLine* TIniFile::FindLine(const TSection& section, const std::string& key) {
  for (const TLine& line : section.Lines) {
    if (!line.Key.empty() && AsciiSameText(line.Key, key)) {
      return &line;
    }
  }
  return nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  const TSection* found = FindSection(section);
  const TLine* line = found ? FindLine(*found, key) : nullptr;
  if (!line) {
    return defaultValue;
  }
  const std::string& value = line->Value;
  // Quotes are removed only when the same quote opens and closes: "'x'" gives x, but "\"x'" stays
  // as it is. Writing never adds quotes, so a value written with matching outer quotes reads back
  // without them.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                              int32_t defaultValue) const {
  // A key that is present but holds no number also gives the default. ReadBool builds on this, so
  // any nonzero number is true and "true" gives the default.
  if (!ValueExists(section, key)) {
    return defaultValue;
  }
  int32_t value = 0;
  return ParseInteger(ReadString(section, key, std::string()), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  TSection* found = FindSection(section);
  // New sections go to the end of the file, and new keys go to the end of their section.
  if (!found) {
    FSections.push_back({section, {}});
    found = &FSections.back();
  }
  if (TLine* line = const_cast<TLine*>(FindLine(*found, key))) {
    line->Value = value;
  } else {
    found->Lines.push_back({key, value});
  }
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& section) const {
  return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  const TSection* found = FindSection(section);
  return found && FindLine(*found, key);
}

std::vector<std::string> TIniFile::Sections() const {
  std::vector<std::string> names;
  for (const TSection& section : FSections) {
    names.push_back(section.Name);
  }
  return names;
}

std::vector<std::string> TIniFile::Keys(const std::string& section) const {
  std::vector<std::string> keys;
  if (const TSection* found = FindSection(section)) {
    for (const TLine& line : found->Lines) {
      if (!line.Key.empty()) {
        keys.push_back(line.Key);
      }
    }
  }
  return keys;
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  if (TSection* found = FindSection(section)) {
    // Removes every matching line. Since a repeated section is merged into the first on Load, that
    // section can hold the same key twice.
    std::erase_if(found->Lines, [&](const TLine& line) {
      return !line.Key.empty() && AsciiSameText(line.Key, key);
    });
  }
}

void TIniFile::EraseSection(const std::string& section) {
  std::erase_if(FSections, [&](const TSection& s) { return AsciiSameText(s.Name, section); });
}

void TIniFile::UpdateFile() {
  std::vector<std::string> lines;
  auto addLines = [&lines](const std::vector<TLine>& source) {
    for (const TLine& line : source) {
      lines.push_back(line.Key.empty() ? line.Value : line.Key + "=" + line.Value);
    }
  };
  addLines(FPreamble);
  for (const TSection& section : FSections) {
    // No blank line comes before the first header when there is no preamble.
    if (!lines.empty()) {
      lines.emplace_back();  // a blank line between sections, as people write them
    }
    lines.push_back("[" + section.Name + "]");
    addLines(section.Lines);
  }

  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  // A value with bytes that are not UTF-8 (a path from a Latin-1 disk) would make a UTF-8
  // file read as CP932 next time, garbling every other value: it loses those bytes instead.
  text = ToValidUtf8(text);
  std::string bytes;
  TTextEncoding written = FEncoding;
  switch (FEncoding) {
    case TTextEncoding::teUtf16LE:
      bytes = EncodeUtf16LELines(lines);
      break;
    case TTextEncoding::teUtf16BE:
      // The LE mark "\xFF\xFE" is swapped together with the text into the BE mark.
      bytes = SwapUtf16Bytes("\xFF\xFE" + Utf8ToUtf16LE(text));
      break;
    case TTextEncoding::teUtf8:
      bytes = "\xEF\xBB\xBF" + text;
      break;
    case TTextEncoding::teUtf8NoMark:
      bytes = text;
      break;
    case TTextEncoding::teCp932:
      // "?" in place of a character would change a path the user set; every reader of
      // the suite takes valid UTF-8 without a mark, so the file changes its encoding.
      if (!TryUtf8ToCp932(text, bytes)) {
        written = TTextEncoding::teUtf8NoMark;
        bytes = text;
      }
      break;
  }
  SaveWholeFile(FFileSystem, FFileName, bytes);
  // Set only after SaveWholeFile returns, so a save that throws keeps the old encoding for the
  // next attempt.
  FEncoding = written;
}

// Stops at the first missing index: a count of 3 with only keys 0 and 2 gives one entry. A
// negative count or one that is no number gives none.
std::vector<std::string> ReadNumberedList(const TIniFile& ini, const std::string& section,
                                          const std::string& countKey, const std::string& prefix) {
  std::vector<std::string> lines;
  const int32_t count = ini.ReadInteger(section, countKey, 0);
  for (int32_t i = 0; i < count; ++i) {
    const std::string key = prefix + std::to_string(i);
    if (!ini.ValueExists(section, key)) {
      break;
    }
    lines.push_back(ini.ReadString(section, key, std::string()));
  }
  return lines;
}

// Deletes only a key that is the prefix followed by at least one digit and nothing else.
// "HistoryFile12" goes, but the count key "HistoryFileNum" stays. Keys() returns a copy, so
// deleting inside the loop is fine.
void DeleteNumberedKeys(TIniFile& ini, const std::string& section, const std::string& prefix) {
  for (const std::string& key : ini.Keys(section)) {
    if (key.size() > prefix.size() && AsciiSameText(key.substr(0, prefix.size()), prefix) &&
        key.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
      ini.DeleteKey(section, key);
    }
  }
}

}  // namespace kiv
