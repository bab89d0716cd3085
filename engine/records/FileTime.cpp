#include "engine/records/FileTime.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace kiv {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kUnixEpochDay = 25569;  // 1970-01-01 as a TDateTime day
constexpr int64_t kMaxSeconds = std::numeric_limits<TFileTime>::max() / kNanosecondsPerSecond - 1;

int64_t FloorDiv(int64_t value, int64_t divisor) {
  int64_t quotient = value / divisor;
  if (value % divisor != 0 && value < 0) --quotient;
  return quotient;
}

// Local minus UTC at the instant Time, in seconds, as the C library's zone rules give it.
bool OffsetAtInstant(int64_t time, int64_t& offset) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return false;
  offset = static_cast<int64_t>(timegm(&local)) - time;
  return true;
}

// The instant at which the local clock shows Local (seconds counted as if the local clock
// were UTC). Decided here rather than by mktime, whose choice in the repeated hour depends
// on its earlier calls: a wall-clock time that occurs twice is taken as its later
// occurrence, one skipped by the clock moving forward as if the earlier offset still held.
int64_t InstantOfLocal(int64_t local) {
  int64_t offsets[3] = {0, 0, 0};
  bool known[3] = {false, false, false};
  const int64_t probes[3] = {local - kSecondsPerDay, local, local + kSecondsPerDay};
  for (int i = 0; i < 3; ++i) known[i] = OffsetAtInstant(probes[i], offsets[i]);
  bool found = false;
  int64_t best = 0;
  for (int i = 0; i < 3; ++i) {
    if (!known[i]) continue;
    const int64_t candidate = local - offsets[i];
    int64_t actual = 0;
    if (OffsetAtInstant(candidate, actual) && actual == offsets[i] && (!found || candidate > best)) {
      best = candidate;
      found = true;
    }
  }
  if (found) return best;
  return local - (known[0] ? offsets[0] : 0);
}

// Local minus UTC at the local time Local, as InstantOfLocal decides it.
bool OffsetAtLocal(int64_t local, int64_t& offset) {
  offset = local - InstantOfLocal(local);
  return true;
}

// The local date-time Value as seconds and milliseconds counted as if the local clock were
// UTC. False for days before 1899-12-30, whose encoding runs the time of day backwards.
bool LocalSeconds(TDateTime value, int64_t& seconds, int32_t& milliseconds) {
  if (!std::isfinite(value) || value < 0 || value > 2958466.0) return false;
  const double day = std::floor(value);
  int64_t ms = std::llround((value - day) * 86400000.0);
  int64_t wholeDay = static_cast<int64_t>(day);
  if (ms >= kSecondsPerDay * 1000) {
    ms -= kSecondsPerDay * 1000;
    ++wholeDay;
  }
  seconds = (wholeDay - kUnixEpochDay) * kSecondsPerDay + ms / 1000;
  milliseconds = static_cast<int32_t>(ms % 1000);
  return true;
}

}  // namespace

TFileTime FileTimeFromUnix(int64_t seconds, int32_t nanoseconds) {
  if (seconds > kMaxSeconds) return std::numeric_limits<TFileTime>::max();
  if (seconds < -kMaxSeconds) return std::numeric_limits<TFileTime>::min();
  return seconds * kNanosecondsPerSecond + nanoseconds;
}

void FileTimeToUnix(TFileTime time, int64_t& seconds, int32_t& nanoseconds) {
  seconds = FloorDiv(time, kNanosecondsPerSecond);
  nanoseconds = static_cast<int32_t>(time - seconds * kNanosecondsPerSecond);
}

TDateTime FileTimeToLocal(TFileTime time) {
  timespec spec{};
  int64_t seconds = 0;
  int32_t nanoseconds = 0;
  FileTimeToUnix(time, seconds, nanoseconds);
  spec.tv_sec = static_cast<std::time_t>(seconds);
  spec.tv_nsec = nanoseconds;
  return DateTimeFromTimespec(spec);
}

