#include "ui/model/ResultTexts.h"

#include <cstdio>

#include "platform/ErrorCode.h"

namespace kiv {

std::string ElapsedText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

std::string RunErrorText(TErrorNoBeforBackup errorNo) {
  if (errorNo == beNoError) return {};
  return "  " + ErrorNoBeforBackupText(errorNo);
}

std::string FileErrorText(const TFileInfo& failed) {
  // In a result's error list the attribute field carries the error code.
  return failed.FileName() + "\r\n\r\nエラーコード " + std::to_string(failed.Attr) + ": " +
         SystemErrorMessage(failed.Attr);
}

}  // namespace kiv
