#include "engine/history/RemoveOverrideHistoryFolder.h"

#include <cmath>

#include "engine/history/OverrideHistory.h"
#include "engine/records/FileInfo.h"
#include "engine/records/FolderList.h"
#include "platform/KivError.h"
#include "platform/TextCodec.h"
#include "settings/SystemHelpers.h"

namespace kiv {

bool TRemoveOverrideHistoryFolder::NamesFolder(const std::vector<std::string>& lines,
                                               const std::string& folder) {
  if (lines.size() < 2 || lines[1].empty()) return false;
  const std::string named = NormalPath(lines[1]);
  if (named == NormalPath(folder)) return true;
  // The same disk at another mount point: the part below the mount point is unchanged,
  // and the place the marker names is gone. Where that place still holds the folder,
  // this one is a copy of it (a backed-up backup) and stays.
  // A run renames a destination folder whose source folder changed its spelling in ASCII
  // case only, and the history folders inside it go along: the marker names the old
  // spelling, which is gone, or (on a disk that folds case) is this very folder.
  if (named.front() == '/' && SameName(named, NormalPath(folder))) {
    TFileStat namedStat, folderStat;
    if (FFs.Stat(named, namedStat) != 0) return true;
    return FFs.Stat(folder, folderStat) == 0 && namedStat.Device == folderStat.Device &&
           namedStat.Inode == folderStat.Inode;
  }
  if (named.front() != '/' || FFs.IsDirectory(named)) return false;
  const std::string below = FVolumes.PathBelowMountPoint(folder);
  return !below.empty() && named.size() > below.size() &&
         named.compare(named.size() - below.size(), below.size(), below) == 0 &&
         named[named.size() - below.size() - 1] == '/';
}

bool TRemoveOverrideHistoryFolder::IsExpired(double date, double today) const {
  // Whole days: a marker of 2022-01-01 23:59 kept 7 days lives through 2022-01-08.
  return today > std::floor(date) + FPeriod;
}

bool TRemoveOverrideHistoryFolder::LastWriteTime(const std::string& path, TDateTime& time) {
  TFileStat stat;
  if (FFs.Stat(path, stat) != 0) return false;
  timespec spec{};
  spec.tv_sec = static_cast<time_t>(stat.MTimeSeconds);
  spec.tv_nsec = stat.MTimeNanoseconds;
  time = DateTimeFromTimespec(spec);
  return true;
}

void TRemoveOverrideHistoryFolder::Remove() {
  if (FPeriod < 1 || FFolder.empty()) return;
  const double today = std::floor(NowBy(FClock));
  if (FIsDistinctionFolder) {
    RemoveSeparate(today);
  } else {
    RemoveInPlace(FFolder, today, true);
  }
}

void TRemoveOverrideHistoryFolder::RemoveSeparate(double today) {
  std::vector<TDirEntry> entries;
  if (FFs.ListDirectory(FFolder, entries) != 0) return;
  for (const TDirEntry& entry : entries) {
    if (entry.Type != TFileType::ftDirectory) continue;
    const std::string folder = JoinFolderLine(FFolder, entry.Name);
    std::vector<std::string> lines;
    try {
      lines = SplitLines(
          DecodeText(FFs.ReadWholeFile(JoinFolderLine(folder, std::string(kHistoryMarkerName)))).Text);
    } catch (const TKivError&) {
      continue;  // no readable marker: not a history folder of ours
    }
    if (!NamesFolder(lines, folder)) continue;
    TDateTime date = 0;
    if (!TryStrToDateTime(lines[0], date) && !LastWriteTime(folder, date)) continue;
    if (IsExpired(date, today)) {
      RemoveFolder(folder, FFs);
    }
  }
}

void TRemoveOverrideHistoryFolder::RemoveInPlace(const std::string& folder, double today,
                                                 bool isRoot) {
  std::vector<TDirEntry> entries;
  if (FFs.ListDirectory(folder, entries) != 0) return;
  if (!isRoot) {
    for (const TDirEntry& entry : entries) {
      if (entry.Type != TFileType::ftFile || entry.Name != kHistoryMarkerName) continue;
      const std::string marker = JoinFolderLine(folder, entry.Name);
      // A marker that is there but unreadable ends the expiry: the run must not go on
      // believing its history is in order.
      const std::vector<std::string> lines =
          SplitLines(DecodeText(FFs.ReadWholeFile(marker)).Text);
      if (!NamesFolder(lines, folder)) break;
      TDateTime date = 0;
      if (!TryStrToDateTime(lines[0], date) && !LastWriteTime(marker, date)) break;
      if (IsExpired(date, today)) {
        RemoveFolder(folder, FFs);
        return;
      }
      break;
    }
  }
  for (const TDirEntry& entry : entries) {
    if (entry.Type == TFileType::ftDirectory) {
      RemoveInPlace(JoinFolderLine(folder, entry.Name), today, false);
    }
  }
}

}  // namespace kiv