TFileTime FileTimeFromLocal(TDateTime local) {
  int64_t seconds = 0;
  int32_t milliseconds = 0;
  if (!LocalSeconds(local, seconds, milliseconds)) {
    // Before 1899-12-30: no file of a backup carries such a time; mktime suffices.
    const timespec spec = DateTimeToTimespec(local);
    return FileTimeFromUnix(spec.tv_sec, static_cast<int32_t>(spec.tv_nsec));
  }
  return FileTimeFromUnix(InstantOfLocal(seconds), milliseconds * 1000000);
}

bool IsFileTimeNewer(TFileTime later, TFileTime earlier) {
  // Clamped extremes must not overflow the subtraction.
  if (later <= earlier) return false;
  return static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier) >
         static_cast<uint64_t>(kFileTimeTolerance);
}

bool IsFileTimeDiffer(TFileTime a, TFileTime b) {
  return IsFileTimeNewer(a, b) || IsFileTimeNewer(b, a);
}

TFileTime ClampToDosRange(TFileTime time) {
  // Far from both ends no zone lookup is needed: no zone is a day away from UTC.
  constexpr int64_t kSafeFirst = 315619200;   // 1980-01-02 00:00 UTC
  constexpr int64_t kSafeLast = 4354646400;   // 2107-12-30 00:00 UTC
  int64_t seconds = 0;
  int32_t nanoseconds = 0;
  FileTimeToUnix(time, seconds, nanoseconds);
  if (seconds >= kSafeFirst && seconds < kSafeLast) return time;
  const TFileTime first = FileTimeFromLocal(EncodeDateTime(1980, 1, 1, 0, 0, 0));
  const TFileTime last = FileTimeFromLocal(EncodeDateTime(2107, 12, 31, 23, 59, 58));
  return time < first ? first : time > last ? last : time;
}

const TFileTimeConverter::TSlot& TFileTimeConverter::SlotOf(TSlot (&slots)[kSlots], int64_t day,
                                                           TOffsetAt offsetAt) {
  TSlot& slot = slots[static_cast<uint64_t>(day) % kSlots];
  if (slot.Day != day) {
    slot.Day = day;
    int64_t first = 0;
    int64_t last = 0;
    slot.IsSteady = offsetAt(day * kSecondsPerDay, first) &&
                    offsetAt(day * kSecondsPerDay + kSecondsPerDay - 1, last) && first == last;
    slot.Offset = first;
  }
  return slot;
}

TDateTime TFileTimeConverter::ToLocal(TFileTime time) {
  int64_t seconds = 0;
  int32_t nanoseconds = 0;
  FileTimeToUnix(time, seconds, nanoseconds);
  return ToLocal(seconds, nanoseconds);
}

TDateTime TFileTimeConverter::ToLocal(int64_t seconds, int32_t nanoseconds) {
  const TSlot& slot = SlotOf(FToLocal, FloorDiv(seconds, kSecondsPerDay), OffsetAtInstant);
  const int64_t local = seconds + slot.Offset;
  const int64_t localDay = FloorDiv(local, kSecondsPerDay);
  if (!slot.IsSteady || localDay + kUnixEpochDay < 0) {
    // Days of a zone change, and dates before 1899-12-30 (whose encoding runs the time of
    // day backwards), take the exact way.
    timespec time{};
    time.tv_sec = static_cast<std::time_t>(seconds);
    time.tv_nsec = nanoseconds;
    return DateTimeFromTimespec(time);
  }
  // The same arithmetic as DateTimeFromTimespec, so both give identical values.
  const double secondsOfDay = static_cast<double>(local - localDay * kSecondsPerDay) +
                              static_cast<double>(nanoseconds) / 1e9;
  return static_cast<double>(localDay + kUnixEpochDay) + secondsOfDay / 86400.0;
}

TFileTime TFileTimeConverter::FromLocal(TDateTime value) {
  int64_t local = 0;
  int32_t milliseconds = 0;
  if (!LocalSeconds(value, local, milliseconds)) {
    return FileTimeFromLocal(value);
  }
  const TSlot& slot = SlotOf(FFromLocal, FloorDiv(local, kSecondsPerDay), OffsetAtLocal);
  if (!slot.IsSteady) {
    return FileTimeFromLocal(value);
  }
  return FileTimeFromUnix(local - slot.Offset, milliseconds * 1000000);
}

}  // namespace kiv
