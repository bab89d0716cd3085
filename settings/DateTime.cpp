/*
 * Formats and parses the suite's date-time texts. FormatDateTime decodes the value once into parts
 * and hands them to AppendFormatted. AppendFormatted walks the pattern token by token and recurses
 * one level only, for the composite tokens c, t, ddddd and dddddd. TryStrToDateTime trims the text
 * and splits it at its first blank into a date and a time. It reads each part with
 * ReadNumber-based parsers into one TDateTimeParts and leaves the range check to
 * TryEncodeDateTime.
 */
#include "settings/DateTime.h"

#include "platform/AsciiCase.h"

namespace kiv {
namespace {

// Japanese-system names, as the program's format settings give them.
constexpr const char* kDayNamesShort[] = {"日", "月", "火", "水", "木", "金", "土"};
constexpr const char* kDayNamesLong[] = {"日曜日", "月曜日", "火曜日", "水曜日",
                                         "木曜日", "金曜日", "土曜日"};

// Pads with leading zeros to at least digits characters and never cuts: Number(7, 2) gives "07",
// while Number(2024, 2) stays "2024".
std::string Number(int value, int digits) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < digits) {
    text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
  }
  return text;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }


// Declared ahead because AppendFullForm and AppendFormatted call each other.
void AppendFormatted(std::string& out, std::string_view pattern, TDateTime value,
                     const TDateTimeParts& p, int depth);

// The time is added only when some part, milliseconds included, is nonzero; since "hh:nn:ss" shows
// no milliseconds, a value half a second past midnight gets " 00:00:00".
void AppendFullForm(std::string& out, TDateTime value, const TDateTimeParts& p, int depth) {
  AppendFormatted(out, "yyyy/mm/dd", value, p, depth + 1);
  if (p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.Millisecond != 0) {
    out += ' ';
    AppendFormatted(out, "hh:nn:ss", value, p, depth + 1);
  }
}

// depth is 0 for the caller's pattern and 1 inside a composite token; at depth 1 the tokens c, t,
// ddddd and dddddd produce nothing, so expansion never nests deeper.
void AppendFormatted(std::string& out, std::string_view pattern, TDateTime value,
                     const TDateTimeParts& p, int depth) {
  char lastToken = 0;
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    // A quote without its closing partner copies the rest of the pattern as text.
    if (c == '\'' || c == '"') {
      const size_t close = pattern.find(c, i + 1);
      const size_t end = close == std::string_view::npos ? pattern.size() : close;
      out.append(pattern.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? pattern.size() : close + 1;
      continue;
    }
    if (!IsAsciiLetter(c)) {
      out += c;  // "/" and ":" included: the fixed separators are the characters themselves
      ++i;
      continue;
    }
    // A run of one letter in mixed case is a single token: "yYyy" is a four-letter Y token.
    char token = AsciiUpper(c);
    int count = 1;
    while (i + count < pattern.size() && AsciiUpper(pattern[i + count]) == token) {
      ++count;
    }
    // In the classic patterns minutes were written "hh:mm": an m right after an hour
    // token means minutes.
    if (token == 'M' && lastToken == 'H') {
      token = 'N';
    }
    // lastToken changes only on letters, so separators and quoted text between "hh" and "mm" keep
    // the minute reading, while any letter in between ends it.
    lastToken = token;
    switch (token) {
      case 'Y':
        // One or two letters give the year modulo 100 padded to two digits; three or more give at
        // least four digits, so "yyy" equals "yyyy".
        out += count <= 2 ? Number(p.Year % 100, 2) : Number(p.Year, 4);
        break;
      case 'M':
        if (count <= 2) {
          // "m" is unpadded and "mm" is padded to two; three or more letters give the unpadded
          // month number followed by 月.
          out += Number(p.Month, count);
        } else {
          out += std::to_string(p.Month) + "月";
        }
        break;
      case 'D':
        if (count <= 2) {
          out += Number(p.Day, count);
        } else if (count == 3) {
          out += kDayNamesShort[DayOfWeek(p)];
        } else if (count == 4) {
          out += kDayNamesLong[DayOfWeek(p)];
        } else if (count == 5 && depth == 0) {
          AppendFormatted(out, "yyyy/mm/dd", value, p, depth + 1);
        } else if (depth == 0) {
          AppendFormatted(out, "yyyy'年'm'月'd'日'", value, p, depth + 1);
        }
        break;
      case 'H':
        // One letter is unpadded and two or more pad to two digits; for z only three or more pad,
        // to three, so "zz" is unpadded like "z".
        out += Number(p.Hour, count >= 2 ? 2 : 1);
        break;
      case 'N':
        out += Number(p.Minute, count >= 2 ? 2 : 1);
        break;
      case 'S':
        out += Number(p.Second, count >= 2 ? 2 : 1);
        break;
      case 'Z':
        out += Number(p.Millisecond, count >= 3 ? 3 : 1);
        break;
      case 'T':
        if (depth == 0) {
          // "t" gives hours and minutes; "tt" and longer runs add the seconds.
          AppendFormatted(out, count == 1 ? "hh:nn" : "hh:nn:ss", value, p, depth + 1);
        }
        break;
      case 'C':
        if (depth == 0) {
          AppendFullForm(out, value, p, depth);
        }
        break;
      default:
        // Unknown letters are copied as written, with their case kept.
        out.append(pattern.substr(i, static_cast<size_t>(count)));
        break;
    }
    i += static_cast<size_t>(count);
  }
}

