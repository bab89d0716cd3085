#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>

#include "platform/ErrorCode.h"

namespace kiv {

namespace {

int LastError() { return WindowsErrorCode(errno); }

// Closes a descriptor on every path out of a function.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd) : FFd(fd) {}
  ~TFileDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(TFileDescriptor&& other) noexcept {
    if (this != &other) {
      if (FFd >= 0) ::close(FFd);
      FFd = other.FFd;
      other.FFd = -1;
    }
    return *this;
  }
  int Get() const { return FFd; }
  bool IsOpen() const { return FFd >= 0; }
  // Closes now so that a failing close (a late write error on some file systems) is seen.
  int Close() {
    int result = ::close(FFd);
    FFd = -1;
    return result;
  }

 private:
  int FFd;
};

struct TDirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The last name of a path, trailing separators ignored ("a/b/" -> "b").
std::string BaseName(const std::string& path) {
  std::string::size_type end = path.find_last_not_of('/');
  if (end == std::string::npos) return path.empty() ? std::string() : "/";
  std::string::size_type slash = path.rfind('/', end);
  std::string::size_type start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(start, end + 1 - start);
}

// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string DirName(const std::string& path) {
  std::string::size_type end = path.find_last_not_of('/');
  if (end == std::string::npos) return "/";
  std::string::size_type slash = path.rfind('/', end);
  if (slash == std::string::npos) return ".";
  std::string::size_type last = path.find_last_not_of('/', slash);
  return last == std::string::npos ? "/" : path.substr(0, last + 1);
}

TFileType TypeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return TFileType::ftFile;
  if (S_ISDIR(mode)) return TFileType::ftDirectory;
  if (S_ISLNK(mode)) return TFileType::ftSymlink;
  return TFileType::ftOther;
}

void FillStat(const std::string& path, const struct stat& st, TFileStat& out) {
  out.Size = static_cast<int64_t>(st.st_size);
  out.MTimeSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  out.MTimeNanoseconds = static_cast<int32_t>(st.st_mtim.tv_nsec);
  out.CTimeSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
  out.CTimeNanoseconds = static_cast<int32_t>(st.st_ctim.tv_nsec);
  out.Mode = static_cast<uint32_t>(st.st_mode);
  out.Device = static_cast<uint64_t>(st.st_dev);
  out.Inode = static_cast<uint64_t>(st.st_ino);
  out.Type = TypeOfMode(st.st_mode);
  out.IsDirectory = S_ISDIR(st.st_mode);
  out.IsSymlink = S_ISLNK(st.st_mode);
  // A link's own mode is always rwxrwxrwx, so a link is never read-only.
  out.IsReadOnly = (st.st_mode & S_IWUSR) == 0;
  std::string name = BaseName(path);
  out.IsHidden = name.size() > 1 && name[0] == '.' && name != "..";
}

int WriteAll(int fd, std::string_view bytes);
int WriteAllAt(int fd, std::string_view bytes, int64_t offset);

// A name that no other writer in the folder can be using: created with O_EXCL. It ends
// in the process id, so that a later run can tell the temporary of a killed run (to be
// removed) from one that another running process is still writing.
TFileDescriptor CreateUniqueIn(const std::string& folder, const std::string& prefix,
                               std::string& tempPath, int& error) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const std::string ending = "." + std::to_string(::getpid()) + ".tmp";
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = folder + "/" + prefix + std::to_string(random() % 1000000000ULL) + ending;
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return TFileDescriptor(fd);
    if (errno != EEXIST) break;
  }
  error = LastError();
  tempPath.clear();
  return TFileDescriptor(-1);
}

TFileDescriptor CreateUniqueTempFile(const std::string& path, std::string& tempPath, int& error) {
  return CreateUniqueIn(DirName(path), "." + BaseName(path) + ".", tempPath, error);
}

