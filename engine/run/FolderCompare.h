#pragma once
// Which source files an entry copies: each filtered source record is held against the
// destination listing (disk, archive or fast file-check database) under the entry's copy
// conditions, and the ones to copy are appended, as new records bound to the entry, to
// the entry's copy list in the order of the filtered source list.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/records/FileInfo.h"
#include "engine/records/FileInfoList.h"
#include "engine/records/Progress.h"

namespace kiv {

class TBackupInfo;

// The copy decision for one source record. Dest is the destination record of the same
// relative name, or null when the destination has none. Attributes play no part.
bool IsCopyNeeded(const TBackupInfo& info, const TFileInfo& source, const TFileInfo* dest);

// Finds records of a list by relative name under the suite's name comparison (ASCII
// letters without case, everything else exact). Built in one pass without allocating per
// record: an open-addressing table of name hashes, where the hash of a folder's part is
// computed once for all its records. A binary search of the list would chase a record
// and its folder through memory at every step; with a hundred thousand records that made
// planning as slow as the scan itself. The list must not change while the index is used.
class TRelativeNameIndex {
 public:
  explicit TRelativeNameIndex(const TFileInfoList& list);
  TRelativeNameIndex(const TRelativeNameIndex&) = delete;
  TRelativeNameIndex& operator=(const TRelativeNameIndex&) = delete;

  // The record whose relative name is byte for byte Record's, or null.
  const TBackupFileInfo* FindExact(const TFileInfo& record);
  // Every record whose relative name equals Record's under the name comparison, in list
  // order (more than one only for names that differ in ASCII case alone).
  void FindAll(const TFileInfo& record, std::vector<const TBackupFileInfo*>& matches);

 private:
  struct TSlot {
    uint64_t Hash = 0;
    const TBackupFileInfo* Record = nullptr;  // null: empty slot
  };

  uint64_t HashOf(const TFileInfo& record);

  std::vector<TSlot> FSlots;
  size_t FMask = 0;
  // Hash state after the folder part of the last record's folder. The folder is held, so
  // that a new folder can never turn up at a freed one's address and match.
  TFolderRef FLastFolder;
  uint64_t FLastFolderState = 0;
};

// Which record of the other side a record stands for. Names that differ only in ASCII case
// are one file on FAT and NTFS destinations, so a source file finds its backup under a
// case-only different name; but on the disks that hold both, each twin must follow its
// own file. So an exact name always wins, and a case-only match pairs only names that
// have no exact partner, the remaining ones of a name taken in list order (the first
// left-over source name with the first left-over destination name).
class TNamePairing {
 public:
  // Both lists are borrowed and must not change while the pairing is used.
  TNamePairing(const TFileInfoList& from, const TFileInfoList& to);
  TNamePairing(const TNamePairing&) = delete;
  TNamePairing& operator=(const TNamePairing&) = delete;

  // The record of To that Record (a record of From) stands for, or null.
  const TBackupFileInfo* Find(const TBackupFileInfo& record);
  // The index of From, built on first use (the comparison also marks case twins with it).
  TRelativeNameIndex& FromIndex();

 private:
  const TFileInfoList& FFrom;
  TRelativeNameIndex FTo;
  std::unique_ptr<TRelativeNameIndex> FFromIndex;  // built on first use
  std::vector<const TBackupFileInfo*> FToMatches;
  std::vector<const TBackupFileInfo*> FFromMatches;
};

class TFolderCompare {
 public:
  TFolderCompare() = default;
  TFolderCompare(const TFolderCompare&) = delete;
  TFolderCompare& operator=(const TFolderCompare&) = delete;

  // The lists are borrowed for the duration of Compare; none is reordered.
  void SetSourceFileList(const TFileInfoList& list) { FSourceFileList = &list; }
  void SetDestFileList(const TFileInfoList& list) { FDestFileList = &list; }
  void SetCopyFileList(TFileInfoList& list) { FCopyFileList = &list; }
  void SetBackupInfo(const TBackupInfo& info) { FBackupInfo = &info; }
  void SetProgress(TProgress* progress) { FProgress = progress; }

  // Appends a copy of every source record to copy, its BackupInfo set to the entry.
  // Checks for a stop after each record; a stop sets Terminated and returns at once,
  // the records appended so far staying in the copy list.
  void Compare();
  bool Terminated() const { return FTerminated; }

 private:
  const TFileInfoList* FSourceFileList = nullptr;
  const TFileInfoList* FDestFileList = nullptr;
  TFileInfoList* FCopyFileList = nullptr;
  const TBackupInfo* FBackupInfo = nullptr;
  TProgress* FProgress = nullptr;
  bool FTerminated = false;
};

}  // namespace kiv
