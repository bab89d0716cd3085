#pragma once
// The entries of one run, each with the files it copies and the files it deletes in that
// run. An entry's two lists own their records; the list of entries owns the entries.

#include <memory>
#include <string>
#include <vector>

#include "engine/records/FileInfoList.h"

namespace kiv {

class TBackupInfo;

class TBackupInfoAndFile {
 public:
  explicit TBackupInfoAndFile(const TBackupInfo* info = nullptr) : BackupInfo(info) {}
  explicit TBackupInfoAndFile(const TBackupInfo& info) : BackupInfo(&info) {}
  TBackupInfoAndFile(const TBackupInfoAndFile&) = delete;
  TBackupInfoAndFile& operator=(const TBackupInfoAndFile&) = delete;

  const TBackupInfo* BackupInfo;  // not owned
  TFileInfoList CopyFileList;     // files to copy in this run
  TFileInfoList DeleteFileList;   // files to delete in this run (mirroring)
  // For a zip entry: the source's folders (relative, "/" between folders) after the
  // folder filter; the zip step keeps a folder member for each, so empty folders and
  // folder modes come back from the archive.
  std::vector<std::string> ArchiveFolders;
  // For an entry that is both encrypted and zipped: the plain working copy of the archive
  // that the run updates, a file of this run alone in the per-user work folder; empty
  // otherwise, and once the copy is gone.
  std::string CipherArchiveTempFileName;
  // The zip step changed the working copy: only then is it encrypted over the archive.
  bool IsWorkingCopyChanged = false;

  // The key typed for this run when the entry stores none.
  void SetTempCipherKey(std::string key) { FTempCipherKey = std::move(key); }
  const std::string& TempCipherKey() const { return FTempCipherKey; }

 private:
  std::string FTempCipherKey;
};

class TBackupInfoAndFileList {
 public:
  using TItem = std::unique_ptr<TBackupInfoAndFile>;

  TBackupInfoAndFileList() = default;
  TBackupInfoAndFileList(const TBackupInfoAndFileList&) = delete;
  TBackupInfoAndFileList& operator=(const TBackupInfoAndFileList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TBackupInfoAndFile* Items(int index) const { return FItems.at(index).get(); }
  TBackupInfoAndFile& operator[](int index) const { return *FItems[index]; }

  // Appends and returns the index.
  int Add(TItem item);
  void Insert(int index, TItem item);
  // Position by identity, or -1.
  int IndexOf(const TBackupInfoAndFile* item) const;
  // Removes and frees Item; returns its former index or -1.
  int Remove(const TBackupInfoAndFile* item);
  void Clear() { FItems.clear(); }

  // True when any entry has files to delete.
  bool IsDeleteFile() const;

  std::vector<TItem>::iterator begin() { return FItems.begin(); }
  std::vector<TItem>::iterator end() { return FItems.end(); }
  std::vector<TItem>::const_iterator begin() const { return FItems.begin(); }
  std::vector<TItem>::const_iterator end() const { return FItems.end(); }

 private:
  std::vector<TItem> FItems;
};

}  // namespace kiv
