#include "ui/model/ResultTexts.h"

#include <cmath>
#include <cstdio>

#include "log/BackupLog.h"

namespace kiv {

std::string ElapsedTimeText(double days) {
  const int64_t seconds = std::max<int64_t>(0, std::llround(std::floor(days * 86400.0 + 1e-6)));
  char text[32];
  std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

namespace {

// Digits of Value with Decimals places, the whole part grouped by thousands.
std::string GroupedNumber(double value, int decimals) {
  char raw[64];
  std::snprintf(raw, sizeof raw, "%.*f", decimals, value);
  std::string text = raw;
  const size_t point = text.find('.');
  size_t end = point == std::string::npos ? text.size() : point;
  const size_t begin = text[0] == '-' ? 1 : 0;
  while (end > begin + 3) {
    end -= 3;
    text.insert(end, ",");
  }
  return text;
}

}  // namespace

std::string FreeSizeText(double bytes) {
  constexpr double kKilo = 1024.0;
  constexpr double kMega = kKilo * 1024.0;
  constexpr double kGiga = kMega * 1024.0;
  struct TRow {
    double Limit;  // the row holds sizes up to and including this
    double Divisor;
    const char* Suffix;
    int Decimals;
  };
  static constexpr TRow kRows[] = {
      {kKilo, 1, "B", 0},
      {10 * kKilo, kKilo, " KB ", 2},
      {100 * kKilo, kKilo, " KB ", 1},
      {kMega, kKilo, " KB ", 0},
      {10 * kMega, kMega, " MB ", 2},
      {100 * kMega, kMega, " MB ", 1},
      {kGiga, kMega, " MB ", 0},
      {10 * kGiga, kGiga, " GB ", 2},
      {100 * kGiga, kGiga, " GB ", 1},
  };
  for (const TRow& row : kRows) {
    if (bytes <= row.Limit) return GroupedNumber(bytes / row.Divisor, row.Decimals) + row.Suffix;
  }
  return GroupedNumber(bytes / kGiga, 0) + " GB ";
}

TCompletionNotice CompletionNoticeOf(const TRunResult& result) {
  if (result.ErrorNo != beNoError) {
    return {"バックアップエラー", ErrorNoBeforBackupText(result.ErrorNo)};
  }
  return {"バックアップ終了", "コピーファイル数： " + std::to_string(result.CopyCount) +
                                  "\r\nエラーファイル数： " + std::to_string(result.ErrorCount) +
                                  "\r\n削除ファイル数： " + std::to_string(result.DeleteCount)};
}

bool IsStoppedBeforeCopying(const TRunResult& result) {
  return result.IsStop && result.CopyCount == 0 && result.ErrorCount == 0 &&
         result.DeleteCount == 0;
}

bool IsResultShown(const TRunSwitches& switches, const TRunResult& result) {
  if (switches.IsSilent || !switches.IsResultView || !result.IsRun) return false;
  return !IsStoppedBeforeCopying(result);
}

std::vector<std::string> OpenLogCommand(const TEnvironData& environ,
                                        const TInDirectContext& context) {
  return {"xdg-open", GetInDirectFolder(environ.LogFileName, context)};
}

}  // namespace kiv
