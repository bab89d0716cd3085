/*
 * Turns byte counts into text in two steps: SizeText picks a unit and a decimal count from a table
 * of thresholds, then FormatNumber prints the scaled value and adds the locale's thousands and
 * decimal separators to the plain printed number.
 */
#include "ui/model/FileSizeText.h"

#include <cstdio>

namespace kiv {

std::string FormatNumber(double value, int decimals, const TNumberFormat& format) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string plain = buffer;
  std::string sign;
  // The sign is set aside so that no separator lands right after it.
  if (!plain.empty() && plain.front() == '-') {
    sign = "-";
    plain.erase(0, 1);
  }
  // The printed number is split at its point; only the whole part is grouped.
  const size_t point = plain.find('.');
  const std::string whole = plain.substr(0, point);
  std::string text = sign;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A separator goes before each digit that has a multiple of three digits after it: 1234567
    // becomes 1,234,567.
    if (i > 0 && (whole.size() - i) % 3 == 0) text += format.Thousands;
    text += whole[i];
  }
  if (point != std::string::npos) text += format.Decimal + plain.substr(point + 1);
  return text;
}

std::string SizeText(int64_t size, const std::string& byteSuffix, const TNumberFormat& format) {
  struct TStep {
    int64_t UpTo;  // this row holds sizes up to and including this
    double Divisor;
    const char* Suffix;
    int Decimals;
  };
  constexpr int64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
  // The first row whose UpTo is at least the size wins: 1024 stays "1,024 Byte ", and 1536 falls
  // in the 10 KB row, 1536 / 1024 with two decimals giving "1.50 KB "; negative sizes match the
  // first row.
  static constexpr TStep kSteps[] = {
      {kKB, 1, nullptr, 0},           {10 * kKB, kKB, " KB ", 2},
      {100 * kKB, kKB, " KB ", 1},     {kMB, kKB, " KB ", 0},
      {10 * kMB, kMB, " MB ", 2},      {100 * kMB, kMB, " MB ", 1},
      {kGB, kMB, " MB ", 0},           {10 * kGB, kGB, " GB ", 2},
      {100 * kGB, kGB, " GB ", 1},
  };
  for (const TStep& step : kSteps) {
    if (size <= step.UpTo) {
      return FormatNumber(static_cast<double>(size) / step.Divisor, step.Decimals, format) +
             (step.Suffix != nullptr ? std::string(step.Suffix) : byteSuffix);
    }
  }
  // Beyond 100 GB the number shows in GB without decimals.
  return FormatNumber(static_cast<double>(size) / kGB, 0, format) + " GB ";
}

std::string FileSizeText(int64_t size, const TNumberFormat& format) {
  return SizeText(size, " Byte ", format);
}

std::string FileCountText(int count, int64_t size, const TNumberFormat& format) {
  return std::to_string(count) + " 個  " + FileSizeText(size, format);
}

}  // namespace kiv