// Copies the user.* extended attributes (the only namespace an ordinary user may set).
// Returns 0, or the code of the first attribute the destination refused; the others are
// still tried.
int CopyUserXattrs(int from, int to) {
  ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size <= 0) return 0;
  std::string names(static_cast<std::size_t>(size), '\0');
  size = ::flistxattr(from, names.data(), names.size());
  if (size <= 0) return 0;
  int error = 0;
  std::string value;
  for (std::size_t pos = 0; pos < static_cast<std::size_t>(size);) {
    const std::string name(names.c_str() + pos);
    pos += name.size() + 1;
    if (name.rfind("user.", 0) != 0) continue;
    ssize_t length = ::fgetxattr(from, name.c_str(), nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<std::size_t>(length));
    length = ::fgetxattr(from, name.c_str(), value.data(), value.size());
    if (length >= 0 &&
        ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(length), 0) != 0 &&
        error == 0) {
      error = LastError();
    }
  }
  return error;
}

// Copies the bytes [Offset, End) of one open file to the same offsets of another:
// copy_file_range in large chunks (the kernel may share extents on file systems that can),
// pread/pwrite once it is refused (UseRange then stays false for the rest of the file).
// Done follows the offset reached, for OnProgress. A source that ends early ends the range
// without an error: the check after the copy sees that the file changed.
int CopyRange(int from, int to, int64_t offset, int64_t end, bool& useRange,
              std::unique_ptr<char[]>& buffer, const TFileSystem::TCopyProgress& onProgress,
              int64_t& done) {
  constexpr int64_t kChunk = 8 << 20;
  constexpr int64_t kBufferSize = 1 << 20;
  while (offset < end) {
    ssize_t count = -1;
    if (useRange) {
      off_t in = offset;
      off_t out = offset;
      count = ::copy_file_range(from, &in, to, &out,
                                static_cast<std::size_t>(std::min(kChunk, end - offset)), 0);
      if (count < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                        errno == EOPNOTSUPP || errno == EBADF)) {
        useRange = false;  // this pair of files cannot; the rest goes through a buffer
        continue;
      }
    } else {
      if (!buffer) buffer.reset(new char[kBufferSize]);
      const auto want = static_cast<std::size_t>(std::min(kBufferSize, end - offset));
      count = ::pread(from, buffer.get(), want, offset);
      if (count > 0) {
        const std::string_view bytes(buffer.get(), static_cast<std::size_t>(count));
        if (const int error = WriteAllAt(to, bytes, offset); error != 0) return error;
      }
    }
    if (count < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (count == 0) break;
    offset += count;
    done = offset;
    if (onProgress && !onProgress(done)) return kErrorCancelled;
  }
  return 0;
}

// True when the file keeps fewer blocks than its size needs: it has holes worth keeping.
// Ordinary files take the plain path without the extra seeks.
bool IsSparse(const struct stat& st) {
  return static_cast<int64_t>(st.st_blocks) * 512 < static_cast<int64_t>(st.st_size);
}

// Copies the Size bytes of one open file into another, which is empty or gets its length
// cut afterwards. A sparse file is copied by its data segments (SEEK_DATA/SEEK_HOLE), the
// holes left unwritten and the length set at the end, so that a disk image with little in
// it takes little room at the destination too; where the file system cannot tell holes
// (EINVAL), every byte is copied.
int CopyData(int from, int to, const struct stat& st, const TFileSystem::TCopyProgress& onProgress,
             int64_t& done) {
  const int64_t size = static_cast<int64_t>(st.st_size);
  done = 0;
  bool useRange = true;
  std::unique_ptr<char[]> buffer;
  if (!IsSparse(st)) return CopyRange(from, to, 0, size, useRange, buffer, onProgress, done);

  int64_t offset = 0;
  while (offset < size) {
    const off_t data = ::lseek(from, offset, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // nothing but a hole up to the end
      if (errno == EINVAL && offset == 0) {
        return CopyRange(from, to, 0, size, useRange, buffer, onProgress, done);
      }
      return LastError();
    }
    off_t hole = ::lseek(from, data, SEEK_HOLE);
    if (hole < 0) return LastError();
    hole = std::min<off_t>(hole, size);
    if (data >= hole) break;  // the file shrank: the check after the copy says so
    if (const int error = CopyRange(from, to, data, hole, useRange, buffer, onProgress, done);
        error != 0) {
      return error;
    }
    if (done < hole) break;  // it ended early
    offset = hole;
  }
  if (::ftruncate(to, size) != 0) return LastError();
  if (done < size) {
    done = size;  // a trailing hole is copied too
    if (onProgress && !onProgress(done)) return kErrorCancelled;
  }
  return 0;
}

