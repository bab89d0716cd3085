/*
 * Checks the day-count time value: a double whose whole part counts days from 1899-12-30 and whose
 * fraction is the time of day. It is built from fields, decoded back rounded to milliseconds,
 * converted to and from time_t and timespec in local time, and read from packed date and time
 * words.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kiv {
namespace {

// One millisecond as a fraction of a day, which has 86,400,000 of them.
constexpr double kOneMillisecond = 1.0 / 86400000.0;

TEST(DateTimeTest, EncodeCountsDaysFrom18991230) {
  EXPECT_EQ(EncodeDateTime(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDateTime(1900, 1, 1), 2.0);
  // 2000-01-01 is 36526 days after day 0, and noon adds half a day, so day 0 at 12:00 is 0.5.
  EXPECT_EQ(EncodeDateTime(2000, 1, 1), 36526.0);
  EXPECT_EQ(EncodeDateTime(1899, 12, 30, 12), 0.5);
  // Before day 0 the time still runs forward: 1899-12-29 06:00 is -1.25.
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6), -1.25);
  const TDateTimeParts p = DecodeDateTime(-1.25);
  EXPECT_EQ(p.Year, 1899);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.Hour, 6);
}

TEST(DateTimeTest, EncodeRejectsImpossibleFieldsAndDecodeRoundsToMilliseconds) {
  TDateTime value = 123;
  EXPECT_FALSE(TryEncodeDateTime({2023, 2, 29, 0, 0, 0, 0}, value));
  EXPECT_FALSE(TryEncodeDateTime({2024, 4, 31, 0, 0, 0, 0}, value));
  EXPECT_FALSE(TryEncodeDateTime({2024, 1, 1, 24, 0, 0, 0}, value));
  EXPECT_FALSE(TryEncodeDateTime({2024, 1, 1, 0, 60, 0, 0}, value));
  EXPECT_FALSE(TryEncodeDateTime({0, 1, 1, 0, 0, 0, 0}, value));
  // Each rejected call leaves the output untouched, so it still holds 123.
  EXPECT_EQ(value, 123);
  EXPECT_TRUE(TryEncodeDateTime({2024, 2, 29, 23, 59, 59, 999}, value));
  const TDateTimeParts p = DecodeDateTime(value);
  EXPECT_EQ(p.Month, 2);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.Second, 59);
  EXPECT_EQ(p.Millisecond, 999);
  // Just below midnight by less than half a millisecond rounds up into the next day.
  const TDateTimeParts next = DecodeDateTime(EncodeDateTime(2024, 3, 1) - kOneMillisecond / 4);
  EXPECT_EQ(next.Day, 1);
  EXPECT_EQ(next.Hour, 0);
}

TEST(DateTimeTest, UnixTimesConvertInLocalTime) {
  std::tm local{};
  local.tm_year = 2023 - 1900;
  local.tm_mon = 6;  // July
  local.tm_mday = 14;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 31;
  local.tm_isdst = -1;
  const std::time_t time = std::mktime(&local);
  const TDateTime expected = EncodeDateTime(2023, 7, 14, 13, 45, 31);
  // mktime reads the fields as local time, so both conversions must use local time too for the
  // values to meet.
  EXPECT_NEAR(DateTimeFromTimeT(time), expected, kOneMillisecond / 10);
  EXPECT_EQ(DateTimeToTimeT(expected), time);

  const timespec withNanos{time, 250000000};
  // 250,000,000 ns is 250 ms, added as 250 one-millisecond fractions of a day.
  EXPECT_NEAR(DateTimeFromTimespec(withNanos), expected + 250 * kOneMillisecond,
              kOneMillisecond / 10);
  const timespec back = DateTimeToTimespec(DateTimeFromTimespec(withNanos));
  EXPECT_EQ(back.tv_sec, time);
  EXPECT_EQ(back.tv_nsec, 250000000);

  // 2.0 / 86400 is two seconds in days, room for the clock to tick between the two calls.
  EXPECT_NEAR(Now(), DateTimeFromTimeT(std::time(nullptr)), 2.0 / 86400);
}

TEST(DateTimeTest, ImpossiblePackedValuesAreRejected) {
  // Date in the high 16 bits: year field 44, one above the 43 that the 2023-02-29 case uses, month
  // 3, day 5; the time half is 0, so each case below breaks one field. The seconds field counts
  // two-second steps, so 30 stands for second 60.
  const uint32_t valid = (44u << 9 | 3u << 5 | 5u) << 16;
  for (const uint32_t packed : {0u,                                // month and day 0
                                (44u << 9 | 13u << 5 | 5u) << 16,  // month 13
                                (43u << 9 | 2u << 5 | 29u) << 16,  // 2023-02-29
                                valid | 24u << 11,                 // hour 24
                                valid | 60u << 5,                  // minute 60
                                valid | 30u}) {                    // second 60
    TDateTime value = 5;
    EXPECT_FALSE(TryDosDateTimeToDateTime(packed, value)) << std::hex << packed;
    EXPECT_EQ(value, 5);
    // On rejection the non-Try form returns 0, the value of 1899-12-30 00:00.
    EXPECT_EQ(DosDateTimeToDateTime(packed), 0);
  }
}

}  // namespace
}  // namespace kiv
