#include "engine/scan/FolderWalk.h"

#include <algorithm>

#include "engine/filter/FolderExclusion.h"
#include "engine/records/FolderList.h"
#include "platform/ErrorCode.h"

namespace kiv {

std::string TFolderWalk::FullPath(const std::string& root, const std::string& relative) {
  return relative.empty() ? root : JoinFolderLine(root, relative);
}

std::string TFolderWalk::JoinRelative(const std::string& parent, std::string_view name) {
  if (parent.empty()) return std::string(name);
  return JoinFolderLine(parent, name);
}

void TFolderWalk::Walk(const std::string& root, TFolderVisitor& visitor) {
  FVisitor = &visitor;
  FAncestors.clear();
  FVisited.clear();
  FIsStopped = false;
  const std::string relative;
  std::unique_ptr<TDirectoryHandle> folder;
  FLastCode = Walker->OpenFolder(root, folder);
  if (FLastCode != 0) {
    visitor.FolderFailed({.Code = FLastCode, .Relative = relative, .IsListing = false, .LastName = {}});
    return;
  }
  if (!MarkEntered(*folder)) return;
  WalkOpenFolder(*folder, relative);
  MarkLeft();
}

bool TFolderWalk::CheckStop() {
  if (!FIsStopped && FVisitor->IsStopRequested()) FIsStopped = true;
  return FIsStopped;
}

bool TFolderWalk::MarkEntered(const TDirectoryHandle& folder) {
  const TFolderId id{folder.Device, folder.Inode};
  if (std::find(FAncestors.begin(), FAncestors.end(), id) != FAncestors.end()) return false;
  if (IsEachFolderOnce && !FVisited.insert(id).second) return false;
  FAncestors.push_back(id);
  return true;
}

void TFolderWalk::MarkLeft() { FAncestors.pop_back(); }

bool TFolderWalk::EnterSubFolder(TDirectoryHandle& parent, std::string_view name,
                                 const std::string& relative) {
  if (Exclusion != nullptr && Exclusion->IsTreeExcluded(relative)) return true;
  std::unique_ptr<TDirectoryHandle> child;
  FLastCode = Walker->OpenSubFolder(parent, name, child);
  if (FLastCode != 0) {
    FVisitor->FolderFailed({.Code = FLastCode, .Relative = relative, .IsListing = false, .LastName = {}});
    return !FIsStopped;
  }
  // A link or bind mount back up the path: everything below it is walked through the
  // ancestor, and a loop must neither hang the walk nor leave a trace.
  if (!MarkEntered(*child)) {
    FVisitor->WalkedFolderFound(relative);
    return true;
  }
  WalkOpenFolder(*child, relative);
  MarkLeft();
  return !FIsStopped;
}

void TFolderWalk::WalkOpenFolder(TDirectoryHandle& folder, const std::string& relative) {
  FVisitor->FolderOpened(relative);
  // Sub-folders first: the listing is read whole before anything below it is walked or
  // written, so a visitor that writes next to the source cannot change what is listed.
  const bool isInPlace = Order == TWalkOrder::woInPlace;
  std::vector<std::string> subFolders;
  TWalkEntry entry;
  std::string lastName;  // the sub-folder's name outlives the entry; names a failed read
  int failure = 0;
  for (;;) {
    if (CheckStop()) return;
    FLastCode = Walker->ReadEntry(folder, entry);
    if (FLastCode == kWalkNoMoreEntries) break;
    if (FLastCode != 0) {
      failure = FLastCode;
      FVisitor->FolderFailed(
          {.Code = failure, .Relative = relative, .IsListing = true, .LastName = lastName});
      subFolders.clear();  // a listing that broke off may have missed some
      break;
    }
    if (IsInvalidNameSkipped && HasInvalidNameCharacter(entry.Name)) {
      FVisitor->InvalidNameFound(relative, entry);
      continue;
    }
    lastName.assign(entry.Name);
    if (entry.Type != TFileType::ftDirectory || (entry.IsSymlink && !IsFollowLinks)) {
      FVisitor->EntryFound(relative, entry);
      continue;
    }
    std::string childRelative = JoinRelative(relative, entry.Name);
    // Asked before the sub-folder is announced: a link into the destination is no folder
    // of the source, also for a scan of one level that lists its sub-folders.
    if (entry.IsSymlink && FVisitor->IsAvoidedLink(childRelative)) {
      FVisitor->AvoidedLinkFound(relative, entry.Name);
      continue;
    }
    FVisitor->SubFolderFound(childRelative);
    if (!IsSubFolder) continue;
    if (!isInPlace) {
      subFolders.push_back(std::move(childRelative));
    } else if (!EnterSubFolder(folder, lastName, childRelative)) {
      return;
    }
  }
  for (const std::string& childRelative : subFolders) {
    if (CheckStop()) return;
    const std::string_view name =
        std::string_view(childRelative).substr(relative.empty() ? 0 : relative.size() + 1);
    if (!EnterSubFolder(folder, name, childRelative)) return;
  }
  FVisitor->FolderDone(relative, failure);
}

bool IsBrokenFolderCode(int code) {
  switch (code) {
    case kErrorBadNetPath:           // 53: stale or lost network mount
    case 54:                         // network busy
    case kErrorUnrecognizedVolume:   // 1005: no medium
    case kErrorFileCorrupt:          // 1392: I/O error
    case 1393:                       // disk corrupt
      return true;
    default:
      return false;
  }
}

bool HasInvalidNameCharacter(std::string_view name) {
  return name.find_first_of("\t\r\n") != std::string_view::npos;
}

std::string EscapeInvalidName(std::string_view name) {
  std::string escaped;
  escaped.reserve(name.size() + 8);
  for (char c : name) {
    switch (c) {
      case '\t': escaped += "[09]"; break;
      case '\r': escaped += "[0D]"; break;
      case '\n': escaped += "[0A]"; break;
      default: escaped += c; break;
    }
  }
  return escaped;
}

std::string BrokenFolderText(int code, std::string_view path, std::string_view kind) {
  std::string text(kind);
  text += "フォルダのチェックに失敗しました[" + std::to_string(code) +
          "]\r\nフォルダが壊れている可能性があります";
  if (!path.empty()) {
    text += "\r\n";
    text += path;
  }
  return text;
}

}  // namespace kiv