int WriteAll(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

int WriteAllAt(int fd, std::string_view bytes, int64_t offset) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::pwrite(fd, data, left, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    data += written;
    offset += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace

namespace {

// The process id of a temporary name made with Prefix, or 0 when Name is none.
pid_t TemporaryOwner(std::string_view name, std::string_view prefix) {
  constexpr std::string_view kEnding = ".tmp";
  if (name.size() <= prefix.size() + kEnding.size() || !name.starts_with(prefix) ||
      !name.ends_with(kEnding)) {
    return 0;
  }
  const std::string_view middle =
      name.substr(prefix.size(), name.size() - prefix.size() - kEnding.size());
  const size_t dot = middle.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot + 1 == middle.size()) return 0;
  const auto isDigits = [](std::string_view text) {
    return text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  const std::string_view pidText = middle.substr(dot + 1);
  if (!isDigits(middle.substr(0, dot)) || !isDigits(pidText) || pidText.size() > 9) return 0;
  return static_cast<pid_t>(std::stol(std::string(pidText)));
}

}  // namespace

bool IsAtOrBelow(std::string_view path, std::string_view folder) {
  if (!path.starts_with(folder)) return false;
  if (path.size() == folder.size()) return true;
  // "/" is the folder of everything absolute; elsewhere the next character must start a
  // new name.
  return folder.ends_with('/') || path[folder.size()] == '/';
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  return TemporaryOwner(name, prefix) > 0;
}

bool IsAbandonedTemporary(std::string_view name, std::string_view prefix) {
  const pid_t pid = TemporaryOwner(name, prefix);
  if (pid <= 0 || pid == ::getpid()) return false;
  // EPERM: the process exists, it only belongs to someone else.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

void RemoveAbandonedTemporaries(TFileSystem& fileSystem, const std::string& folder,
                                std::string_view prefix) {
  std::vector<TDirEntry> entries;
  if (folder.empty() || fileSystem.ListDirectory(folder, entries) != 0) return;
  for (const TDirEntry& entry : entries) {
    if (entry.Type == TFileType::ftFile && IsAbandonedTemporary(entry.Name, prefix)) {
      fileSystem.DeleteFile(folder == "/" ? "/" + entry.Name : folder + "/" + entry.Name);
    }
  }
}

TFolderLock::TFolderLock(const std::string& path) {
  FFd = ::open(DirName(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FFd < 0) return;
  int result;
  do {
    result = ::flock(FFd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  FIsLocked = result == 0;
}

TFolderLock::~TFolderLock() {
  // Closing the descriptor releases the lock.
  if (FFd >= 0) ::close(FFd);
}

TFileSystem& TFileSystem::Default() {
  static TLinuxFileSystem fileSystem;
  return fileSystem;
}

std::string TLinuxFileSystem::ReadWholeFile(const std::string& path) {
  TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) throw MakeSystemError("ファイルを開けません", path, LastError());
  std::string bytes;
  struct stat st {};
  if (::fstat(file.Get(), &st) == 0 && S_ISDIR(st.st_mode)) {
    throw MakeSystemError("ファイルを開けません", path, kErrorAccessDenied);
  }
  if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      throw MakeSystemError("ファイルを読み込めません", path, LastError());
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return bytes;
}

void TLinuxFileSystem::WriteWholeFile(const std::string& path, const std::string& bytes) {
  int error = 0;
  std::string tempPath;
  TFileDescriptor file = CreateUniqueTempFile(path, tempPath, error);
  if (!file.IsOpen()) throw MakeSystemError("ファイルに書き込めません", path, error);

  // The new file keeps the permissions of the one it replaces.
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    ::fchmod(file.Get(), old.st_mode & 07777);
  }
  error = WriteAll(file.Get(), bytes);
  if (error == 0 && ::fsync(file.Get()) != 0) error = LastError();
  if (file.Close() != 0 && error == 0) error = LastError();
  if (error == 0) error = Rename(tempPath, path);
  if (error != 0) {
    ::unlink(tempPath.c_str());
    throw MakeSystemError("ファイルに書き込めません", path, error);
  }
  // Make the rename itself durable; a folder that cannot be synced changes nothing.
  TFileDescriptor folder(::open(DirName(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.IsOpen()) ::fsync(folder.Get());
}

bool TLinuxFileSystem::Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool TLinuxFileSystem::IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool TLinuxFileSystem::IsWritable(const std::string& path) {
  return ::access(path.c_str(), W_OK) == 0;
}

int TLinuxFileSystem::Stat(const std::string& path, TFileStat& stat) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return LastError();
  FillStat(path, st, stat);
  return 0;
}

int TLinuxFileSystem::StatTarget(const std::string& path, TFileStat& stat) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return LastError();
  FillStat(path, st, stat);
  return 0;
}

int TLinuxFileSystem::ListDirectory(const std::string& path, std::vector<TDirEntry>& entries) {
  entries.clear();
  std::unique_ptr<DIR, TDirCloser> dir(::opendir(path.c_str()));
  if (!dir) return LastError();
  const int dirFd = ::dirfd(dir.get());
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        int error = LastError();
        entries.clear();
        return error;
      }
      break;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    TFileType type = TFileType::ftOther;
    switch (entry->d_type) {
      case DT_REG: type = TFileType::ftFile; break;
      case DT_DIR: type = TFileType::ftDirectory; break;
      case DT_LNK: type = TFileType::ftSymlink; break;
      case DT_UNKNOWN: {
        // Some file systems do not report the type in the listing.
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
          type = TypeOfMode(st.st_mode);
        }
        break;
      }
      default: break;
    }
    entries.push_back(TDirEntry{std::move(name), type});
  }
  return 0;
}

int TLinuxFileSystem::DeleteFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : LastError();
}

