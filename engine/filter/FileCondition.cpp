/*
 * Turns one include or exclude line into a condition kind once, then tests file records or names
 * against it. The constructor sorts the line: bracketed lines go to ParseSpecial, which tries the
 * attribute names, then the SIZE, TERM and REGEX forms in that order and leaves ckNothing when
 * none fits; a folder line beginning with "/" becomes an absolute folder; anything else becomes a
 * wildcard pattern. Matches, MatchesName and RegexSearch then dispatch on the stored kind.
 * TNameRegex wraps one compiled PCRE2 expression together with its own match buffer.
 */
#include "engine/filter/FileCondition.h"

// This must be defined before pcre2.h is included so that the 8-bit code-unit functions are the
// ones declared.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <limits>
#include <new>

#include "platform/AsciiCase.h"
#include "platform/KivError.h"

namespace kiv {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits only; false for an empty text, any other character or an overflow.
bool ReadNumber(std::string_view text, int64_t& value) {
  if (text.empty()) {
    return false;
  }
  int64_t result = 0;
  for (char c : text) {
    if (!IsDigit(c)) {
      return false;
    }
    const int digit = c - '0';
    // result * 10 + digit stays within int64_t exactly when result <= (max - digit) / 10, so the
    // test rejects the overflow before the multiplication happens.
    if (result > (std::numeric_limits<int64_t>::max() - digit) / 10) {
      return false;
    }
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

// Does no checks of its own: the caller must have verified that start + count lies within Text and
// that those characters are digits.
int Digits(std::string_view text, size_t start, size_t count) {
  int value = 0;
  for (size_t i = start; i < start + count; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// "yyyymmdd" or "yyyymmddhhnnss"; false for anything that is not a real date-time.
bool ReadTermDate(std::string_view text, TDateTime& result) {
  // Any length other than 14 is read as a date alone with the time left at zero; for example,
  // "20240131" gives year 2024, month 1, day 31 at 00:00:00.
  for (char c : text) {
    if (!IsDigit(c)) {
      return false;
    }
  }
  TDateTimeParts parts;
  parts.Year = Digits(text, 0, 4);
  parts.Month = Digits(text, 4, 2);
  parts.Day = Digits(text, 6, 2);
  parts.Hour = 0;
  parts.Minute = 0;
  parts.Second = 0;
  if (text.size() == 14) {
    parts.Hour = Digits(text, 8, 2);
    parts.Minute = Digits(text, 10, 2);
    parts.Second = Digits(text, 12, 2);
  }
  return TryEncodeDateTime(parts, result);
}

struct TAttributeName {
  std::string_view Name;
  int32_t Bit;
};

// Each name is compared with the whole upper-cased text between the brackets, so "<hidden>"
// matches but "<HIDDEN2>" does not.
constexpr std::array<TAttributeName, 8> kAttributeNames{{
    {"READONLY", faReadOnly},
    {"HIDDEN", faHidden},
    {"SYSFILE", faSysFile},
    {"ARCHIVE", faArchive},
    {"TEMPORARY", faTemporary},
    {"SYMLINK", faSymLink},
    {"COMPRESSED", faCompressed},
    {"ENCRYPTED", faEncrypted},
}};

}  // namespace

bool IsSpecialLine(std::string_view line) { return line.size() >= 2 && line.front() == '<'; }

bool IsAbsoluteFolderLine(std::string_view line) { return !line.empty() && line.front() == '/'; }

// ---------------------------------------------------------------------------------------

struct TNameRegex::TImpl {
  pcre2_code* Code = nullptr;
  pcre2_match_data* MatchData = nullptr;

  ~TImpl() {
    pcre2_match_data_free(MatchData);
    pcre2_code_free(Code);
  }
};

TNameRegex::TNameRegex(const std::string& expression, const std::string& line)
    : FImpl(std::make_unique<TImpl>()) {
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  // Names on Linux need not be valid UTF-8; such a name is still searched in its valid
  // parts instead of failing the whole match.
  FImpl->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                              PCRE2_CASELESS | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &errorCode,
                              &errorOffset, nullptr);
  if (FImpl->Code == nullptr) {
    std::array<PCRE2_UCHAR, 256> reason{};
    pcre2_get_error_message(errorCode, reason.data(), reason.size());
    throw TKivError("正規表現が正しくありません: " + line + "\r\n" +
                    reinterpret_cast<const char*>(reason.data()) + " (位置 " +
                    std::to_string(errorOffset) + ")");
  }
  // A run applies one expression to every name of the source: compile it to machine code
  // where the library can; the interpreter remains when it cannot.
  pcre2_jit_compile(FImpl->Code, PCRE2_JIT_COMPLETE);
  FImpl->MatchData = pcre2_match_data_create_from_pattern(FImpl->Code, nullptr);
  if (FImpl->MatchData == nullptr) {
    throw std::bad_alloc();
  }
}

TNameRegex::~TNameRegex() = default;

bool TNameRegex::Search(std::string_view text) const {
  // An empty view may have no data pointer, so the library is always handed a real subject
  // pointer.
  static const char kEmpty[] = "";
  const char* subject = text.empty() ? kEmpty : text.data();
  // Every negative return (no match or a matching error) counts as not found.
  return pcre2_match(FImpl->Code, reinterpret_cast<PCRE2_SPTR>(subject), text.size(), 0, 0,
                     FImpl->MatchData, nullptr) >= 0;
}

// ---------------------------------------------------------------------------------------

TFileCondition::TFileCondition(std::string line, TPatternUse use) : FLine(std::move(line)) {
  // The first and last characters are dropped; "<>" leaves an empty text, which ParseSpecial turns
  // into ckNothing.
  if (IsSpecialLine(FLine)) {
    ParseSpecial(std::string_view(FLine).substr(1, FLine.size() - 2), use);
  } else if (use == TPatternUse::puFolder && IsAbsoluteFolderLine(FLine)) {
    FKind = TConditionKind::ckAbsoluteFolder;
    FFolder = FLine;
    // "/" itself becomes an empty folder.
    while (!FFolder.empty() && FFolder.back() == '/') {
      FFolder.pop_back();
    }
  } else {
    FKind = TConditionKind::ckWildcard;
    FWildcard = TWildcardPattern(FLine);
  }
}

TFileCondition::TFileCondition(TFileCondition&&) noexcept = default;
TFileCondition& TFileCondition::operator=(TFileCondition&&) noexcept = default;
TFileCondition::~TFileCondition() = default;

void TFileCondition::ParseSpecial(std::string_view text, TPatternUse use) {
  // Set first so that every early return below leaves a line that matches nothing.
  FKind = TConditionKind::ckNothing;
  const std::string upper = AsciiUpperCase(text);
  for (const TAttributeName& attribute : kAttributeNames) {
    if (upper == attribute.Name) {
      FKind = TConditionKind::ckAttribute;
      FAttribute = attribute.Bit;
      return;
    }
  }
  const std::string_view view(upper);
  // Seven characters leave at least two for the number part, so number.back() below always exists
  // and at least one character remains after a unit letter is removed. Example: "SIZEU5M" gives 5
  // * 1048576 = 5242880 bytes and ckSizeUnder.
  if (use == TPatternUse::puFile && view.starts_with("SIZE") && view.size() >= 7) {
    const char direction = view[4];
    if (direction != 'O' && direction != 'U') {
      return;
    }
    std::string_view number = view.substr(5);
    int64_t multiplier = 1;
    if (!IsDigit(number.back())) {
      const char unit = number.back();
      number.remove_suffix(1);
      if (unit == 'K') {
        multiplier = 1024;
      } else if (unit == 'M') {
        multiplier = 1024 * 1024;
      } else if (unit == 'G') {
        multiplier = 1024 * 1024 * 1024;
      }
    }
    int64_t value = 0;
    // Rejects a value whose product with the multiplier would overflow int64_t.
    if (!ReadNumber(number, value) || value > std::numeric_limits<int64_t>::max() / multiplier) {
      return;
    }
    FSize = value * multiplier;
    FKind = direction == 'O' ? TConditionKind::ckSizeOver : TConditionKind::ckSizeUnder;
    return;
  }
  if (use == TPatternUse::puFile && view.starts_with("TERM") &&
      (view.size() == 33 || view.size() == 21)) {
    // 33 = 4 + 14 + 1 + 14 and 21 = 4 + 8 + 1 + 8. The separator at 4 + digits is skipped without
    // being checked: "TERM20240101-20240131" reads "20240101" from offset 4 and "20240131" from
    // offset 13.
    const size_t digits = view.size() == 33 ? 14 : 8;
    TDateTime start = 0;
    TDateTime end = 0;
    if (ReadTermDate(view.substr(4, digits), start) &&
        ReadTermDate(view.substr(5 + digits, digits), end)) {
      FTermStart = start;
      FTermEnd = end;
      // Matches compares file times against these converted bounds, not against the TDateTime
      // values.
      FTermStartTime = FileTimeFromLocal(start);
      FTermEndTime = FileTimeFromLocal(end);
      FKind = TConditionKind::ckTerm;
    }
    return;
  }
  // An empty expression is found in every name, as the library finds it: an include line
  // <REGEX:> takes every file instead of none (which with mirroring would empty the backup).
  if (view.starts_with("REGEX") && view.size() >= 6) {
    // The expression is taken from the original text, not the upper-cased copy, so its case
    // survives; the character after "REGEX" is skipped as the separator. FLine is passed so that a
    // compile error quotes the line as written.
    FRegex = std::make_unique<TNameRegex>(std::string(text.substr(6)), FLine);
    FKind = TConditionKind::ckRegex;
  }
}

bool TFileCondition::Matches(const TFileInfo& file) const {
  switch (FKind) {
    case TConditionKind::ckWildcard:
      return MatchesName(file.Name());
    case TConditionKind::ckAttribute:
      return (file.Attr & FAttribute) != 0;
    case TConditionKind::ckSizeOver:
      return file.Size >= FSize;
    case TConditionKind::ckSizeUnder:
      return file.Size < FSize;
    case TConditionKind::ckTerm:
      // With a date alone, the end is 00:00:00 of that day, so for <TERM20240101-20240131> a file
      // written at noon on the 31st falls outside.
      return file.MTime >= FTermStartTime && file.MTime <= FTermEndTime;
    case TConditionKind::ckRegex:
      return FRegex->Search(file.Name());
    case TConditionKind::ckAbsoluteFolder:
    // An absolute folder never matches a file record; folder exclusion reads AbsoluteFolder()
    // instead.
    case TConditionKind::ckNothing:
      return false;
  }
  // Reached only for a value outside the enumerators.
  return false;
}

bool TFileCondition::MatchesName(std::string_view name) const {
  // The equality test comes first, so a name identical to the line counts whatever
  // TWildcardPattern makes of its characters.
  return FKind == TConditionKind::ckWildcard && (name == FLine || FWildcard.Matches(name));
}

bool TFileCondition::RegexSearch(std::string_view text) const {
  // The kind check comes first because FRegex is set only for ckRegex.
  return FKind == TConditionKind::ckRegex && FRegex->Search(text);
}

}  // namespace kiv
