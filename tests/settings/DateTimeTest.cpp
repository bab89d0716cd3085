/*
 * Checks date and time handling on TDateTime, a day count where 0 is 1899/12/30 and the fraction
 * is the time of day, so 0.5 is noon. FormatDateTime expands pattern tokens and quoted text,
 * DateTimeToStr writes the fixed form, and TryStrToDateTime parses only fixed forms. The DOS
 * functions pack to and from 32-bit values.
 */
#include "settings/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kiv {
namespace {

// A day has 86,400,000 milliseconds. Round trips through text may differ by at most this much.
constexpr double kOneMillisecond = 1.0 / 86400000.0;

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
  // For negative values the whole part picks the day and the fraction is read as positive. So
  // -1.25 is one day before 1899/12/30, at 0.25 of a day, which is 06:00.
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
    // Starts from -7 so that a failed parse can be seen to leave the value unchanged.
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

// The date goes in the high 16 bits as (year-1980)<<9, month<<5 and day, and the time in the low
// 16 bits as hour<<11, minute<<5 and seconds/2. For example, 2024-03-05 07:08:09 packs 44, 3, 5
// and 7, 8, 4. Years outside 1980 to 2107 give 0.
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
  // 58 seconds is even, so the latest packable time unpacks to exactly the same value.
  EXPECT_EQ(DosDateTimeToDateTime(cases[1].Packed), cases[1].Value);
}

}  // namespace
}  // namespace kiv