int TLinuxFileSystem::RemoveDir(const std::string& path) {
  if (::rmdir(path.c_str()) == 0) return 0;
  // Linux may say EEXIST for a folder that is not empty.
  return errno == EEXIST ? kErrorDirNotEmpty : LastError();
}

int TLinuxFileSystem::CreateDir(const std::string& path, uint32_t mode) {
  return ::mkdir(path.c_str(), static_cast<mode_t>(mode & 07777)) == 0 ? 0 : LastError();
}

int TLinuxFileSystem::CreateDirs(const std::string& path, uint32_t mode) {
  if (path.empty()) return kErrorPathNotFound;
  if (IsDirectory(path)) return 0;
  std::string::size_type pos = path.find_first_not_of('/');
  while (pos != std::string::npos) {
    std::string::size_type slash = path.find('/', pos);
    std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), static_cast<mode_t>(mode & 07777)) != 0 && errno != EEXIST) {
      return LastError();
    }
    if (slash == std::string::npos) break;
    pos = path.find_first_not_of('/', slash);
  }
  return IsDirectory(path) ? 0 : kErrorFileExists;
}

int TLinuxFileSystem::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : LastError();
}

int TLinuxFileSystem::SetMode(const std::string& path, uint32_t mode) {
  return ::chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) == 0 ? 0 : LastError();
}

