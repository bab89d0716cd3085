#pragma once
// Texts of the result window: the elapsed time, the run's error line and the explanation
// of a failed file's error code.

#include <cstdint>
#include <string>

#include "engine/records/FileInfo.h"
#include "log/BackupLog.h"

namespace kiv {

// "hh:mm:ss" of whole hours (more than 23 when the run took that long), minutes, seconds.
std::string ElapsedText(int64_t seconds);

// The line above the panes for a run-level error; empty for beNoError.
std::string RunErrorText(TErrorNoBeforBackup errorNo);

// What a double click on a failed file shows: the file, its error code and the code's
// text ("エラーコード 5: アクセスが拒否されました").
std::string FileErrorText(const TFileInfo& failed);

}  // namespace kiv
