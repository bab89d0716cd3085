/*
 * Builds the display strings and show-or-skip decisions of a finished run from TRunResult,
 * TRunSwitches and file records; the functions share no state. ElapsedTimeText feeds ElapsedText,
 * IsResultShown relies on IsStoppedBeforeCopying, and the error and size texts take their wording
 * from ErrorNoBeforBackupText, SystemErrorMessage and SizeText.
 */
#include "ui/model/ResultTexts.h"

#include <cmath>
#include <cstdio>

#include "platform/ErrorCode.h"
#include "ui/model/FileSizeText.h"

namespace kiv {

std::string ElapsedText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  // %.2lld pads each field to at least two digits and never cuts one, so 3725 seconds gives
  // "01:02:05" and 90000 gives "25:00:00"; negative input was already clamped to "00:00:00".
  std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

// Example: 0.5 days becomes 43200 seconds, "12:00:00"; floor drops any fraction of a second.
std::string ElapsedTimeText(double days) {
  // The small addend keeps a time that is a whole second in days from losing that second
  // to the rounding of the multiplication.
  return ElapsedText(std::llround(std::floor(days * 86400.0 + 1e-6)));
}

std::string RunErrorText(TErrorNoBeforBackup errorNo) {
  if (errorNo == beNoError) return {};
  // Non-empty only for a real error, and then prefixed by two spaces.
  return "  " + ErrorNoBeforBackupText(errorNo);
}

std::string FileErrorText(const TFileInfo& failed) {
  // In a result's error list the attribute field carries the error code.
  return failed.FileName() + "\r\n\r\nエラーコード " + std::to_string(failed.Attr) + ": " +
         SystemErrorMessage(failed.Attr);
}

std::string FreeSizeText(double bytes) {
  // Negative values show as 0B, and fractions are rounded to the nearest byte before SizeText
  // formats them.
  return SizeText(std::llround(std::max(0.0, bytes)), "B");
}

TCompletionNotice CompletionNoticeOf(const TRunResult& result) {
  // A run error takes precedence over the counts, so the notice of a run with an error never shows
  // them.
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
