#pragma once
// File times as the engine compares them: instants, nanoseconds since 1970-01-01 UTC.
// Local date-times repeat an hour when the clock goes back, so two different writes can
// carry the same local time; compared as instants, a change made in the repeated hour is
// still newer. Local date-times remain where a file format stores them (the fast
// file-check database, zip members, texts shown to the user), and the converters below
// turn one into the other without a time-zone lookup per file.

#include <cstdint>

#include "settings/DateTime.h"

namespace kiv {

using TFileTime = int64_t;

constexpr TFileTime kNanosecondsPerSecond = 1000000000;

// Seconds and nanoseconds since the epoch as one instant; times beyond the ±292 years an
// int64 of nanoseconds can hold are clamped to its ends.
TFileTime FileTimeFromUnix(int64_t seconds, int32_t nanoseconds);
// The instant as seconds and nanoseconds (0..999999999).
void FileTimeToUnix(TFileTime time, int64_t& seconds, int32_t& nanoseconds);

// Exact conversions through the C library (one zone lookup per call).
TDateTime FileTimeToLocal(TFileTime time);
// A local date-time of the repeated hour of a clock change is taken as its later
// occurrence, whatever conversions came before.
TFileTime FileTimeFromLocal(TDateTime local);

// Two file times differ only when they are more than three seconds apart: FAT volumes,
// zip members and the fast file-check database keep times in 2-second steps, and a copy
// must not be repeated on every run because of that rounding.
constexpr TFileTime kFileTimeTolerance = 3 * kNanosecondsPerSecond;

// True when Later lies more than the tolerance after Earlier.
bool IsFileTimeNewer(TFileTime later, TFileTime earlier);
// True when the two times lie more than the tolerance apart, in either direction.
bool IsFileTimeDiffer(TFileTime a, TFileTime b);

// The nearest instant the 2-second DOS date-time form can hold: local 1980-01-01 00:00:00
// and 2107-12-31 23:59:58 are its ends. The fast file-check database stores a file dated
// outside as the nearer end, and a source time is clamped the same way before it is
// compared with such a record: the file is neither refused nor copied on every run.
TFileTime ClampToDosRange(TFileTime time);

// Converts instants to local date-times and back as the exact functions do, but the
// offset from UTC is remembered per day: a day on which the offset changes (a
// daylight-saving switch) is never remembered, so its times are converted one by one and
// stay exact. Not shared between threads: every scanner or reader has its own.
class TFileTimeConverter {
 public:
  TDateTime ToLocal(TFileTime time);
  TDateTime ToLocal(int64_t seconds, int32_t nanoseconds);
  TFileTime FromLocal(TDateTime local);

 private:
  struct TSlot {
    int64_t Day = INT64_MIN;  // day number (seconds / 86400, rounded down)
    int64_t Offset = 0;       // local minus UTC, in seconds
    bool IsSteady = false;    // the offset is the same all day long
  };
  static constexpr int kSlots = 512;
  // Local minus UTC at a time of the slot's kind of day; false when unknown.
  using TOffsetAt = bool (*)(int64_t time, int64_t& offset);
  // The slot of Day, filled with the offsets OffsetAt gives at its first and last second.
  static const TSlot& SlotOf(TSlot (&slots)[kSlots], int64_t day, TOffsetAt offsetAt);

  TSlot FToLocal[kSlots];  // keyed by the UTC day
  TSlot FFromLocal[kSlots];  // keyed by the local day
};

}  // namespace kiv
