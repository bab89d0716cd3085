/*
 * Converts between TDateTime doubles, calendar fields, Unix times and packed DOS date-times.
 * Calendar fields and day numbers meet only in DaysFromCivil and CivilFromDays, which count days
 * from 1970-01-01 in the proleptic Gregorian calendar; kUnixEpochDay moves these counts to
 * TDateTime day numbers. Compose and DecodeDateTime agree for negative values: the day part
 * truncates toward zero and the time is the absolute remainder. Unix times go through localtime_r
 * and mktime, so the C library's time zone and daylight saving rules decide the local fields.
 */
#include "platform/DateTime.h"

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
  // January and February count as months of the previous year, so a leap day is the last day of
  // its counted year.
  y -= m <= 2;
  // An era is 400 years (146097 days); subtracting 399 makes the division floor for negative
  // years.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of a March-based year: (153 * month index + 2) / 5 gives the days before each month in the
  // repeating 31/30 pattern, so March 1 is day 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Worked example for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080; 4 * 146097
  // + 135080 = 719468, so the result is 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days counted so far in the era, so doe 0..146096 maps to a year of era
  // 0..399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months 1 and 2 belong to the civil year after the March-based year.
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Month must be 1..12; TryEncodeDateTime tests it before calling, so the index stays 0..11
  // there.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Day number and time fraction joined the way negative dates keep a forward-running time.
TDateTime Compose(long long day, double timeFraction) {
  // For example, day -2 with fraction 0.5 gives -2.5, so the time part grows as the clock runs
  // forward.
  return day >= 0 ? static_cast<double>(day) + timeFraction
                  : static_cast<double>(day) - timeFraction;
}

}  // namespace

int DayOfWeek(const TDateTimeParts& p) {
  // 1970-01-01 was a Thursday (4 with Sunday = 0).
  const long long day = DaysFromCivil(p.Year, static_cast<unsigned>(p.Month),
                                      static_cast<unsigned>(p.Day));
  // The second modulo keeps the result in 0..6 before 1970: 1969-12-31 is day -1, giving 3
  // (Wednesday).
  return static_cast<int>(((day + 4) % 7 + 7) % 7);
}

bool TryEncodeDateTime(const TDateTimeParts& parts, TDateTime& result) {
  // Because || short-circuits, DaysInMonth runs only once Month is known to be 1..12.
  if (parts.Year < 1 || parts.Year > 9999 || parts.Month < 1 || parts.Month > 12 ||
      parts.Day < 1 || parts.Day > DaysInMonth(parts.Year, parts.Month) || parts.Hour < 0 ||
      parts.Hour > 23 || parts.Minute < 0 || parts.Minute > 59 || parts.Second < 0 ||
      parts.Second > 59 || parts.Millisecond < 0 || parts.Millisecond > 999) {
    return false;
  }
  // For example, 2000-01-01 is 10957 days after 1970-01-01, so the day number is 36526.
  const long long day =
      DaysFromCivil(parts.Year, static_cast<unsigned>(parts.Month),
                    static_cast<unsigned>(parts.Day)) +
      kUnixEpochDay;
  // At most 86399999 milliseconds, so the fraction of the day stays below 1.
  const long long ms =
      ((parts.Hour * 60LL + parts.Minute) * 60LL + parts.Second) * 1000LL + parts.Millisecond;
  result = Compose(day, static_cast<double>(ms) / kMillisecondsPerDay);
  return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
  TDateTime result = 0;
  // When a field is out of range, Result is left alone and stays 0.
  TryEncodeDateTime({year, month, day, hour, minute, second, millisecond}, result);
  return result;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  if (!std::isfinite(value) || std::fabs(value) > 1e9) {
    value = 0;  // no calendar date; keeps the millisecond count inside 64 bits
  }
  // Rounding the whole value to milliseconds first lets a time a hair before midnight carry into
  // the next day. Example: -1.25 gives total -108000000, day -1 and ms 21600000, which is
  // 1899-12-29 06:00.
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
  // A seconds value that localtime_r cannot convert gives 0, which is 1899-12-30 00:00.
  if (!localtime_r(&seconds, &local)) {
    return 0;
  }
  const long long day = DaysFromCivil(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
                                      static_cast<unsigned>(local.tm_mday)) +
                        kUnixEpochDay;
  // tm_sec may be 60.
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
  // A value of -1 lets mktime decide whether daylight saving applies to these local fields.
  local.tm_isdst = -1;
  timespec result{};
  result.tv_sec = std::mktime(&local);
  // Millisecond is 0..999, so tv_nsec stays below one second.
  result.tv_nsec = parts.Millisecond * 1000000L;
  return result;
}

uint32_t DateTimeToDosDateTime(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  // Seven bits hold year - 1980, so only 1980..2107 fit.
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
  // The fields are taken as they are; month 0, day 0, hour 24 or more, minute 60 or more and
  // second 60 or 62 fail in TryEncodeDateTime.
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