int TLinuxFileSystem::ClearReadOnly(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return LastError();
  if ((st.st_mode & S_IWUSR) != 0) return 0;
  return SetMode(path, (st.st_mode & 07777) | S_IWUSR);
}

int TLinuxFileSystem::SetFileTime(const std::string& path, int64_t seconds, int32_t nanoseconds) {
  if (nanoseconds < 0 || nanoseconds > 999999999) return kErrorInvalidParameter;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = nanoseconds;
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : LastError();
}

}  // namespace kiv

namespace kiv {

namespace {

// 0 when the file behind the descriptor is still the version St described
// (IsSameVersion), else 32.
int CheckUnchanged(int fd, const struct stat& st) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return LastError();
  TFileStat earlier;
  TFileStat later;
  FillStat(std::string(), st, earlier);
  FillStat(std::string(), now, later);
  return IsSameVersion(earlier, later) ? 0 : kErrorSharingViolation;
}

// Source opened for reading, its status when it was opened, and the destination opened
// for writing: copies the bytes, cuts off what an older, longer destination had, checks
// that the source did not change meanwhile, then gives the copy the user.* attributes,
// permission bits and the last-write time of the contents it holds. A refused metadata
// step goes into Report and does not fail the copy.
int CopyOpenFile(int from, const struct stat& st, int to, bool isNewFile,
                 const TFileSystem::TCopyProgress& onProgress, TFileSystem::TCopyReport* report) {
  // A sparse copy leaves holes unwritten, so an old destination must not show through.
  if (!isNewFile && IsSparse(st) && ::ftruncate(to, 0) != 0) return LastError();
  int64_t copied = 0;
  int error = CopyData(from, to, st, onProgress, copied);
  if (error == 0 && !isNewFile && ::ftruncate(to, copied) != 0) error = LastError();
  if (error == 0) error = CheckUnchanged(from, st);
  if (error != 0) return error;

  int metadataError = CopyUserXattrs(from, to);
  if (::fchmod(to, st.st_mode & 07777) != 0 && metadataError == 0) metadataError = LastError();
  const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  if (::futimens(to, times) != 0 && metadataError == 0) metadataError = LastError();
  if (report != nullptr) report->MetadataError = metadataError;
  return 0;
}

int OpenCopySource(const std::string& source, TFileDescriptor& from, struct stat& st) {
  from = TFileDescriptor(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!from.IsOpen()) return LastError();
  if (::fstat(from.Get(), &st) != 0) return LastError();
  return S_ISDIR(st.st_mode) ? kErrorAccessDenied : 0;
}

}  // namespace

int TLinuxFileSystem::CopyFile(const std::string& source, const std::string& dest,
                               const TCopyProgress& onProgress, TCopyReport* report) {
  if (report != nullptr) *report = TCopyReport();
  TFileDescriptor from(-1);
  struct stat st {};
  if (const int error = OpenCopySource(source, from, st); error != 0) return error;
  // No O_TRUNC: ext4 flushes a file on close when it was truncated to zero (its guard for
  // programs that replace files without fsync), which would make every copy wait for the
  // disk. Old contents beyond the new length are cut off after the copy instead.
  TFileDescriptor to(::open(dest.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (!to.IsOpen()) return LastError();
  int error = CopyOpenFile(from.Get(), st, to.Get(), false, onProgress, report);
  if (to.Close() != 0 && error == 0) error = LastError();
  if (error != 0) ::unlink(dest.c_str());
  return error;
}

int TLinuxFileSystem::CopyFileToNew(const std::string& source, const std::string& folder,
                                    const std::string& prefix, std::string& path,
                                    const TCopyProgress& onProgress, TCopyReport* report) {
  if (report != nullptr) *report = TCopyReport();
  TFileDescriptor from(-1);
  struct stat st {};
  if (const int error = OpenCopySource(source, from, st); error != 0) return error;
  int error = 0;
  TFileDescriptor to = CreateUniqueIn(folder, prefix, path, error);
  if (!to.IsOpen()) return error;
  error = CopyOpenFile(from.Get(), st, to.Get(), true, onProgress, report);
  if (to.Close() != 0 && error == 0) error = LastError();
  if (error != 0) {
    ::unlink(path.c_str());
    path.clear();
  }
  return error;
}

int TLinuxFileSystem::CreateUniqueFile(const std::string& folder, const std::string& prefix,
                                       std::string& path) {
  int error = 0;
  TFileDescriptor file = CreateUniqueIn(folder, prefix, path, error);
  return file.IsOpen() ? 0 : error;
}

int TLinuxFileSystem::CanonicalPath(const std::string& path, std::string& resolved) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return LastError();
  resolved = real;
  std::free(real);
  return 0;
}

int TLinuxFileSystem::ReadLink(const std::string& path, std::string& target) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return LastError();
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      target = std::move(buffer);
      return 0;
    }
    buffer.resize(buffer.size() * 2);  // may have been cut: try again with more room
  }
}

