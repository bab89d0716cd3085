#pragma once
// Which folders of an entry's source are left out: the entry's excluded-folder lines,
// parsed once and asked about one folder at a time. The normal run's filter, the
// memory-saving walk and the analysis count all ask here, so that an entry covers the same
// files however it is run.
//
// A folder is named by its path below the entry's source folder ("" for the source folder
// itself, "a/b" two levels down), and only those names are tested: a source kept under
// /tmp is not emptied by the exclusion "tmp", and no line ever takes the source folder's
// own files. Per kind of line:
//   name pattern ("tmp", "*.cache;old")  a folder name below the source equals or matches
//                                        it (WildcardMatch.h): that folder and all below it
//   <REGEX:expression>                   the expression is found in a folder name below the
//                                        source: that folder and all below it
//   absolute folder ("/home/u/src/tmp")  that folder and all below it, when it lies below
//                                        the source; one naming the source itself, a folder
//                                        above it or one elsewhere takes nothing
//   <SYMLINK>                            a folder below the source that is a link, and all
//                                        below it
//   <READONLY> <HIDDEN> and the other    the files directly in a folder below the source
//   attributes                           whose first attribute (settings/SystemHelpers.h) is
//                                        that one; its sub-folders are not excluded by it
// Size, time and unknown bracketed lines and empty lines exclude no folder. Folder names
// and absolute folders compare as the suite compares names (ASCII letters without case).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/filter/FileCondition.h"
#include "platform/FileSystem.h"
#include "settings/SubJectFileCondition.h"

namespace kiv {

// The order in which a caller asks about folders, which decides what is remembered of the
// folder attributes that <SYMLINK> and the attribute lines read.
enum class TFolderOrder {
  foAny,         // every folder's attributes are kept for the object's lifetime
  foDepthFirst,  // parents before children: only the folders of the current path are kept
};

class TFolderExclusion {
 public:
  // Parses the NoConditionList of Condition (null: nothing is excluded) for the entry whose
  // source folder is SourceFolder (a trailing "/" is ignored). Folder attributes are read
  // through Fs. Throws TKivError for an invalid regular expression.
  TFolderExclusion(const TSubJectFileCondition* condition, std::string sourceFolder,
                   TFileSystem& fs = TFileSystem::Default(),
                   TFolderOrder order = TFolderOrder::foAny);
  TFolderExclusion(const TFolderExclusion&) = delete;
  TFolderExclusion& operator=(const TFolderExclusion&) = delete;

  // The source folder without a trailing "/" ("/" stays "/").
  const std::string& SourceFolder() const { return FSourceFolder; }
  // True when no line can exclude anything.
  bool IsEmpty() const;

  // True when the files directly in the folder at Relative are excluded.
  bool AreFilesExcluded(std::string_view relative);
  // True when the folder at Relative and everything below it are excluded, so that a walk
  // need not enter it. Implies AreFilesExcluded.
  bool IsTreeExcluded(std::string_view relative);

  // The part of Path (a folder's full path) below the source folder, "" for the source
  // folder itself; false when Path lies outside it.
  bool RelativeOf(std::string_view path, std::string_view& relative) const;

 private:
  // The first attribute of the folder at Relative, read once while remembered.
  uint16_t AttributeClassOf(std::string_view relative);

  std::string FSourceFolder;
  TFileSystem& FFs;
  TFolderOrder FOrder;
  std::vector<TFileCondition> FNames;    // name patterns and regular expressions
  std::vector<std::string> FAbsolute;    // absolute folders, relative to the source
  uint16_t FAttributeClasses = 0;        // the attribute lines' classes, or-ed
  bool FIsSymlink = false;
  // Attribute classes read so far, by relative path; see TFolderOrder.
  std::unordered_map<std::string, uint16_t> FAttributes;
};

}  // namespace kiv
