/*
 * Implements the suite's system helpers on top of the platform interfaces passed in by the caller.
 * Deletion runs RemoveFolder, then RemoveTree (a post-order walk), then ForceDeleteFile or
 * ForceRemoveDir, which both use ForceRemove with a pointer to TFileSystem::DeleteFile or
 * TFileSystem::RemoveDir. ForceRemove tries the deletion once plainly, once after clearing a
 * read-only entry, and once with the parent folder made writable. CopyFileTime and CopyFolderTime
 * share CopyTime, which uses the same clear-and-restore step. The volume, trash, shortcut and
 * memory helpers only forward to their platform object.
 */
#include "settings/SystemHelpers.h"

#include "platform/ErrorCode.h"
#include "platform/KivError.h"

namespace kiv {

namespace {

using TRemoveCall = int (TFileSystem::*)(const std::string&);

// "a/b/" -> "a/b"; "/" stays "/".
std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// "a/b" gives "a", "/a" gives "/", and a bare "name" with no slash gives "." for the current
// folder.
std::string ParentFolder(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Deletes Path by Remove. Windows refuses to delete a read-only entry, so the attribute is
// cleared for a second try. Linux instead lets a folder without the write bit guard its
// entries; such a folder (a mirrored read-only source folder, say) is opened for the one
// deletion and gets its mode back, so the tree looks as it did apart from the removed entry.
bool ForceRemove(const std::string& path, TFileSystem& fs, TRemoveCall remove) {
  int error = (fs.*remove)(path);
  if (error == 0) return true;

  TFileStat stat;
  // This second try applies only to a read-only entry that is not a link; any other entry goes
  // straight to the parent-folder step.
  if (fs.Stat(path, stat) == 0 && stat.IsReadOnly && !stat.IsSymlink) {
    if (fs.ClearReadOnly(path) == 0) {
      error = (fs.*remove)(path);
      if (error == 0) return true;
    }
  }
  // Only an access-denied failure from either try reaches the parent step; not-found and other
  // errors return false here.
  if (error != kErrorAccessDenied) return false;

  const std::string parent = ParentFolder(path);
  TFileStat parentStat;
  if (fs.StatTarget(parent, parentStat) != 0 || !parentStat.IsReadOnly) return false;
  // Adds the owner write bit to the parent's permission bits, so 0555 becomes 0755; when this
  // fails nothing has changed yet.
  if (fs.SetMode(parent, (parentStat.Mode & 07777) | 0200) != 0) return false;
  error = (fs.*remove)(path);
  // Puts back the parent's mode as it was read, whatever the removal returned.
  fs.SetMode(parent, parentStat.Mode & 07777);
  return error == 0;
}

// Post-order walk: entries first, the folder itself last. Links are deleted as entries and
// never entered, so nothing outside the tree is touched.
void RemoveTree(const std::string& folder, TFileSystem& fs) {
  std::vector<TDirEntry> entries;
  // A folder that cannot be listed is still handed to ForceRemoveDir, which removes it only if it
  // is empty.
  if (fs.ListDirectory(folder, entries) == 0) {
    for (const auto& entry : entries) {
      // Joining at the root gives "/name" rather than "//name".
      const std::string path = folder == "/" ? "/" + entry.Name : folder + "/" + entry.Name;
      // Only entries listed as directories are entered; every other type is deleted as an entry by
      // ForceDeleteFile.
      if (entry.Type == TFileType::ftDirectory) {
        RemoveTree(path, fs);
      } else {
        ForceDeleteFile(path, fs);
      }
    }
  }
  ForceRemoveDir(folder, fs);
}

bool CopyTime(const std::string& source, const std::string& dest, TFileSystem& fs) {
  TFileStat from;
  if (fs.StatTarget(source, from) != 0) return false;
  int error = fs.SetFileTime(dest, from.MTimeSeconds, from.MTimeNanoseconds);
  if (error == 0) return true;
  TFileStat to;
  // The second try happens only for access denied on a Dest whose mode marks it read-only.
  if (error != kErrorAccessDenied || fs.StatTarget(dest, to) != 0 || !to.IsReadOnly) return false;
  if (fs.ClearReadOnly(dest) != 0) return false;
  error = fs.SetFileTime(dest, from.MTimeSeconds, from.MTimeNanoseconds);
  // The mode comes from the stat taken before clearing, and true needs both the time change and
  // the restore to succeed.
  const int restored = fs.SetMode(dest, to.Mode & 07777);
  return error == 0 && restored == 0;
}

}  // namespace

bool RemoveFolder(const std::string& folder, TFileSystem& fs) {
  if (folder.empty()) throw TKivError("フォルダ名が設定されていません");
  const std::string root = WithoutTrailingSeparator(folder);
  TFileStat stat;
  const int error = fs.Stat(root, stat);
  // A path that does not exist counts as removed (true); any other stat error gives false.
  if (error != 0) return error == kErrorFileNotFound || error == kErrorPathNotFound;
  if (stat.IsDirectory) {
    RemoveTree(root, fs);
  } else {
    ForceDeleteFile(root, fs);
  }
  // Success is judged by whether Root still exists, not by the results of the single deletions, so
  // a partly removed tree gives false.
  return fs.Stat(root, stat) != 0;
}

bool ForceDeleteFile(const std::string& file, TFileSystem& fs) {
  return ForceRemove(file, fs, &TFileSystem::DeleteFile);
}

bool ForceRemoveDir(const std::string& folder, TFileSystem& fs) {
  // Stripping first matters for ParentFolder: "a/b/" would give the parent "a/b", the folder
  // itself, instead of "a".
  return ForceRemove(WithoutTrailingSeparator(folder), fs, &TFileSystem::RemoveDir);
}

bool CopyFileTime(const std::string& source, const std::string& dest, TFileSystem& fs) {
  return CopyTime(source, dest, fs);
}

bool CopyFolderTime(const std::string& source, const std::string& dest, TFileSystem& fs) {
  return CopyTime(source, dest, fs);
}

bool CopyFileAttributes(const std::string& source, const std::string& dest, TFileSystem& fs) {
  TFileStat from;
  if (fs.StatTarget(source, from) != 0) return false;
  // Only the permission bits (mode & 07777) are copied; the file-type bits are masked off.
  return fs.SetMode(dest, from.Mode & 07777) == 0;
}

TDateTime GetFolderTime(const std::string& folder, TFileSystem& fs) {
  TFileStat stat;
  if (fs.StatTarget(folder, stat) != 0) return 0;
  timespec time {};
  time.tv_sec = static_cast<time_t>(stat.MTimeSeconds);
  time.tv_nsec = stat.MTimeNanoseconds;
  return DateTimeFromTimespec(time);
}

bool GetDiskFreeSize(const std::string& path, int64_t& total, int64_t& free, TVolumes& volumes) {
  return volumes.DiskFreeSize(path, total, free);
}

std::string GetVolumeLabel(const std::string& path, TVolumes& volumes) {
  return volumes.LabelOf(path);
}

std::string GetFileSystemName(const std::string& path, TVolumes& volumes) {
  return volumes.FileSystemNameOf(path);
}

uint16_t GetFileAttributeClass(const std::string& path, TFileSystem& fs) {
  TFileStat stat;
  // Checks run in this order: read-only, hidden, link, directory, regular file, and the first that
  // holds wins. A read-only folder therefore gives kAttrClassReadOnly (1), not
  // kAttrClassDirectory.
  if (fs.Stat(WithoutTrailingSeparator(path), stat) != 0) return 0;
  if (stat.IsReadOnly) return kAttrClassReadOnly;
  if (stat.IsHidden) return kAttrClassHidden;
  if (stat.IsSymlink) return kAttrClassReparsePoint;
  if (stat.IsDirectory) return kAttrClassDirectory;
  if (stat.Type == TFileType::ftFile) return kAttrClassNormal;
  return 0;
}

bool MoveToRecycleBin(const std::string& path, TTrash& trash) {
  // An empty path gives false without calling the trash.
  return !path.empty() && trash.MoveToTrash(path);
}

bool CreateShortcut(const std::string& name, const std::string& target,
                    const std::string& arguments, const std::string& folder,
                    TDesktopEntries& entries) {
  // The platform call takes the folder first, unlike this function's parameter order.
  return entries.CreateShortcut(folder, name, target, arguments);
}

std::string GetShortcutTarget(const std::string& linkFile, TDesktopEntries& entries) {
  return entries.GetShortcutTarget(linkFile);
}

int64_t GetFreePhysicalMemory(TSystemInfo& system) {
  return static_cast<int64_t>(system.FreePhysicalMemory());
}

}  // namespace kiv