std::string SaveTarget(TFileSystem& fileSystem, const std::string& path) {
  constexpr int kMostLinks = 40;  // as many as the kernel follows in one path
  std::string current = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    TFileStat stat;
    std::string target;
    // Not there, not a link, or not readable as one: the save itself finds out the rest.
    if (fileSystem.Stat(current, stat) != 0 || !stat.IsSymlink ||
        fileSystem.ReadLink(current, target) != 0) {
      return current;
    }
    current = target.starts_with('/') ? target : DirName(current) + "/" + target;
  }
  throw MakeSystemError("ファイルに書き込めません", path, kErrorCantResolveFilename);
}

void SaveWholeFile(TFileSystem& fileSystem, const std::string& path, const std::string& bytes) {
  const std::string target = SaveTarget(fileSystem, path);
  // A log linked to /dev/null, or a pipe: renaming a file over it would take it away from
  // everything else that uses it.
  TFileStat stat;
  if (fileSystem.Stat(target, stat) == 0 && stat.Type != TFileType::ftFile) {
    throw MakeSystemError("ファイルに書き込めません", path, kErrorAccessDenied);
  }
  fileSystem.WriteWholeFile(target, bytes);
}

int TLinuxFileSystem::SyncFileSystem(const std::string& path) {
  TFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) return LastError();
  return ::syncfs(file.Get()) == 0 ? 0 : LastError();
}

}  // namespace kiv

