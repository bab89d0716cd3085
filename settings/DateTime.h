#pragma once
// Date-time texts. Texts in the suite's files always use the fixed Japanese-system form
// "yyyy/mm/dd hh:nn:ss", whatever the user's locale, so files move between machines. The
// time type itself, TDateTime, is platform/DateTime's.

#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace kiv {

// Formats with the suite's pattern letters (letters in either case):
//   yyyy four-digit year, yy (or y) two-digit year; mm / m month with / without zero;
//   mmm / mmmm "1月".."12月"; dd / d day; ddd "日".."土", dddd "日曜日".."土曜日";
//   hh / h hour (24-hour clock); nn / n minute; ss / s second; zzz / z milliseconds;
//   c the full form (see DateTimeToStr).
// An m or mm that follows an h or hh (with anything but letters between, as in
// "hh:mm") means minutes. Text in single or double quotes is copied without the quotes;
// "/" and ":" are the fixed separators "/" and ":"; any other character is copied.
std::string FormatDateTime(std::string_view pattern, TDateTime value);

// "yyyy/mm/dd hh:nn:ss", or "yyyy/mm/dd" alone when the time is exactly midnight. A pure
// time of day carries the date 1899/12/30.
std::string DateTimeToStr(TDateTime value);

// Reads "yyyy/mm/dd hh:nn:ss", "yyyy/mm/dd" or "hh:nn:ss" (also "hh:nn", one-digit
// fields and a ".zzz" fraction; blanks around the text are ignored). A pure time gives a
// value of day 0. False (Result untouched) for anything else or an impossible date.
bool TryStrToDateTime(std::string_view text, TDateTime& result);

}  // namespace kiv
