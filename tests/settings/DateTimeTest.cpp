#include "settings/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kiv {
namespace {

constexpr double kOneMillisecond = 1.0 / 86400000.0;

TEST(DateTimeTest, EncodeCountsDaysFrom18991230) {
  EXPECT_EQ(EncodeDateTime(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDateTime(1900, 1, 1), 2.0);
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

TEST(DateTimeTest, FormatPatterns) {
  // 2024-03-05 (a Tuesday) 07:08:09.012
  const TDateTime value = EncodeDateTime(2024, 3, 5, 7, 8, 9, 12);
  const struct {
    const char* Pattern;
    const char* Expected;
  } cases[] = {
      {"yyyy/mm/dd hh:nn:ss", "2024/03/05 07:08:09"},
      {"yy/m/d h:n:s", "24/3/5 7:8:9"},
      {"YYYYMMDD", "20240305"},
      {"yyyymmdd", "20240305"},
      {"mm", "03"},
      {"hh:mm", "07:08"},              // m after an hour token is minutes
      {"h'時'mm'分'", "7時08分"},      // also across quoted text
      {"hh:mm dd/mm", "07:08 05/03"},  // the second mm follows dd: month again
      {"hhxmm", "07x03"},              // another letter breaks the rule
      {"mm/dd hh:nn", "03/05 07:08"},
      {"'世代' yyyy-mm-dd", "世代 2024-03-05"},
      {"\"yyyy\"yyyy", "yyyy2024"},
      {"'open", "open"},  // an unclosed quote runs to the end
      {"zzz", "012"},
      {"s.z", "9.12"},
      {"ddd dddd", "火 火曜日"},
      {"mmm", "3月"},
      {"c", "2024/03/05 07:08:09"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDateTime(c.Pattern, value), c.Expected) << c.Pattern;
  }
  EXPECT_EQ(FormatDateTime("yyyy/mm/dd ddd", 0), "1899/12/30 土");
  EXPECT_EQ(FormatDateTime("yyyy/mm/dd ddd hh:nn", -1.25), "1899/12/29 金 06:00");
}

TEST(DateTimeTest, FullFormLeavesOutMidnight) {
  EXPECT_EQ(DateTimeToStr(0), "1899/12/30");
  EXPECT_EQ(DateTimeToStr(0.5), "1899/12/30 12:00:00");
  EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 12, 31)), "2024/12/31");
  EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 12, 31, 0, 0, 1)), "2024/12/31 00:00:01");
}

TEST(DateTimeTest, ParseTheFixedForms) {
  const struct {
    const char* Text;
    bool Ok;
    TDateTime Expected;
  } cases[] = {
      {"2024/03/05 07:08:09", true, EncodeDateTime(2024, 3, 5, 7, 8, 9)},
      {"2024/3/5", true, EncodeDateTime(2024, 3, 5)},
      {" 12:30:00 ", true, EncodeDateTime(1899, 12, 30, 12, 30)},
      {"7:05", true, EncodeDateTime(1899, 12, 30, 7, 5)},
      {"2024/03/05 07:08:09.5", true, EncodeDateTime(2024, 3, 5, 7, 8, 9, 500)},
      {"1899/12/30", true, 0},
      {"", false, 0},
      {"garbage", false, 0},
      {"2024/02/30", false, 0},
      {"2024/03/05 25:00:00", false, 0},
      {"12:60:00", false, 0},
      {"24/03/05", false, 0},
      {"2024-03-05", false, 0},
      {"2024/03/05x", false, 0},
      {"2024/03/05 07:08:09 x", false, 0},
  };
  for (const auto& c : cases) {
    TDateTime value = -7;
    EXPECT_EQ(TryStrToDateTime(c.Text, value), c.Ok) << c.Text;
    EXPECT_EQ(value, c.Ok ? c.Expected : -7) << c.Text;
  }
}

TEST(DateTimeTest, TextRoundTrip) {
  for (const TDateTime value : {0.0, 0.75, EncodeDateTime(2024, 1, 2, 3, 4, 5),
                                EncodeDateTime(1980, 1, 1), EncodeDateTime(9999, 12, 31, 23, 59, 59)}) {
    TDateTime back = -1;
    ASSERT_TRUE(TryStrToDateTime(DateTimeToStr(value), back)) << DateTimeToStr(value);
    EXPECT_NEAR(back, value, kOneMillisecond) << DateTimeToStr(value);
  }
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
  EXPECT_NEAR(DateTimeFromTimeT(time), expected, kOneMillisecond / 10);
  EXPECT_EQ(DateTimeToTimeT(expected), time);

  const timespec withNanos{time, 250000000};
  EXPECT_NEAR(DateTimeFromTimespec(withNanos), expected + 250 * kOneMillisecond,
              kOneMillisecond / 10);
  const timespec back = DateTimeToTimespec(DateTimeFromTimespec(withNanos));
  EXPECT_EQ(back.tv_sec, time);
  EXPECT_EQ(back.tv_nsec, 250000000);

  EXPECT_NEAR(Now(), DateTimeFromTimeT(std::time(nullptr)), 2.0 / 86400);
}

TEST(DateTimeTest, DosDateTimeBoundsAndPacking) {
  const struct {
    TDateTime Value;
    uint32_t Packed;
  } cases[] = {
      {EncodeDateTime(1980, 1, 1), (1u << 5 | 1u) << 16},
      {EncodeDateTime(2107, 12, 31, 23, 59, 58),
       (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u)},
      {EncodeDateTime(2024, 3, 5, 7, 8, 9), (44u << 9 | 3u << 5 | 5u) << 16 | (7u << 11 | 8u << 5 | 4u)},
      {EncodeDateTime(1979, 12, 31, 23, 59, 59), 0},
      {EncodeDateTime(2108, 1, 1), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTimeToDosDateTime(c.Value), c.Packed) << DateTimeToStr(c.Value);
  }
  // Odd seconds are rounded down to the 2-second step.
  EXPECT_EQ(DosDateTimeToDateTime(DateTimeToDosDateTime(EncodeDateTime(2024, 3, 5, 7, 8, 9))),
            EncodeDateTime(2024, 3, 5, 7, 8, 8));
  EXPECT_EQ(DosDateTimeToDateTime(cases[1].Packed), cases[1].Value);
}

TEST(DateTimeTest, ImpossiblePackedValuesAreRejected) {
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
    EXPECT_EQ(DosDateTimeToDateTime(packed), 0);
  }
}

}  // namespace
}  // namespace kiv
