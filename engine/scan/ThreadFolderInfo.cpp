/*
 * Copies the arguments into FScanner, then runs Execute on a shared TScanWorker or on a thread of
 * its own. Execute runs GetInfo, turns an exception into FErrorText with exit value 2, and keeps
 * the last directory code. WaitFor joins the own thread or waits on the worker; the destructor
 * asks for a stop first.
 */
#include "engine/scan/ThreadFolderInfo.h"

#include <pthread.h>

#include <exception>

#include "engine/scan/ScanWorker.h"

namespace kiv {

std::string TThreadFolderInfo::TSourceFolderInfo::BrokenFolderMessage(
    int code, const std::string& path) const {
  return BrokenFolderText(code, path, "バックアップ元の");
}

TThreadFolderInfo::TThreadFolderInfo(std::string folderName, TFileInfoList* fileInfoList,
                                     bool isSubFolder, bool isHighSpeedFileCheck,
                                     TBackupHistoryListing* backupHistoryDB,
                                     const TBackupInfo* backupInfo, TFolderList* folderList,
                                     bool isSubFolderList,
                                     TThreadFolderInfoExtras extras) {
  FScanner.Name = std::move(folderName);
  FScanner.FileInfoList = fileInfoList;
  FScanner.IsSubFolder = isSubFolder;
  FScanner.IsHighSpeedFileCheck = isHighSpeedFileCheck;
  FScanner.BackupHistoryDB = backupHistoryDB;
  FScanner.BackupInfo = backupInfo;
  FScanner.FolderList = folderList;
  FScanner.IsSubFolderList = isSubFolderList;
  FScanner.ErrorList = extras.ErrorList;
  FScanner.SkippedFolders = extras.SkippedFolders;
  if (extras.Walker != nullptr) FScanner.Walker = extras.Walker;
  if (extras.FileSystem != nullptr) FScanner.FileSystem = extras.FileSystem;
  FScanner.AvoidedFolder = std::move(extras.AvoidedFolder);
  FScanner.IsFollowLinks = extras.IsFollowLinks;
  // The worker never touches a window: no progress, stop only through Terminate.
  FScanner.IsSilent = true;
  FScanner.Progress = nullptr;
  FWorker = extras.Worker;
  // Every FScanner setting is made before the job starts, because Execute reads them on the other
  // thread.
  if (FWorker != nullptr) {
    FWorker->Post([this] { Execute(); });
  } else {
    FThread = std::thread([this] { Execute(); });
  }
}

TThreadFolderInfo::~TThreadFolderInfo() {
  Terminate();
  WaitFor();
}

int TThreadFolderInfo::WaitFor() {
  if (FThread.joinable()) FThread.join();
  // Waits on the worker only once: a later Wait could block on a job someone else posted to the
  // shared worker after this one.
  if (FWorker != nullptr && !FIsWaited) {
    FWorker->Wait();
    FIsWaited = true;
  }
  return FReturnValue;
}

void TThreadFolderInfo::Terminate() { FScanner.Terminate(); }

void TThreadFolderInfo::Execute() {
  if (FWorker == nullptr) pthread_setname_np(pthread_self(), "FolderInfo");
  // An empty name gives exit value 1 without scanning; FErrorText stays empty and FCode 0.
  if (FScanner.Name.empty()) {
    FReturnValue = kNoFolderName;
    return;
  }
  try {
    FScanner.GetInfo();
    FReturnValue = kScanDone;
  } catch (const std::exception& error) {
    FErrorText = error.what();
    FReturnValue = kScanFailed;
  } catch (...) {
    FErrorText = "バックアップ元のフォルダのチェックに失敗しました";
    FReturnValue = kScanFailed;
  }
  // Taken on success and failure alike, so Code shows the directory call that ended the scan.
  FCode = FScanner.LastCode();
}

}  // namespace kiv
