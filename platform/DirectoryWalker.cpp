/*
 * Linux side of the directory walker. OpenFolder and OpenSubFolder open a folder by path or by
 * name relative to the parent's descriptor. MakeHandle then wraps the descriptor in a handle that
 * owns a DIR stream and records the folder's device and inode. ReadEntry lists that stream with
 * readdir and examines each entry relative to the folder's descriptor. The listing's type decides
 * the cost: a folder needs no status call, a file one, and a link one more for its target. Each
 * failing call's errno becomes a Windows code at once through LastError.
 */
#include "platform/DirectoryWalker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ErrorCode.h"

namespace kiv {

namespace {

int LastError() { return WindowsErrorCode(errno); }

class TLinuxDirectoryHandle : public TDirectoryHandle {
 public:
  explicit TLinuxDirectoryHandle(DIR* dir) : FDir(dir) {}
  // closedir also closes the descriptor that fdopendir took over, so the handle alone owns it.
  ~TLinuxDirectoryHandle() override { ::closedir(FDir); }

  DIR* Dir() const { return FDir; }
  // This descriptor is the base of openat and fstatat, and it lives exactly as long as FDir.
  int Fd() const { return ::dirfd(FDir); }

 private:
  DIR* FDir;
};

// Wraps an open folder descriptor; takes it over (and closes it on failure).
int MakeHandle(int fd, std::unique_ptr<TDirectoryHandle>& folder) {
  // Because open followed any link, this status, and so Device and Inode, belong to the folder
  // itself.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // The code is taken before close, which may overwrite errno.
    const int error = LastError();
    ::close(fd);
    return error;
  }
  // On success the stream owns fd, so this path closes nothing.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = LastError();
    ::close(fd);
    return error;
  }
  auto handle = std::make_unique<TLinuxDirectoryHandle>(dir);
  handle->Device = static_cast<uint64_t>(st.st_dev);
  handle->Inode = static_cast<uint64_t>(st.st_ino);
  folder = std::move(handle);
  return 0;
}

TFileType TypeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return TFileType::ftFile;
  if (S_ISDIR(mode)) return TFileType::ftDirectory;
  if (S_ISLNK(mode)) return TFileType::ftSymlink;
  return TFileType::ftOther;
}

// Fills the status fields from St (the entry, or the link's target).
void TakeStatus(const struct stat& st, TWalkEntry& entry) {
  // Only files get size, time and mode. Other types keep the zeros left by ReadEntry's reset.
  entry.Type = TypeOfMode(st.st_mode);
  if (entry.Type == TFileType::ftFile) {
    entry.Size = static_cast<int64_t>(st.st_size);
    entry.MTimeSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    entry.MTimeNanoseconds = static_cast<int32_t>(st.st_mtim.tv_nsec);
    entry.Mode = static_cast<uint32_t>(st.st_mode);
  }
}

// Examines a symbolic link entry through to its target.
void ExamineLink(int dirFd, const char* name, TWalkEntry& entry) {
  entry.IsSymlink = true;
  struct stat st {};
  // Flags 0 follows the link. A dangling link fails with ENOENT, so the entry keeps ftSymlink and
  // gets Error 2.
  if (::fstatat(dirFd, name, &st, 0) != 0) {
    entry.Type = TFileType::ftSymlink;
    entry.Error = LastError();
    return;
  }
  TakeStatus(st, entry);
}

}  // namespace

TDirectoryWalker& TDirectoryWalker::Default() {
  static TLinuxDirectoryWalker walker;
  return walker;
}

int TLinuxDirectoryWalker::OpenFolder(const std::string& path,
                                      std::unique_ptr<TDirectoryHandle>& folder) {
  // Reset first, so Folder is null on every failure path.
  folder.reset();
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  return MakeHandle(fd, folder);
}

int TLinuxDirectoryWalker::OpenSubFolder(TDirectoryHandle& parent, std::string_view name,
                                         std::unique_ptr<TDirectoryHandle>& folder) {
  folder.reset();
  // Parent must be a handle made by this class, because the cast is unchecked.
  const auto& linuxParent = static_cast<TLinuxDirectoryHandle&>(parent);
  const std::string terminated(name);  // one copy per folder, not per file
  const int fd = ::openat(linuxParent.Fd(), terminated.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  return MakeHandle(fd, folder);
}

int TLinuxDirectoryWalker::ReadEntry(TDirectoryHandle& folder, TWalkEntry& entry) {
  auto& linuxFolder = static_cast<TLinuxDirectoryHandle&>(folder);
  for (;;) {
    // readdir returns null both at the end and on a failure, and only a changed errno tells them
    // apart. EIO, for example, gives 1392.
    errno = 0;
    const dirent* found = ::readdir(linuxFolder.Dir());
    if (found == nullptr) {
      return errno == 0 ? kWalkNoMoreEntries : LastError();
    }
    const char* name = found->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;

    // Clears the previous entry's status fields. Name points into readdir's buffer, valid until
    // the next call.
    entry = TWalkEntry{};
    entry.Name = name;
    const int dirFd = linuxFolder.Fd();
    switch (found->d_type) {
      case DT_DIR:
        // Folders need no status here: opening one tells its identity.
        entry.Type = TFileType::ftDirectory;
        return 0;
      case DT_LNK:
        ExamineLink(dirFd, name, entry);
        return 0;
      case DT_REG:
      // DT_UNKNOWN comes from file systems that leave the type unset. The no-follow status finds
      // out what the entry is, and a link found this way is followed as in DT_LNK.
      case DT_UNKNOWN: {
        struct stat st {};
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          entry.Error = LastError();
          // The type falls back to what the listing said: DT_REG gives ftFile, DT_UNKNOWN gives
          // ftOther.
          entry.Type = found->d_type == DT_REG ? TFileType::ftFile : TFileType::ftOther;
          return 0;
        }
        if (S_ISLNK(st.st_mode)) {
          ExamineLink(dirFd, name, entry);
        } else {
          TakeStatus(st, entry);
        }
        return 0;
      }
      default:
        entry.Type = TFileType::ftOther;  // fifo, socket, device: nothing to back up
        return 0;
    }
  }
}

}  // namespace kiv