namespace kiv {

bool IsSameVersion(const TFileStat& earlier, const TFileStat& later) {
  return earlier.Size == later.Size && earlier.MTimeSeconds == later.MTimeSeconds &&
         earlier.MTimeNanoseconds == later.MTimeNanoseconds &&
         earlier.CTimeSeconds == later.CTimeSeconds &&
         earlier.CTimeNanoseconds == later.CTimeNanoseconds;
}

std::string NormalPath(const std::string& path) {
  std::string text = std::filesystem::path(path).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

int TLinuxFileSystem::ResolvePath(const std::string& path, std::string& resolved) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  const std::filesystem::path result = std::filesystem::weakly_canonical(absolute, error);
  if (error) {
    resolved = path;
    return WindowsErrorCode(error.value());
  }
  resolved = result.string();
  return 0;
}

namespace {

int ReadAllAt(int fd, uint64_t offset, void* buffer, size_t size, size_t& done) {
  done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < size) {
    const ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int SizeOf(int fd, uint64_t& size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return LastError();
  size = static_cast<uint64_t>(st.st_size);
  return 0;
}

class TLinuxRandomAccessFile : public TRandomAccessFile {
 public:
  TLinuxRandomAccessFile(const std::string& path, int fd) : TRandomAccessFile(path), FFile(fd) {}

  int ReadAt(uint64_t offset, void* buffer, size_t size, size_t& done) override {
    return ReadAllAt(FFile.Get(), offset, buffer, size, done);
  }
  int WriteAt(uint64_t offset, const void* buffer, size_t size) override {
    const auto* p = static_cast<const char*>(buffer);
    while (size > 0) {
      const ssize_t n = ::pwrite(FFile.Get(), p, size, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      if (n == 0) return WindowsErrorCode(ENOSPC);
      p += n;
      offset += static_cast<uint64_t>(n);
      size -= static_cast<size_t>(n);
    }
    return 0;
  }
  int Size(uint64_t& size) override { return SizeOf(FFile.Get(), size); }
  int Stat(TFileStat& stat) override {
    struct stat st {};
    if (::fstat(FFile.Get(), &st) != 0) return LastError();
    FillStat(Path(), st, stat);
    return 0;
  }
  int Truncate(uint64_t size) override {
    return ::ftruncate(FFile.Get(), static_cast<off_t>(size)) == 0 ? 0 : LastError();
  }
  int Sync() override { return ::fsync(FFile.Get()) == 0 ? 0 : LastError(); }
  int SetMode(uint32_t mode) override {
    return ::fchmod(FFile.Get(), mode & 07777) == 0 ? 0 : LastError();
  }
  int SetFileTime(int64_t seconds, int32_t nanoseconds) override {
    if (nanoseconds < 0 || nanoseconds > 999999999) return kErrorInvalidParameter;
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
    return ::futimens(FFile.Get(), times) == 0 ? 0 : LastError();
  }
  int Close() override {
    if (!FFile.IsOpen()) return 0;
    // Linux releases the descriptor even when close reports an error, so no retry.
    return FFile.Close() == 0 || errno == EINTR ? 0 : LastError();
  }

 private:
  TFileDescriptor FFile;
};

class TLinuxAppendFile : public TAppendFile {
 public:
  TLinuxAppendFile(const std::string& path, int fd) : TAppendFile(path), FFile(fd) {}

  int Write(std::string_view bytes) override { return WriteAll(FFile.Get(), bytes); }
  int ReadAt(uint64_t offset, void* buffer, size_t size, size_t& done) override {
    return ReadAllAt(FFile.Get(), offset, buffer, size, done);
  }
  int Size(uint64_t& size) override { return SizeOf(FFile.Get(), size); }
  int Sync() override { return ::fsync(FFile.Get()) == 0 ? 0 : LastError(); }
  int Close() override {
    if (!FFile.IsOpen()) return 0;
    return FFile.Close() == 0 || errno == EINTR ? 0 : LastError();
  }

 private:
  TFileDescriptor FFile;
};

}  // namespace

int TLinuxFileSystem::OpenFile(const std::string& path, TOpenMode mode, uint32_t permissions,
                               std::unique_ptr<TRandomAccessFile>& file) {
  file.reset();
  int flags = O_CLOEXEC;
  switch (mode) {
    case TOpenMode::omRead: flags |= O_RDONLY; break;
    case TOpenMode::omReadWrite: flags |= O_RDWR; break;
    case TOpenMode::omCreateReadWrite: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case TOpenMode::omCreateWriteOnly: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
  }
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags, permissions != 0 ? permissions : 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return LastError();
  auto opened = std::make_unique<TLinuxRandomAccessFile>(path, fd);
  const bool isCreate = mode == TOpenMode::omCreateReadWrite || mode == TOpenMode::omCreateWriteOnly;
  if (isCreate && permissions != 0) {
    // An emptied file keeps its old bits through O_TRUNC: give it those asked for.
    struct stat st {};
    if (::fstat(fd, &st) != 0) return LastError();
    if (S_ISREG(st.st_mode) && (st.st_mode & 07777) != permissions &&
        ::fchmod(fd, permissions) != 0) {
      return LastError();
    }
  }
  file = std::move(opened);
  return 0;
}

int TLinuxFileSystem::OpenAppendFile(const std::string& path, std::unique_ptr<TAppendFile>& file) {
  file.reset();
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return LastError();
  file = std::make_unique<TLinuxAppendFile>(path, fd);
  return 0;
}

}  // namespace kiv
