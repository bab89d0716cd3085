#include "settings/Func.h"

#include <algorithm>

#include "platform/AsciiCase.h"
#include "settings/IniFile.h"

namespace kiv {
namespace {

// A value that holds its own token (an environment variable naming itself) would expand
// for ever; after this many expansions the name counts as one that cannot be expanded.
constexpr int kMaxExpansions = 64;

// A value holding its own token twice doubles the name with every expansion, so the
// expansion limit alone would still let the name grow to 2^64 copies. No path is longer
// than this (the longest a Windows path can be, in characters; counted here in bytes); a
// longer expansion is one
// that cannot be expanded.
constexpr size_t kMaxExpandedLength = 32767;

// Windows returns no value at all for an environment variable longer than its buffer.
constexpr size_t kMaxEnvironmentUnits = 1023;


}  // namespace

size_t FindNoCase(const std::string& text, const std::string& needle, size_t start) {
  if (needle.empty() || needle.size() > text.size()) {
    return std::string::npos;
  }
  for (size_t i = start; i + needle.size() <= text.size(); ++i) {
    bool same = true;
    for (size_t j = 0; j < needle.size() && same; ++j) {
      same = AsciiUpper(text[i + j]) == AsciiUpper(needle[j]);
    }
    if (same) {
      return i;
    }
  }
  return std::string::npos;
}

std::string ReplaceAllNoCase(const std::string& text, const std::string& token,
                             const std::string& value) {
  std::string result;
  size_t from = 0;
  for (size_t at = FindNoCase(text, token, 0); at != std::string::npos;
       at = FindNoCase(text, token, from)) {
    result.append(text, from, at - from);
    result += value;
    from = at + token.size();
  }
  result.append(text, from, std::string::npos);
  return result;
}

namespace {

// Number of UTF-16 code units of a UTF-8 text: what a Windows character count measures.
size_t Utf16Units(const std::string& text) {
  size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) {
      units += byte >= 0xF0 ? 2 : 1;
    }
  }
  return units;
}

std::string SettingsBaseName(const std::string& settingsFile) {
  if (settingsFile.empty()) {
    return "LBK";
  }
  std::string name = settingsFile.substr(settingsFile.rfind('/') + 1);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) {
    name.erase(dot);
  }
  return name;
}

// Splits "...:section:key" from the right, so that a file part may itself hold ":".
bool SplitSectionAndKey(const std::string& text, std::string& head, std::string& section,
                        std::string& key) {
  const size_t keyColon = text.rfind(':');
  if (keyColon == std::string::npos || keyColon == 0) {
    return false;
  }
  const size_t sectionColon = text.rfind(':', keyColon - 1);
  if (sectionColon == std::string::npos) {
    return false;
  }
  head = text.substr(0, sectionColon);
  section = text.substr(sectionColon + 1, keyColon - sectionColon - 1);
  key = text.substr(keyColon + 1);
  return true;
}

std::string TokenValue(const std::string& token, const TInDirectContext& context);

std::string IniValue(const std::string& argument, const TInDirectContext& context) {
  std::string head;
  std::string section;
  std::string key;
  std::string file;
  if (!argument.empty() && argument.front() == '"') {
    // "file":section:key
    const size_t close = argument.find('"', 1);
    if (close == std::string::npos || close + 1 >= argument.size() ||
        argument[close + 1] != ':') {
      return {};
    }
    file = argument.substr(1, close - 1);
    if (!SplitSectionAndKey(argument.substr(close + 1), head, section, key) || !head.empty()) {
      return {};
    }
  } else if (!argument.empty() && argument.front() == '[') {
    // [inner token]rest:section:key; only these inner kinds name a place of their own.
    const size_t close = argument.find(']');
    if (close == std::string::npos ||
        !SplitSectionAndKey(argument.substr(close + 1), head, section, key)) {
      return {};
    }
    const std::string inner = argument.substr(1, close - 1);
    static const char* const kInnerKinds[] = {"WIN", "REG", "APP", "SLF", "LBK", "ENV", "SYS"};
    const std::string kind = inner.substr(0, 3);
    if (std::none_of(std::begin(kInnerKinds), std::end(kInnerKinds),
                     [&](const char* k) { return kind == k; })) {
      return {};
    }
    const std::string folder = TokenValue("<" + inner + ">", context);
    if (folder.empty()) {
      return {};
    }
    file = folder + head;
  } else {
    return {};
  }
  if (file.empty()) {
    return {};
  }
  try {
    const TIniFile ini(file, TTextEncoding::teUtf8NoMark, *context.FileSystem);
    return ini.ReadString(section, key, std::string());
  } catch (...) {
    return {};  // an unreadable ini file is a token that cannot be expanded
  }
}

