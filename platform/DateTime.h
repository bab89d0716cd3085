#pragma once
// The suite's time type: a local date-time held as a double counting days since
// 1899-12-30 00:00 (the integral part is the day, the fraction the time of day). Dates
// before that day are negative with a positive-going time: -1.25 is 1899-12-29 06:00.
// Here: composing and taking apart, the clock, Unix times and the packed MS-DOS form of
// zip members; the texts of date-times are settings/DateTime's.

#include <cstdint>
#include <ctime>
#include <functional>

namespace kiv {

using TDateTime = double;

struct TDateTimeParts {
  int Year = 1899;
  int Month = 12;
  int Day = 30;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
};

// Composes a date-time; false (Result untouched) when a field is out of range
// (year 1..9999, a real calendar day, hour 0..23, minute and second 0..59, ms 0..999).
bool TryEncodeDateTime(const TDateTimeParts& parts, TDateTime& result);
// The same, returning 0 for out-of-range fields.
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                         int second = 0, int millisecond = 0);
// Fields of a date-time, rounded to the millisecond (a value that is not a finite
// date-time decodes as day 0).
TDateTimeParts DecodeDateTime(TDateTime value);

// Current local date-time.
TDateTime Now();

// Where an object reads the current time: every class that needs it takes one through
// SetClock (or a Clock field of its option struct), so that a test can fix the time.
// Empty means the system clock.
using TClock = std::function<TDateTime()>;
// Clock's time, or Now() when Clock is empty.
TDateTime NowBy(const TClock& clock);

// Local date-time of a Unix time (through the C library's time zone rules).
TDateTime DateTimeFromTimeT(std::time_t time);
// Local date-time of a Unix time with nanoseconds (kept to about a microsecond).
TDateTime DateTimeFromTimespec(const timespec& time);
// Unix time of a local date-time (mktime, daylight saving decided by the C library);
// the milliseconds are dropped.
std::time_t DateTimeToTimeT(TDateTime value);
// Unix time with the milliseconds of the date-time as nanoseconds.
timespec DateTimeToTimespec(TDateTime value);

// Day of the week of a date, Sunday 0 .. Saturday 6.
int DayOfWeek(const TDateTimeParts& parts);

// 2-second packed DOS date-time: date in the high 16 bits (year-1980 << 9 | month << 5 |
// day), time in the low 16 bits (hour << 11 | minute << 5 | second / 2).
// 0 for a date-time outside 1980-01-01 .. 2107-12-31; odd seconds are rounded down.
uint32_t DateTimeToDosDateTime(TDateTime value);
// False (Result untouched) when a field of the packed value is impossible.
bool TryDosDateTimeToDateTime(uint32_t packed, TDateTime& result);
// The same, giving 0 for an impossible packed value.
TDateTime DosDateTimeToDateTime(uint32_t packed);

}  // namespace kiv
