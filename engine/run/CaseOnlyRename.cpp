#include "engine/run/CaseOnlyRename.h"

#include <algorithm>

#include "engine/history/OverrideHistory.h"
#include "engine/records/FileInfo.h"
#include "engine/records/FolderList.h"
#include "platform/ErrorCode.h"

namespace kiv {

namespace {

std::string Under(const std::string& root, const std::string& relative) {
  return relative.empty() ? root : JoinFolderLine(root, relative);
}

}  // namespace

TCaseOnlyRename::TCaseOnlyRename(TFileSystem& fs, std::string sourceRoot, std::string destRoot)
    : FFs(fs), FSourceRoot(std::move(sourceRoot)), FDestRoot(std::move(destRoot)) {}

void TCaseOnlyRename::Forget(const std::string& relative) { FListings.erase(relative); }

bool TCaseOnlyRename::IsRealFolderPath(const std::string& relative) {
  std::string path = FDestRoot;
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    path = JoinFolderLine(path, std::string_view(relative).substr(start, end - start));
    start = end + 1;
    TFileStat stat;
    if (FFs.Stat(path, stat) != 0 || !stat.IsDirectory || stat.IsSymlink) return false;
  }
  return true;
}

bool TCaseOnlyRename::Rename(const std::string& relative) {
  if (relative.empty()) return false;  // the roots are the user's choice
  const size_t slash = relative.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string() : relative.substr(0, slash);
  const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  const std::string destParent = Under(FDestRoot, parent);
  const std::string target = JoinFolderLine(destParent, name);
  // The usual case, a folder that is there under its own name, costs this one look.
  TFileStat stat;
  if (FFs.Stat(target, stat) != kErrorFileNotFound) return false;

  // A parent's listing is read once for all its sub-folders: a run that creates many new
  // folders in one place must not read that place again for each of them.
  auto found = FListings.find(parent);
  if (found == FListings.end()) {
    TListing listing;
    std::vector<TDirEntry> entries;
    // Never through a link: a folder link at the destination not yet replaced by the run
    // may lead outside it, and nothing there is the run's to rename.
    if (IsRealFolderPath(parent) && FFs.ListDirectory(destParent, entries) == 0) {
      for (TDirEntry& entry : entries) {
        if (entry.Type == TFileType::ftDirectory) listing.DestFolders.push_back(std::move(entry.Name));
      }
    }
    found = FListings.emplace(parent, std::move(listing)).first;
  }
  TListing& listing = found->second;
  for (std::string& old : listing.DestFolders) {
    if (old == name || !SameName(old, name)) continue;
    if (!listing.SourceNames) {
      std::vector<TDirEntry> entries;
      listing.SourceNames.emplace();
      FFs.ListDirectory(Under(FSourceRoot, parent), entries);
      for (TDirEntry& entry : entries) listing.SourceNames->push_back(std::move(entry.Name));
    }
    const std::vector<std::string>& sourceNames = *listing.SourceNames;
    if (std::find(sourceNames.begin(), sourceNames.end(), old) != sourceNames.end()) {
      continue;  // the old spelling is a source folder of its own
    }
    const std::string from = JoinFolderLine(destParent, old);
    if (FFs.Exists(JoinFolderLine(from, std::string(kHistoryMarkerName)))) continue;
    if (FFs.Stat(target, stat) != kErrorFileNotFound) return false;  // made meanwhile
    if (FFs.Rename(from, target) != 0) return false;  // the run copies as before
    old = name;
    return true;
  }
  return false;
}

}  // namespace kiv
