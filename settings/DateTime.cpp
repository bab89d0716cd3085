#include "settings/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace kiv {
namespace {

constexpr long long kMillisecondsPerDay = 86400000LL;
// Days from 1899-12-30 (day 0 of TDateTime) to 1970-01-01.
constexpr long long kUnixEpochDay = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Day number and time fraction joined the way negative dates keep a forward-running time.
TDateTime Compose(long long day, double timeFraction) {
  return day >= 0 ? static_cast<double>(day) + timeFraction
                  : static_cast<double>(day) - timeFraction;
}

// Japanese-system names, as the program's format settings give them.
constexpr const char* kDayNamesShort[] = {"日", "月", "火", "水", "木", "金", "土"};
constexpr const char* kDayNamesLong[] = {"日曜日", "月曜日", "火曜日", "水曜日",
                                         "木曜日", "金曜日", "土曜日"};

std::string Number(int value, int digits) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < digits) {
    text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
  }
  return text;
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int DayOfWeek(const TDateTimeParts& p) {
  // 1970-01-01 was a Thursday (4 with Sunday = 0).
  const long long day = DaysFromCivil(p.Year, static_cast<unsigned>(p.Month),
                                      static_cast<unsigned>(p.Day));
  return static_cast<int>(((day + 4) % 7 + 7) % 7);
}

void AppendFormatted(std::string& out, std::string_view pattern, TDateTime value,
                     const TDateTimeParts& p, int depth);

void AppendFullForm(std::string& out, TDateTime value, const TDateTimeParts& p, int depth) {
  AppendFormatted(out, "yyyy/mm/dd", value, p, depth + 1);
  if (p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.Millisecond != 0) {
    out += ' ';
    AppendFormatted(out, "hh:nn:ss", value, p, depth + 1);
  }
}

void AppendFormatted(std::string& out, std::string_view pattern, TDateTime value,
                     const TDateTimeParts& p, int depth) {
  char lastToken = 0;
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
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
    char token = UpperAscii(c);
    int count = 1;
    while (i + count < pattern.size() && UpperAscii(pattern[i + count]) == token) {
      ++count;
    }
    // In the classic patterns minutes were written "hh:mm": an m right after an hour
    // token means minutes.
    if (token == 'M' && lastToken == 'H') {
      token = 'N';
    }
    lastToken = token;
    switch (token) {
      case 'Y':
        out += count <= 2 ? Number(p.Year % 100, 2) : Number(p.Year, 4);
        break;
      case 'M':
        if (count <= 2) {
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
          AppendFormatted(out, count == 1 ? "hh:nn" : "hh:nn:ss", value, p, depth + 1);
        }
        break;
      case 'C':
        if (depth == 0) {
          AppendFullForm(out, value, p, depth);
        }
        break;
      default:
        out.append(pattern.substr(i, static_cast<size_t>(count)));
        break;
    }
    i += static_cast<size_t>(count);
  }
}

// Reads 1..maxDigits decimal digits at text[pos].
bool ReadNumber(std::string_view text, size_t& pos, int maxDigits, int& value) {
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
  if (!ReadNumber(text, pos, 4, parts.Year) || pos - yearStart != 4) {
    return false;
  }
  if (pos >= text.size() || text[pos++] != '/' || !ReadNumber(text, pos, 2, parts.Month)) {
    return false;
  }
  if (pos >= text.size() || text[pos++] != '/' || !ReadNumber(text, pos, 2, parts.Day)) {
    return false;
  }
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
      for (size_t digits = pos - start; digits < 3; ++digits) {
        parts.Millisecond *= 10;  // ".5" is half a second
      }
    }
  }
  return pos == text.size();
}

std::string_view Trim(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    return {};
  }
  const size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

}  // namespace

