#pragma once
// The texts with which a finished run shows itself: the elapsed time, the run's error line
// and a failed file's explanation in the result window, the sizes of the free-space
// dialog, and the completion notice. Kept apart from the windows so that every rule about
// them is readable and tested without a display.

#include <cstdint>
#include <string>
#include <vector>

#include "automation/ExecuteBackup.h"
#include "engine/records/FileInfo.h"
#include "log/BackupLog.h"
#include "settings/EnvironData.h"
#include "settings/Func.h"

namespace kiv {

// "hh:mm:ss" of whole hours (more than 23 when the run took that long), minutes, seconds.
std::string ElapsedText(int64_t seconds);
// The same of an elapsed time in days (whole seconds, rounded down).
std::string ElapsedTimeText(double days);

// The line above the panes for a run-level error; empty for beNoError.
std::string RunErrorText(TErrorNoBeforBackup errorNo);

// What a double click on a failed file shows: the file, its error code and the code's
// text ("エラーコード 5: アクセスが拒否されました").
std::string FileErrorText(const TFileInfo& failed);

// A byte count as the free-space dialog shows it: "512B", "10.00 KB ", "1,024 KB ",
// "1.50 GB " (decimals fall as the number grows, thousands grouped with ",").
std::string FreeSizeText(double bytes);

struct TCompletionNotice {
  std::string Title;
  std::string Text;  // lines separated by CR LF
};

// "バックアップエラー" with the run error's text, else "バックアップ終了" with the three
// counts.
TCompletionNotice CompletionNoticeOf(const TRunResult& result);

// A run stopped before it did anything (while preparing, or its preview cancelled): it
// leaves no result, no notice and no log record.
bool IsStoppedBeforeCopying(const TRunResult& result);

// Whether a visible run that ended with Result shows a result display at all: not when
// the switches ask for none, not when a check ended it before the engine ran, and not
// when it was stopped before anything was done (a stop while preparing leaves nothing to
// show and no log record).
bool IsResultShown(const TRunSwitches& switches, const TRunResult& result);

// The command that opens the log file of Environ (tokens expanded through Context) with
// the desktop's viewer.
std::vector<std::string> OpenLogCommand(const TEnvironData& environ,
                                        const TInDirectContext& context);

}  // namespace kiv
