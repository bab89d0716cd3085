#include "engine/records/FileTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace kiv {
namespace {

// Restores the time zone of the process when a test has changed it.
class TTimeZone {
 public:
  explicit TTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) FOld = old;
    FHadOld = std::getenv("TZ") != nullptr;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TTimeZone() {
    if (FHadOld) {
      ::setenv("TZ", FOld.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::string FOld;
  bool FHadOld = false;
};

// The per-day offset cache must give exactly what the per-file conversion gives, also on
// the days the clocks change and for times long before 1899-12-30.
TEST(FileTimeConverter, MatchesTheExactConversionAcrossZoneChanges) {
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "UTC"}) {
    TTimeZone timeZone(zone);
    TFileTimeConverter converter;
    std::vector<int64_t> times;
    // Around the 2024 switches in Europe and North America, second by second near them.
    for (int64_t switchTime : {1711846800LL, 1729990800LL, 1710054000LL, 1730613600LL, 1712415600LL}) {
      for (int64_t delta = -7200; delta <= 7200; delta += 599) times.push_back(switchTime + delta);
      for (int64_t delta = -3; delta <= 3; ++delta) times.push_back(switchTime + delta);
    }
    times.insert(times.end(), {0LL, -1LL, -86400LL * 365 * 80, -86400LL * 365 * 100,
                               1700000000LL, 4102444800LL});
    for (int64_t seconds : times) {
      for (int32_t nanoseconds : {0, 999999999}) {
        const timespec exact{static_cast<time_t>(seconds), nanoseconds};
        EXPECT_EQ(converter.ToLocal(seconds, nanoseconds), DateTimeFromTimespec(exact))
            << zone << " " << seconds;
      }
    }
  }
}

// The cache also turns local date-times (database and zip times) back into the instants
// the exact conversion gives.
TEST(FileTimeConverter, LocalTimesGoBackToTheirInstants) {
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Asia/Tokyo"}) {
    TTimeZone timeZone(zone);
    TFileTimeConverter converter;
    for (int64_t seconds = 315532800; seconds < 4102444800; seconds += 86400 * 41 + 3607) {
      const TDateTime local = DateTimeFromTimeT(static_cast<std::time_t>(seconds));
      EXPECT_EQ(converter.FromLocal(local), FileTimeFromLocal(local)) << zone << " " << seconds;
      // In the repeated hour the later of the two instants is meant.
      const bool isRepeated = DateTimeFromTimeT(static_cast<std::time_t>(seconds + 3600)) == local;
      EXPECT_EQ(converter.FromLocal(local), FileTimeFromUnix(seconds + (isRepeated ? 3600 : 0), 0))
          << zone << " " << seconds;
    }
  }
}

TEST(FileTime, ToleranceIsMoreThanThreeSeconds) {
  const TFileTime base = FileTimeFromUnix(1714560000, 0);
  constexpr TFileTime kSecond = kNanosecondsPerSecond;
  EXPECT_FALSE(IsFileTimeNewer(base + 2 * kSecond, base));
  EXPECT_FALSE(IsFileTimeNewer(base + 3 * kSecond, base));
  EXPECT_TRUE(IsFileTimeNewer(base + 3 * kSecond + 1, base));
  EXPECT_FALSE(IsFileTimeNewer(base, base + 4 * kSecond));
  EXPECT_TRUE(IsFileTimeDiffer(base, base + 4 * kSecond));
  EXPECT_FALSE(IsFileTimeDiffer(base, base - 2 * kSecond));
  // Clamped extremes compare without overflow.
  const TFileTime far = FileTimeFromUnix(INT64_MAX / 2, 0);
  const TFileTime early = FileTimeFromUnix(INT64_MIN / 2, 0);
  EXPECT_TRUE(IsFileTimeNewer(far, early));
  EXPECT_FALSE(IsFileTimeNewer(early, far));
}

// When the clocks go back, the hour 02:00-03:00 comes twice. A file written in the second
// pass of that hour carries an older local time than one written in the first pass, yet
// it is the newer file.
TEST(FileTime, ChangeInTheRepeatedHourIsNewer) {
  TTimeZone timeZone("Europe/Berlin");
  const int64_t firstPass = 1729990800 - 1800;   // 2024-10-27 02:30 CEST
  const int64_t secondPass = 1729990800 + 600;   // 2024-10-27 02:10 CET, 40 minutes later
  ASSERT_LT(DateTimeFromTimeT(secondPass), DateTimeFromTimeT(firstPass));
  EXPECT_TRUE(IsFileTimeNewer(FileTimeFromUnix(secondPass, 0), FileTimeFromUnix(firstPass, 0)));
}

// A zip member keeps 1980-01-01 00:00:00 to 2107-12-31 23:59:58 local time; a file time
// outside compares as the end of the range the member holds, in any zone.
TEST(FileTime, ClampsToThePackedRangeInLocalTime) {
  struct TCase {
    const char* Title;
    int64_t Seconds;
    int64_t Expected;  // -1: unchanged
  };
  for (const char* zone : {"Pacific/Kiritimati", "Pacific/Pago_Pago", "UTC"}) {
    TTimeZone timeZone(zone);
    SCOPED_TRACE(zone);
    const int64_t first = DateTimeToTimeT(EncodeDateTime(1980, 1, 1));
    const int64_t last = DateTimeToTimeT(EncodeDateTime(2107, 12, 31, 23, 59, 58));
    const TCase cases[] = {
        {"the epoch", 0, first},
        {"long before", -4000000000, first},
        {"a second before the range", first - 1, first},
        {"its first second", first, -1},
        {"a day later", first + 86400, -1},
        {"today", 1700000000, -1},
        {"its last second: odd seconds are not stored", last + 1, last},
        {"a second after the range", last + 2, last},
        {"year 2200", 7258118400, last},
    };
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Title);
      const TFileTime time = FileTimeFromUnix(c.Seconds, 500);
      EXPECT_EQ(ClampToDosRange(time),
                c.Expected < 0 ? time : FileTimeFromUnix(c.Expected, 0));
    }
  }
}

}  // namespace
}  // namespace kiv
