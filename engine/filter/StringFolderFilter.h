#pragma once
// Removes excluded folders from the folder lines of a source scan, so that they are
// neither created at the destination nor kept out of mirroring. Attribute and other
// bracketed conditions remove no lines: such folders are still created, empty.

#include <string>

#include "engine/records/FolderList.h"
#include "engine/records/Progress.h"
#include "settings/SubJectFileCondition.h"

namespace kiv {

class TStringFolderFilter {
 public:
  TStringFolderFilter() = default;
  TStringFolderFilter(const TStringFolderFilter&) = delete;
  TStringFolderFilter& operator=(const TStringFolderFilter&) = delete;

  // The folder lines, filtered in place: relative to SourceFolder ("" for the root), or
  // full paths when IsFullPathFileList is set.
  void SetFileList(TFolderList& list) { FFileList = &list; }
  // The scanned root (the entry's source folder).
  void SetSourceFolder(std::string folder) { FSourceFolder = std::move(folder); }
  // Excluded folders (NoConditionList); may be null.
  void SetSubJectFolderCondition(const TSubJectFileCondition* condition) {
    FSubJectFolderCondition = condition;
  }
  // Polled for stop once per line and pattern; may be null.
  void SetProgress(TProgress* progress) { FProgress = progress; }
  void SetIsFullPathFileList(bool value) { FIsFullPathFileList = value; }
  // The lines are the direct sub-folders of one folder of a memory-saving run, whose plan
  // deletes a mirrored destination sub-folder with everything in it when its line goes:
  // an absolute folder then takes its own line only, not its namesakes ("tmp2" beside
  // "tmp"), whose backups would otherwise be deleted on every run.
  void SetIsFolderLevel(bool value) { FIsFolderLevel = value; }

  bool Terminated() const { return FTerminated; }

  // For each excluded folder in order: an absolute folder inside SourceFolder removes
  // every line that begins with its relative path (a plain prefix test without ASCII
  // case, so "tmp" also takes "tmp2"); an absolute folder outside SourceFolder, or
  // SourceFolder itself, removes nothing. A name pattern removes every line with a folder name that equals or matches
  // it. Bracketed conditions and empty lines remove nothing. The list must have been set.
  void Filter();

 private:
  TFolderList* FFileList = nullptr;
  std::string FSourceFolder;
  const TSubJectFileCondition* FSubJectFolderCondition = nullptr;
  TProgress* FProgress = nullptr;
  bool FTerminated = false;
  bool FIsFullPathFileList = false;
  bool FIsFolderLevel = false;
};

}  // namespace kiv
