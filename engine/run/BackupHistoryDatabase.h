#pragma once
// The fast file-check database: the list of files the engine believes to be at every
// destination, so that an entry with the high-speed file check takes its destination
// listing from here instead of walking a slow disk or network share. One text file,
// UTF-16 LE with a mark, one record per line: Path, Name, Size, packed DOS date-time
// (signed decimal; a time outside 1980..2107 as the nearer end of that range) and Attr,
// separated by TAB.

#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "engine/records/FileInfoList.h"
#include "engine/records/ThreadSortFileInfoList.h"
#include "engine/scan/FolderInfo.h"

namespace kiv {

class TBackupInfo;
class TFileSystem;

// The name of the database file when nothing else is chosen.
inline constexpr const char* kBackupHistoryDBName = "FileList.his";

class TBackupHistoryDatabase : public TBackupHistoryListing {
 public:
  // FileName starts as ProgramFolder + "/FileList.his". All file access goes through Fs.
  explicit TBackupHistoryDatabase(TFileSystem& fs);
  TBackupHistoryDatabase();
  ~TBackupHistoryDatabase() override;
  TBackupHistoryDatabase(const TBackupHistoryDatabase&) = delete;
  TBackupHistoryDatabase& operator=(const TBackupHistoryDatabase&) = delete;

  // The file a run uses: ExplicitName when not empty, else "FileList.his" in the
  // application-data folder (IsAppDataFolder) or in the program's folder.
  static std::string ChooseFileName(const std::string& explicitName, bool isAppDataFolder,
                                    const std::string& appDataFolder,
                                    const std::string& programFolder);

  // All records (owned).
  TFileInfoList& DBFileList() { return FDBFileList; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& fileName) { FFileName = fileName; }
  const std::string& Folder() const { return FFolder; }
  // Stores the folder and re-bases every record below it (ASCII letters compared without
  // case) onto it, so that their relative names are relative to Folder.
  void SetFolder(const std::string& folder);
  bool IsSubFolder() const { return FIsSubFolder; }
  void SetIsSubFolder(bool value) { FIsSubFolder = value; }
  void SetFileInfoList(TFileInfoList* list) { FFileInfoList = list; }  // not owned
  void SetBackupInfo(const TBackupInfo* info) { FBackupInfo = info; }
  void SetIsSilent(bool value) { FIsSilent = value; }

  // Replaces the records with the file's content; a missing or unreadable file gives an
  // empty database. A date field of 0 (written by earlier versions for a time outside
  // 1980..2107) reads as 1980-01-01 00:00. A broken date field throws TKivError naming
  // the file and the date;
  // another unreadable number throws TKivError. Lines whose folder or name could point
  // outside their folder ("..", ".", empty parts, a relative folder) are dropped.
  void Load();
  // Load on a worker thread, so that reading the file overlaps the run's source scan.
  // The listing, the sort, the update and Save wait for it first and throw what Load
  // threw; WaitLoaded does only that.
  void StartLoad();
  void WaitLoaded();
  // After WaitLoaded threw: the file could not be used (the run must not start).
  bool IsLoadFailed() const { return FIsLoadFailed; }
  // Writes all records to FileName atomically; errors propagate.
  void Save();
  // Appends to FileInfoList a copy, bound to BackupInfo, of every record in Folder
  // (below it too with IsSubFolder).
  void GetFileInfo();
  // Records the given files as present: existing records are overwritten, new ones
  // appended. Records with an unsafe name are ignored.
  void AddBackupFileList(const TFileInfoList& list);
  // Records the given files as gone.
  void DelBackupFileList(const TFileInfoView& list);
  // Replaces the records of Folder (exact letter case) by a fresh scan of it.
  void ResetBuilding();
  // Deletes the database file; throws TSystemError with the system's message on failure.
  void DeleteFile();

  // The destination scan's listing: SetFolder, then GetFileInfo into List.
  void ListFolder(const std::string& folder, TFileInfoList& list, bool isSubFolder,
                  const TBackupInfo* backupInfo) override;

  // Starts sorting DBFileList by file name on a worker thread, so that the update after
  // the run does not have to sort (the list must not be touched until FinishSort).
  void StartSort();
  // Ends the sorting thread: waited for when IsCopied (the list is then flagged sorted),
  // otherwise stopped. Nothing happens without a running sort.
  void FinishSort(bool isCopied);
  // The update after a run: finishes the sort, removes Deleted, adds Copied and saves
  // when either was not empty. Returns true when the file was written. When another run
  // saved the file since it was loaded, the file is read again first (under a lock on
  // its folder), so that neither run's changes are lost.
  bool UpdateAfterRun(const TFileInfoView& deleted, const TFileInfoList& copied);

 private:
  TFileSystem& FFs;
  TFileInfoList FDBFileList;
  std::string FFolder;
  std::string FFileName;
  bool FIsSubFolder = true;
  TFileInfoList* FFileInfoList = nullptr;
  const TBackupInfo* FBackupInfo = nullptr;
  bool FIsSilent = false;
  std::unique_ptr<TThreadSortFileInfoList> FSortThread;
  // The file as Load found it (Exists false: there was none), to see another run's save.
  struct TLoadedFile {
    bool Exists = false;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t MTimeSeconds = 0;
    int32_t MTimeNanoseconds = 0;
    bool operator==(const TLoadedFile&) const = default;
  };
  TLoadedFile StatFile();
  TLoadedFile FLoadedFile;
  std::thread FLoadThread;
  std::exception_ptr FLoadError;
  bool FIsLoadFailed = false;
};

}  // namespace kiv
