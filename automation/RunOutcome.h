#pragma once
// What one run leaves behind, in one owner: the copies of the entries and the environment
// the run worked on (so nothing it reads can be freed or changed by the window while it
// works), the result with its counts and messages, and the lists of copied, failed and
// deleted files that the result window shows. The file records point at the entries held
// here, so the lists stay valid for as long as the outcome lives, long after the run's
// engine is gone. The log record and the fast file-check database are written before the
// run reports that it is done: a result window shown afterwards cannot lose them.

#include <string>

#include "automation/ExecuteBackup.h"
#include "engine/records/FileInfoList.h"
#include "settings/BackupInfoList.h"
#include "settings/DateTime.h"
#include "settings/EnvironData.h"

namespace kiv {

class TRunOutcome {
 public:
  // Takes copies of Entries and Environ; the run then works on these.
  TRunOutcome(const TBackupInfoList& entries, const TEnvironData& environ,
              std::string settingsFileName);
  TRunOutcome(const TRunOutcome&) = delete;
  TRunOutcome& operator=(const TRunOutcome&) = delete;

  TBackupInfoList& Entries() { return FEntries; }
  TEnvironData& Environ() { return FEnviron; }
  const std::string& SettingsFileName() const { return FSettingsFileName; }

  // The result; filled when the run is done.
  TRunResult& Result() { return FResult; }
  const TRunResult& Result() const { return FResult; }
  // One record per file written (its FileName the destination file), per failure (Attr
  // the error code) and per file deleted or moved into history. Empty after a
  // memory-saving run, whose records went straight into the log.
  TFileInfoList& CopiedFiles() { return FCopiedFiles; }
  TFileInfoList& FailedFiles() { return FFailedFiles; }
  TFileInfoList& DeletedFiles() { return FDeletedFiles; }
  const TFileInfoList& CopiedFiles() const { return FCopiedFiles; }
  const TFileInfoList& FailedFiles() const { return FFailedFiles; }
  const TFileInfoList& DeletedFiles() const { return FDeletedFiles; }
  // The elapsed time of the run (days), as the log record has it.
  TDateTime Elapsed() const { return FElapsed; }
  void SetElapsed(TDateTime elapsed) { FElapsed = elapsed; }

 private:
  TBackupInfoList FEntries;
  TEnvironData FEnviron;
  std::string FSettingsFileName;
  TRunResult FResult;
  TFileInfoList FCopiedFiles;
  TFileInfoList FFailedFiles;
  TFileInfoList FDeletedFiles;
  TDateTime FElapsed = 0;
};

// How a visible run ends.
enum class TResultDisplay {
  rdNone,          // no result display ("NORESULT", or a run started without one)
  rdSimple,        // the short result dialog: counts and elapsed time
  rdResultWindow,  // the result window with the three file lists
};

// The display at the end of a visible run: none without IsResultView; the short dialog in
// memory-saving mode or with "SIMPLERESULT"; otherwise the result window, except that a
// run with preview shows it only when files failed.
TResultDisplay ResultDisplayOf(const TRunSwitches& switches, bool isSimpleResult,
                               bool hasFailedFiles);

}  // namespace kiv