// Reads 1..maxDigits decimal digits at text[pos].
bool ReadNumber(std::string_view text, size_t& pos, int maxDigits, int& value) {
  // value is reset even when no digit follows; at most maxDigits are taken, so with 4, "12345"
  // stops before the 5 and the caller meets that digit as an error.
  int digits = 0;
  value = 0;
  while (pos < text.size() && digits < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  return digits > 0;
}

bool ParseDate(std::string_view text, TDateTimeParts& parts) {
  size_t pos = 0;
  const size_t yearStart = pos;
  // The year must have exactly four digits; month and day take one or two.
  if (!ReadNumber(text, pos, 4, parts.Year) || pos - yearStart != 4) {
    return false;
  }
  // pos++ also steps past a wrong character, but the text is rejected then anyway.
  if (pos >= text.size() || text[pos++] != '/' || !ReadNumber(text, pos, 2, parts.Month)) {
    return false;
  }
  if (pos >= text.size() || text[pos++] != '/' || !ReadNumber(text, pos, 2, parts.Day)) {
    return false;
  }
  // Anything left after the day, such as a third slash, fails the parse.
  return pos == text.size();
}

bool ParseTime(std::string_view text, TDateTimeParts& parts) {
  size_t pos = 0;
  if (!ReadNumber(text, pos, 2, parts.Hour)) {
    return false;
  }
  if (pos >= text.size() || text[pos++] != ':' || !ReadNumber(text, pos, 2, parts.Minute)) {
    return false;
  }
  // Seconds and milliseconds are zeroed first, so "hh:nn" carries none over; year, month and day
  // are not touched here.
  parts.Second = 0;
  parts.Millisecond = 0;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    if (!ReadNumber(text, pos, 2, parts.Second)) {
      return false;
    }
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      const size_t start = pos;
      if (!ReadNumber(text, pos, 3, parts.Millisecond)) {
        return false;
      }
      // Scales the fraction to milliseconds: ".5" reads 5 and becomes 500, ".05" reads 5 and
      // becomes 50.
      for (size_t digits = pos - start; digits < 3; ++digits) {
        parts.Millisecond *= 10;  // ".5" is half a second
      }
    }
  }
  return pos == text.size();
}

std::string_view Trim(std::string_view text) {
  // Only blanks and tabs count; an all-blank text gives an empty view, which ParseTime then
  // rejects.
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    return {};
  }
  const size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

}  // namespace

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  std::string out;
  // Decoding once here lets every nested pattern reuse the same parts.
  AppendFormatted(out, pattern, value, DecodeDateTime(value), 0);
  return out;
}

std::string DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }

bool TryStrToDateTime(std::string_view text, TDateTime& result) {
  text = Trim(text);
  TDateTimeParts parts;
  // Without a slash the whole text must be a time. With one, the text up to the first blank or tab
  // is the date and the trimmed rest, if any, is the time, so several blanks between them are
  // accepted.
  if (text.find('/') == std::string_view::npos) {
    if (!ParseTime(text, parts)) {
      return false;
    }
  } else {
    const size_t blank = text.find_first_of(" \t");
    if (!ParseDate(text.substr(0, blank), parts)) {
      return false;
    }
    if (blank != std::string_view::npos && !ParseTime(Trim(text.substr(blank)), parts)) {
      return false;
    }
  }
  // The parsers check only the shape, so out-of-range fields reach TryEncodeDateTime, whose answer
  // is returned.
  return TryEncodeDateTime(parts, result);
}

}  // namespace kiv
