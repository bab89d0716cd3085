#pragma once
// The common base of every folder scanner: what a scan is given (the folder, the entry, the
// lists to fill), how it reports progress and how it is stopped. A derived scanner only
// writes CollectFiles and calls CheckStop once per directory entry and DisplayProgress once
// per file.

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/records/FileInfo.h"
#include "engine/records/FileInfoList.h"
#include "engine/records/FolderList.h"
#include "engine/records/Progress.h"

namespace kiv {

class TBackupInfo;

class TBasisFolderInfo {
 public:
  TBasisFolderInfo() = default;
  virtual ~TBasisFolderInfo() = default;
  TBasisFolderInfo(const TBasisFolderInfo&) = delete;
  TBasisFolderInfo& operator=(const TBasisFolderInfo&) = delete;

  // Inputs, set before GetInfo. Every pointer is borrowed; the caller keeps the objects
  // alive for the whole scan.
  std::string Name;                       // the folder to scan, no trailing "/"
  TFolderList* FolderList = nullptr;      // receives folder lines with BackupInfo; may be null
  const TBackupInfo* BackupInfo = nullptr;  // attached to every record and folder line
  bool IsSilent = false;                  // no captions or texts are shown
  TProgress* Progress = nullptr;          // may be null: then nothing is shown and no stop
  TFileInfoList* FileInfoList = nullptr;  // receives the file records
  TFileInfoList* ErrorList = nullptr;     // receives error records (Attr = error code); may be null
  TFolderList* SkippedFolders = nullptr;  // folders that could not be read; may be null
  bool IsSubFolderList = false;           // which folder lines go to FolderList
  bool IsSubFolder = true;                // descend into sub-folders
  int ProgressTextFrequency = 1;  // refresh the progress text every this many files
  int ProgressTextCount = 0; // files seen since the text was last refreshed

  // Runs the scan: an empty Name throws TKivError("フォルダ名が設定されていません"); unless
  // silent, the progress shows the checking caption and text; then CollectFiles runs.
  // Errors of CollectFiles pass through.
  virtual void GetInfo();

  // Asks the scan to end; safe from any thread. Once set, Terminated stays set.
  void Terminate() { FTerminated.store(true, std::memory_order_relaxed); }
  bool Terminated() const { return FTerminated.load(std::memory_order_relaxed); }

  // Once per directory entry: waits out a pause, and sets Terminated when the progress
  // asks to stop. Returns Terminated.
  bool CheckStop();
  // Once per file: every ProgressTextFrequency-th call after the first shows the
  // name as the progress text (with frequency 30: the 31st file, then every 30 files).
  void DisplayProgress(const std::string& fileName);

  // Records a per-file or per-folder failure: a record whose folder and name say where it
  // happened and whose Attr is the Windows-numbered error code. Nothing when ErrorList is null.
  void AddErrorRecord(const TFolderRef& folder, std::string name, int32_t errorCode);
  // Records a folder (relative to Name, "" for the root) that could not be read, so that
  // mirroring leaves that part of the destination alone. Nothing when SkippedFolders is null.
  void AddSkippedFolder(std::string relativePath);

 protected:
  // The scan body: fills FileInfoList (and FolderList when given). Implemented by every
  // concrete scanner.
  virtual void CollectFiles() = 0;

 private:
  std::atomic<bool> FTerminated{false};
};

}  // namespace kiv
