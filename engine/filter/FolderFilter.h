#pragma once
// Reduces the scanned source records of an entry to the files the entry really covers:
// include patterns, then exclude patterns, then excluded folders (FolderExclusion.h, the
// rule the memory-saving walk and the analysis count share). Each pattern is parsed once
// (FileCondition.h) and applied to the whole list; removals are marked and compacted in
// one pass per pattern.

#include <string>
#include <utility>
#include <vector>

#include "engine/filter/FileCondition.h"
#include "engine/records/FileInfoList.h"
#include "engine/records/Progress.h"
#include "platform/FileSystem.h"
#include "settings/SubJectFileCondition.h"

namespace kiv {

class TFolderExclusion;

class TFolderFilter {
 public:
  TFolderFilter() = default;
  TFolderFilter(const TFolderFilter&) = delete;
  TFolderFilter& operator=(const TFolderFilter&) = delete;

  // The scanned records. Records that no include pattern takes stay here (in scan order);
  // the caller frees them with the list.
  void SetFileList(TFileInfoList& list) { FFileList = &list; }
  // Receives the included records; excluded ones are removed from it and freed.
  void SetFilterFileList(TFileInfoList& list) { FFilterFileList = &list; }
  // Include (ConditionList) and exclude (NoConditionList) file patterns; may be null.
  void SetSubJectFileCondition(const TSubJectFileCondition* condition) {
    FSubJectFileCondition = condition;
  }
  // Excluded folders (NoConditionList); may be null.
  void SetSubJectFolderCondition(const TSubJectFileCondition* condition) {
    FSubJectFolderCondition = condition;
  }
  // Polled for stop once per record and pattern; may be null.
  void SetProgress(TProgress* progress) { FProgress = progress; }
  // Reads the folder attributes of attribute exclusions; the real file system by default.
  void SetFileSystem(TFileSystem& fileSystem) { FFileSystem = &fileSystem; }
  // The entry's source folder, below which folder exclusions are tested, when the records
  // were scanned from a folder inside it (one folder of a memory-saving run). Empty (the
  // default): the records' scanned root (their BasePath).
  void SetSourceFolder(std::string folder) { FSourceFolder = std::move(folder); }

  // True when a stop request ended the filter; the caller then abandons the run.
  bool Terminated() const { return FTerminated; }

  // Include step: with no include patterns every record moves to FilterFileList in scan
  // order; otherwise pattern by pattern, each pattern's records in reverse scan order, a
  // record going to the first pattern that takes it. Then the exclude patterns remove
  // records of FilterFileList, and the folder exclusions remove the records of excluded
  // folders. Every pattern is parsed before any record moves: an invalid regular
  // expression throws TKivError with the lists untouched. Both lists must have been set.
  void Filter();

 private:
  void Include(const std::vector<TFileCondition>& conditions);
  void Exclude(const std::vector<TFileCondition>& conditions);
  void ExcludeFolders(TFolderExclusion& folders, bool isOwnRoot);
  bool Stopped();

  TFileInfoList* FFileList = nullptr;
  TFileInfoList* FFilterFileList = nullptr;
  const TSubJectFileCondition* FSubJectFileCondition = nullptr;
  const TSubJectFileCondition* FSubJectFolderCondition = nullptr;
  TProgress* FProgress = nullptr;
  TFileSystem* FFileSystem = &TFileSystem::Default();
  std::string FSourceFolder;
  bool FTerminated = false;
};

}  // namespace kiv