// The value of one token "<KIND...>"; empty when it cannot be expanded.
std::string TokenValue(const std::string& token, const TInDirectContext& context) {
  const std::string kind = token.substr(1, 3);
  // "<KIND_argument>": the argument starts after the underscore.
  const std::string argument = token.size() > 6 ? token.substr(5, token.size() - 6) : std::string();
  if (kind == "VOL") {
    return context.Volumes->FindMountByLabel(argument);
  }
  if (kind == "SLF") {
    return context.SystemInfo->ProgramFolder();
  }
  if (kind == "LBK") {
    return SettingsBaseName(context.SettingsFileName);
  }
  if (kind == "WIN") {
    return context.SystemInfo->SpecialFolder(argument);
  }
  if (kind == "REG") {
    return {};  // no registry on Linux
  }
  if (kind == "APP") {
    std::string name = argument;
    std::replace(name.begin(), name.end(), '\\', '/');  // "path\name" of Windows settings
    return context.DesktopEntries->FindApplicationFolder(name);
  }
  if (kind == "INI") {
    return IniValue(argument, context);
  }
  if (kind == "ENV") {
    std::string value = context.SystemInfo->EnvironmentValue(argument);
    return Utf16Units(value) > kMaxEnvironmentUnits ? std::string() : value;
  }
  if (kind == "DAT") {
    return FormatDateTime(argument, NowBy(context.Clock));
  }
  if (kind == "SYS") {
    const std::string name = AsciiUpperCase(argument);
    if (name == "COMPUTERNAME") {
      return context.SystemInfo->ComputerName();
    }
    if (name == "USERNAME") {
      return context.SystemInfo->UserName();
    }
    return {};
  }
  return {};
}

template <typename TTokens>
int FillTokens(const std::string& text, const std::string& delimiter, TTokens& tokens,
               int maxIndex, auto&& store) {
  int count = 0;
  size_t from = 0;
  for (;;) {
    const size_t at = delimiter.empty() ? std::string::npos : text.find(delimiter, from);
    const size_t end = at == std::string::npos ? text.size() : at;
    if (count <= maxIndex) {
      store(count, text.substr(from, end - from));
    }
    ++count;
    if (at == std::string::npos) {
      return count;
    }
    from = at + delimiter.size();
  }
}

}  // namespace

int StringToken(const std::string& text, const std::string& delimiter,
                std::vector<std::string>& tokens, int maxIndex) {
  tokens.clear();
  return FillTokens(text, delimiter, tokens, maxIndex,
                    [&tokens](int, std::string piece) { tokens.push_back(std::move(piece)); });
}

int StringToken(const std::string& text, const std::string& delimiter,
                std::array<std::string, 256>& tokens, int maxIndex) {
  for (std::string& token : tokens) {
    token.clear();
  }
  maxIndex = std::min(maxIndex, static_cast<int>(tokens.size()) - 1);
  return FillTokens(text, delimiter, tokens, maxIndex, [&tokens](int index, std::string piece) {
    tokens[static_cast<size_t>(index)] = std::move(piece);
  });
}

bool IsInDirectFolder(const std::string& name) {
  return name.find('<') != std::string::npos && name.find('>') != std::string::npos;
}

std::string GetInDirectFolder(const std::string& name, const TInDirectContext& context) {
  try {
    std::string text = name;
    for (int expansions = 0; expansions <= kMaxExpansions; ++expansions) {
      const size_t open = text.find('<');
      if (open == std::string::npos) {
        return text;
      }
      const size_t close = text.find('>');
      if (close == std::string::npos || close < open) {
        return text;
      }
      if (expansions == kMaxExpansions) {
        return {};
      }
      const std::string token = text.substr(open, close - open + 1);
      const std::string kind = token.substr(1, 3);
      if (kind == "WPD") {
        return text;
      }
      const std::string value = TokenValue(token, context);
      if (value.empty()) {
        return {};
      }
      text = ReplaceAllNoCase(text, token, value);
      if (text.size() > kMaxExpandedLength) {
        return {};
      }
    }
    return {};
  } catch (...) {
    return {};
  }
}

bool GetWpdInDirectFolder(const std::string& name, std::string& device, std::string& path) {
  static const std::string kPrefix = "<WPD_";
  const size_t start = name.find(kPrefix);
  if (start == std::string::npos) {
    return false;
  }
  const size_t close = name.find('>', start + kPrefix.size());
  if (close == std::string::npos || close == start + kPrefix.size()) {
    return false;
  }
  device = name.substr(start + kPrefix.size(), close - start - kPrefix.size());
  path = name.substr(close + 1);
  return true;
}

}  // namespace kiv
