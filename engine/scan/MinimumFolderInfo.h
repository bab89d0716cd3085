#pragma once
// The lightweight count of the backup analysis: how many files an entry would cover, how
// large they are together, how long their paths are, and which files have a time that
// cannot be converted (it reads as 0, 1899-12-30 00:00). Only counters and a text list are
// kept, no file records, so a whole drive can be counted in little memory.
//
// The entry's file patterns are applied in their plain form, as wildcards (a bracketed
// special condition is wildcard text that matches no name); its excluded folders by the
// rule of the backup itself (FolderExclusion.h). A listing that fails with a sign of a
// damaged medium ends the count with an error.

#include <memory>
#include <string>
#include <vector>

#include "engine/filter/FolderExclusion.h"
#include "engine/scan/FolderInfo.h"

namespace kiv {

class TMinimumFolderInfo : public TFolderInfo {
 public:
  TMinimumFolderInfo() = default;

  // Sets the counters to 0 and empties ErrorFileList, then counts Name (and its
  // sub-folders unless IsSubFolder is cleared) under BackupInfo's conditions (none when
  // BackupInfo is null). Throws TKivError for an empty Name and for a damaged folder
  // ("フォルダのチェックに失敗しました[code]" and "フォルダが壊れている可能性があります")
  // and for an invalid regular expression among the excluded folders.
  // A stop request ends the count quietly (Terminated is then set).
  void GetInfo() override;

  int32_t TotalFileCount() const { return FTotalFileCount; }      // every file seen
  int64_t TotalFileSize() const { return FTotalFileSize; }        // of the subject files
  int32_t TotalPathLength() const { return FTotalPathLength; }    // UTF-16 units, subject files
  int32_t SubJectFileCount() const { return FSubJectFileCount; }  // files the entry covers
  // Full paths of files whose time converts to 0, in the order found.
  const std::vector<std::string>& ErrorFileList() const { return FErrorFileList; }

 protected:
  void ScanFolder() override;

 private:
  class TCountVisitor;  // counts the walk's files

  // True when the files of Folder (a full path) are left out by an excluded-folder line.
  bool IsExcludedFolder(const std::string& folder);
  void CountFile(const std::string& path, std::string_view name, int64_t size);

  int32_t FTotalFileCount = 0;
  int64_t FTotalFileSize = 0;
  int32_t FTotalPathLength = 0;
  int32_t FSubJectFileCount = 0;
  std::vector<std::string> FErrorFileList;
  std::string FRoot;  // Name without a trailing separator
  std::unique_ptr<TFolderExclusion> FExclusion;  // made by GetInfo
  TFileTimeConverter FTimes;
};

}  // namespace kiv
