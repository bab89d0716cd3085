#pragma once
// The source scan of a run on a worker thread, so that the source is read while the main
// thread reads the destination. The scan is TFolderInfo's, silent, stopped by Terminate.
// The thread writes only into the lists it was given; the owner reads them (and the error
// text) only after WaitFor has returned, so nothing needs a lock.

#include <atomic>
#include <string>
#include <thread>

#include "engine/scan/FolderInfo.h"

namespace kiv {

class TScanWorker;

// Optional parts of a threaded scan: where failures are recorded, and how folders are read.
struct TThreadFolderInfoExtras {
  TFileInfoList* ErrorList = nullptr;
  TFolderList* SkippedFolders = nullptr;
  TDirectoryWalker* Walker = nullptr;  // null: the Linux walker
  TFileSystem* FileSystem = nullptr;   // null: the scanner's own (the Linux one)
  // The entry's destination with links resolved: links leading there are not followed.
  std::string AvoidedFolder;
  // Runs the scan on this long-lived thread instead of a thread of its own (not owned).
  TScanWorker* Worker = nullptr;
  // False: links are listed as link records and never entered (a restore reads a backup
  // medium, where a planted link must not lead the copy anywhere).
  bool IsFollowLinks = true;
};

class TThreadFolderInfo {
 public:
  // Exit values of the thread.
  static constexpr int kScanDone = 0;
  static constexpr int kNoFolderName = 1;   // the folder name was empty
  static constexpr int kScanFailed = 2;     // the scan raised an error: see ErrorText

  using TExtras = TThreadFolderInfoExtras;

  // Stores the arguments and starts scanning at once. Every pointer is borrowed and must
  // outlive the thread; FolderList and BackupHistoryDB may be null.
  TThreadFolderInfo(std::string folderName, TFileInfoList* fileInfoList, bool isSubFolder,
                    bool isHighSpeedFileCheck, TBackupHistoryListing* backupHistoryDB,
                    const TBackupInfo* backupInfo, TFolderList* folderList, bool isSubFolderList,
                    TThreadFolderInfoExtras extras = {});
  // Asks the scan to stop and waits for the thread.
  ~TThreadFolderInfo();
  TThreadFolderInfo(const TThreadFolderInfo&) = delete;
  TThreadFolderInfo& operator=(const TThreadFolderInfo&) = delete;

  // Waits for the thread to end and returns its exit value (0, 1 or 2). May be called
  // again; then returns at once.
  int WaitFor();
  // Asks the scan to stop at its next directory entry; safe from any thread. The lists
  // keep what was found so far, and the exit value stays 0.
  void Terminate();

  // After WaitFor: the text of the error that ended the scan (exit value 2), else empty.
  const std::string& ErrorText() const { return FErrorText; }
  // After WaitFor: the result of the last directory call (0, 18 or an error code).
  int Code() const { return FCode; }
  // After WaitFor: the scan ended because Terminate was called.
  bool Terminated() const { return FScanner.Terminated(); }

 private:
  // TFolderInfo with the source scan's error text.
  class TSourceFolderInfo : public TFolderInfo {
   protected:
    std::string BrokenFolderMessage(int code, const std::string& path) const override;
  };

  void Execute();

  TSourceFolderInfo FScanner;
  std::string FErrorText;
  int FCode = 0;
  int FReturnValue = 0;
  TScanWorker* FWorker = nullptr;
  bool FIsWaited = false;
  std::thread FThread;  // last: starts after everything above is set up
};

}  // namespace kiv
