#pragma once
// The file check of the backup analysis: walks a source or destination folder and finds
// what the fast file-check database cannot hold and what a backup would trip over later:
// files whose last-write time is broken (before 1980-01-01 09:00 local time, or after the
// end of today) and folders whose listing fails with a sign of a damaged medium. Nothing
// is listed as file records; the findings are kept as a report for the caller to show.
//
// Damaged folders are reported, not raised: the check is there to find them, so the walk
// goes on with the next folder. A folder that cannot be read for an ordinary reason
// (missing, access denied) is not damage and is passed over silently; a root that does
// not exist reports nothing.

#include <string>
#include <vector>

#include "engine/scan/FolderInfo.h"
#include "settings/DateTime.h"

namespace kiv {

// Why a place was reported.
enum class TIntegrityReason {
  irBrokenTime,     // a file whose last-write time is out of range
  irDamagedFolder,  // a folder whose listing failed with a sign of damage
};

// One finding of the file check, in the order the walk met it.
struct TIntegrityRecord {
  TIntegrityReason Reason = TIntegrityReason::irBrokenTime;
  std::string Path;     // full path of the file, or of the folder whose listing failed
  std::string Message;  // "更新日時破損" or the damage text of Code
  int Code = 0;         // the Windows-numbered code of a damaged folder; 0 for a file
  TDateTime Time = 0;   // the broken last-write time of a file (local); 0 for a folder
};

class TFileErrorCheckFolderInfo : public TFolderInfo {
 public:
  // Frequency 30 and sub-folders on, as every scanner; no database and no archive.
  TFileErrorCheckFolderInfo() = default;

  // Empties the report, ErrorFileList and ErrorDrive, then scans Name (an empty Name
  // throws TKivError as for every scanner). Fills no file list. A stop request ends the
  // walk quietly with the findings so far (Terminated is then set).
  void GetInfo() override;

  // Full paths of the files with a broken time, in the order found.
  const std::vector<std::string>& ErrorFileList() const { return FErrorFileList; }
  // The damage text of the last damaged folder met, empty when none.
  const std::string& ErrorDrive() const { return FErrorDrive; }
  // Every finding, files and folders, in the order found.
  const std::vector<TIntegrityRecord>& Records() const { return FRecords; }

  // The clock the time bounds are taken from, once per folder.
  void SetClock(TClock clock) { FClock = std::move(clock); }

  // Earliest and latest last-write time that are not broken, at local time Current:
  // 1980-01-01 09:00:00, and the start of the day after Current.
  static TDateTime LowerTimeBound();
  static TDateTime UpperTimeBound(TDateTime current);

  // The text shown for a damaged folder whose listing ended with Code; empty for codes
  // that are no sign of damage (IsBrokenFolderCode false).
  static std::string DamagedFolderText(int code);

 protected:
  void ScanFolder() override;

 private:
  class TCheckVisitor;  // judges the walk's files and failed folders

  // Records the damage when Code is a sign of it; other failures pass silently.
  void FolderFailed(int code, const std::string& path);

  std::vector<std::string> FErrorFileList;
  std::string FErrorDrive;
  TClock FClock;
  std::vector<TIntegrityRecord> FRecords;
  TFileTimeConverter FTimes;
};

}  // namespace kiv
