#pragma once
// Destination folders whose source folder changed its name in ASCII letter case only
// ("Photos" -> "photos"). Names compare without ASCII case (on FAT and NTFS both are one
// folder), so the comparison finds the backups under the old spelling and copies nothing
// again. On a destination that tells case apart, though, files copied later would go into
// a second folder of the new spelling while the old one kept the rest, and a restore would
// give both back. So the destination folder takes the source's spelling: it is renamed,
// which neither replaces nor deletes a file, so nothing is owed to history.
//
// The destination folder is renamed only when the destination holds no folder of exactly
// the source's spelling, the source holds none of exactly the old spelling (then each is
// its own folder's backup: an exact name always wins), and the folder holds no history
// marker (a history folder is no backup of a source folder). On a destination that folds
// case the rename changes the spelling or nothing; either way it stays the one folder.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace kiv {

class TCaseOnlyRename {
 public:
  // The roots of one entry, without a trailing separator.
  TCaseOnlyRename(TFileSystem& fs, std::string sourceRoot, std::string destRoot);
  TCaseOnlyRename(const TCaseOnlyRename&) = delete;
  TCaseOnlyRename& operator=(const TCaseOnlyRename&) = delete;

  // Gives DestRoot/Relative the source's spelling of its last name, as above. Its parent
  // must already have the source's spelling (parents are taken first). Returns true when
  // a folder was renamed.
  bool Rename(const std::string& relative);
  // The listings kept for the sub-folders of Relative are no longer needed (the caller
  // is done with that folder's sub-folders).
  void Forget(const std::string& relative);

 private:
  // What one parent folder held when it was first needed: the destination's real
  // sub-folders, and (read only when a candidate turns up) every source entry name.
  struct TListing {
    std::vector<std::string> DestFolders;
    std::optional<std::vector<std::string>> SourceNames;
  };

  // True when every folder of Relative below DestRoot is a real folder, none a link.
  bool IsRealFolderPath(const std::string& relative);

  TFileSystem& FFs;
  std::string FSourceRoot;
  std::string FDestRoot;
  std::map<std::string, TListing> FListings;  // by parent, relative ("" for the root)
};

}  // namespace kiv
