#pragma once
// Expiry of history folders: before a run, the history folders of an entry that are older
// than its retention period are deleted with everything in them.
//
// A folder counts as history only when it holds the marker file and the marker's second
// line names that very folder: its full path, or a path that ends in the folder's path
// below its mount point when the named place is gone, so that history keeps expiring on a
// backup disk mounted at another place or whose mount folder was renamed, or that names
// it but for ASCII case when the named place is gone (a run gives a destination folder the
// new spelling of its source folder, history folders inside it included). A marker that
// came along in a copy (a backed-up backup, a restored history folder) names another
// place, or one that still exists, so its folder is user data and stays. The folder searched (the destination or the separate history folder) is
// never deleted.

#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Volumes.h"
#include "settings/DateTime.h"

namespace kiv {

class TRemoveOverrideHistoryFolder {
 public:
  explicit TRemoveOverrideHistoryFolder(TFileSystem& fs = TFileSystem::Default(),
                                        TVolumes& volumes = TVolumes::Default())
      : FFs(fs), FVolumes(volumes) {}
  TRemoveOverrideHistoryFolder(const TRemoveOverrideHistoryFolder&) = delete;
  TRemoveOverrideHistoryFolder& operator=(const TRemoveOverrideHistoryFolder&) = delete;

  // The entry's separate history folder, or its destination for history kept in place.
  void SetFolder(std::string folder) { FFolder = std::move(folder); }
  // Whole days to keep history; below 1 keeps it for ever.
  void SetPeriod(int days) { FPeriod = days; }
  // Folder is a separate history folder: only its direct sub-folders are history folders.
  void SetIsDistinctionFolder(bool value) { FIsDistinctionFolder = value; }
  // The clock the expiry counts from, read once when Remove runs.
  void SetClock(TClock clock) { FClock = std::move(clock); }

  // Deletes every history folder below Folder whose date (marker line 1 as
  // "yyyy/mm/dd hh:nn:ss"; when that is not a date, the folder's or marker's last-write
  // time) plus Period days lies before today. Throws TSystemError when a marker of an
  // in-place history exists but cannot be read; folders that cannot be deleted stay.
  void Remove();

 private:
  void RemoveSeparate(double today);
  void RemoveInPlace(const std::string& folder, double today, bool isRoot);
  // Whether the marker's second line names Folder (see above).
  bool NamesFolder(const std::vector<std::string>& lines, const std::string& folder);
  bool IsExpired(double date, double today) const;
  // Last-write time of Path as a date-time; false when it cannot be read.
  bool LastWriteTime(const std::string& path, TDateTime& time);

  TFileSystem& FFs;
  TVolumes& FVolumes;
  std::string FFolder;
  int FPeriod = 0;
  bool FIsDistinctionFolder = false;
  TClock FClock;
};

}  // namespace kiv