bool TryEncodeDateTime(const TDateTimeParts& parts, TDateTime& result) {
  if (parts.Year < 1 || parts.Year > 9999 || parts.Month < 1 || parts.Month > 12 ||
      parts.Day < 1 || parts.Day > DaysInMonth(parts.Year, parts.Month) || parts.Hour < 0 ||
      parts.Hour > 23 || parts.Minute < 0 || parts.Minute > 59 || parts.Second < 0 ||
      parts.Second > 59 || parts.Millisecond < 0 || parts.Millisecond > 999) {
    return false;
  }
  const long long day =
      DaysFromCivil(parts.Year, static_cast<unsigned>(parts.Month),
                    static_cast<unsigned>(parts.Day)) +
      kUnixEpochDay;
  const long long ms =
      ((parts.Hour * 60LL + parts.Minute) * 60LL + parts.Second) * 1000LL + parts.Millisecond;
  result = Compose(day, static_cast<double>(ms) / kMillisecondsPerDay);
  return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
  TDateTime result = 0;
  TryEncodeDateTime({year, month, day, hour, minute, second, millisecond}, result);
  return result;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  if (!std::isfinite(value) || std::fabs(value) > 1e9) {
    value = 0;  // no calendar date; keeps the millisecond count inside 64 bits
  }
  const long long total = std::llround(value * kMillisecondsPerDay);
  const long long day = total / kMillisecondsPerDay;  // toward zero: see Compose
  long long ms = std::llabs(total) % kMillisecondsPerDay;
  TDateTimeParts parts;
  CivilFromDays(day - kUnixEpochDay, parts.Year, parts.Month, parts.Day);
  parts.Millisecond = static_cast<int>(ms % 1000);
  ms /= 1000;
  parts.Second = static_cast<int>(ms % 60);
  ms /= 60;
  parts.Minute = static_cast<int>(ms % 60);
  parts.Hour = static_cast<int>(ms / 60);
  return parts;
}

TDateTime NowBy(const TClock& clock) { return clock ? clock() : Now(); }

TDateTime Now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  timespec time{};
  time.tv_sec = static_cast<std::time_t>(ns / 1000000000LL);
  time.tv_nsec = static_cast<long>(ns % 1000000000LL);
  return DateTimeFromTimespec(time);
}

TDateTime DateTimeFromTimespec(const timespec& time) {
  std::tm local{};
  const std::time_t seconds = time.tv_sec;
  if (!localtime_r(&seconds, &local)) {
    return 0;
  }
  const long long day = DaysFromCivil(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
                                      static_cast<unsigned>(local.tm_mday)) +
                        kUnixEpochDay;
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second stays in its minute
  const double secondsOfDay = (local.tm_hour * 60.0 + local.tm_min) * 60.0 + second +
                              static_cast<double>(time.tv_nsec) / 1e9;
  return Compose(day, secondsOfDay / 86400.0);
}

TDateTime DateTimeFromTimeT(std::time_t time) {
  timespec spec{};
  spec.tv_sec = time;
  return DateTimeFromTimespec(spec);
}

std::time_t DateTimeToTimeT(TDateTime value) { return DateTimeToTimespec(value).tv_sec; }

timespec DateTimeToTimespec(TDateTime value) {
  const TDateTimeParts parts = DecodeDateTime(value);
  std::tm local{};
  local.tm_year = parts.Year - 1900;
  local.tm_mon = parts.Month - 1;
  local.tm_mday = parts.Day;
  local.tm_hour = parts.Hour;
  local.tm_min = parts.Minute;
  local.tm_sec = parts.Second;
  local.tm_isdst = -1;
  timespec result{};
  result.tv_sec = std::mktime(&local);
  result.tv_nsec = parts.Millisecond * 1000000L;
  return result;
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  std::string out;
  AppendFormatted(out, pattern, value, DecodeDateTime(value), 0);
  return out;
}

std::string DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }

bool TryStrToDateTime(std::string_view text, TDateTime& result) {
  text = Trim(text);
  TDateTimeParts parts;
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
  return TryEncodeDateTime(parts, result);
}

uint32_t DateTimeToDosDateTime(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  if (p.Year < 1980 || p.Year > 2107) {
    return 0;
  }
  const uint32_t date = (static_cast<uint32_t>(p.Year - 1980) << 9) |
                        (static_cast<uint32_t>(p.Month) << 5) | static_cast<uint32_t>(p.Day);
  const uint32_t time = (static_cast<uint32_t>(p.Hour) << 11) |
                        (static_cast<uint32_t>(p.Minute) << 5) |
                        static_cast<uint32_t>(p.Second / 2);
  return (date << 16) | time;
}

bool TryDosDateTimeToDateTime(uint32_t packed, TDateTime& result) {
  const uint32_t date = packed >> 16;
  const uint32_t time = packed & 0xFFFF;
  TDateTimeParts parts;
  parts.Year = 1980 + static_cast<int>(date >> 9);
  parts.Month = static_cast<int>((date >> 5) & 0x0F);
  parts.Day = static_cast<int>(date & 0x1F);
  parts.Hour = static_cast<int>(time >> 11);
  parts.Minute = static_cast<int>((time >> 5) & 0x3F);
  parts.Second = static_cast<int>(time & 0x1F) * 2;
  parts.Millisecond = 0;
  return TryEncodeDateTime(parts, result);
}

TDateTime DosDateTimeToDateTime(uint32_t packed) {
  TDateTime result = 0;
  TryDosDateTimeToDateTime(packed, result);
  return result;
}

}  // namespace kiv
