#include "crypto/CipherFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/ErrorCode.h"
#include "platform/KivError.h"

namespace kiv {

namespace {

constexpr char kReadError[] = "File Read Error";
constexpr char kWriteError[] = "File Write Error";

[[noreturn]] void ThrowErrno(const std::string& message, int errnoValue) {
  throw TSystemError(message, WindowsErrorCode(errnoValue));
}

[[noreturn]] void ThrowFileError(const char* what, const std::string& path, int errnoValue) {
  throw MakeSystemError(what, path, WindowsErrorCode(errnoValue));
}

constexpr char kOpenError[] = "ファイルを開けません";
constexpr char kCreateError[] = "ファイルを作成できません";

}  // namespace

int64_t RoundDownToPackedTime(int64_t unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return unixSeconds & ~int64_t{1};
  local.tm_sec &= ~1;
  // The tm keeps its own daylight-saving flag, so an hour that occurs twice maps back to
  // the same instant.
  const time_t rounded = mktime(&local);
  return rounded == static_cast<time_t>(-1) ? unixSeconds : static_cast<int64_t>(rounded);
}

TCipherFile::TCipherFile(const std::string& path, TCipherFileMode mode, uint32_t permissions)
    : FPath(path) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case TCipherFileMode::cfRead: flags |= O_RDONLY; break;
    case TCipherFileMode::cfReadWrite: flags |= O_RDWR; break;
    case TCipherFileMode::cfCreate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
  }
  do {
    FHandle = ::open(path.c_str(), flags, permissions != 0 ? permissions : 0666);
  } while (FHandle < 0 && errno == EINTR);
  const char* what = mode == TCipherFileMode::cfCreate ? kCreateError : kOpenError;
  if (FHandle < 0) ThrowFileError(what, path, errno);
  struct stat st {};
  if (::fstat(FHandle, &st) != 0) {
    const int error = errno;
    ::close(FHandle);
    ThrowFileError(what, path, error);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(FHandle);
    ThrowFileError(what, path, EISDIR);
  }
  FIsRegular = S_ISREG(st.st_mode);
  if (mode == TCipherFileMode::cfCreate && permissions != 0 && FIsRegular &&
      (st.st_mode & 07777) != permissions && ::fchmod(FHandle, permissions) != 0) {
    const int error = errno;
    ::close(FHandle);
    ThrowFileError(what, path, error);
  }
}

TCipherFile::~TCipherFile() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TCipherFile::Size() const {
  struct stat st {};
  if (::fstat(FHandle, &st) != 0) ThrowErrno(kReadError, errno);
  return static_cast<int64_t>(st.st_size);
}

TCipherFileStatus TCipherFile::Status() const {
  struct stat st {};
  if (::fstat(FHandle, &st) != 0) ThrowErrno(kReadError, errno);
  TCipherFileStatus status;
  status.Size = static_cast<int64_t>(st.st_size);
  status.MTimeSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  status.MTimeNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  status.CTimeSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
  status.CTimeNanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
  status.Mode = static_cast<uint32_t>(st.st_mode);
  return status;
}

size_t TCipherFile::ReadAt(int64_t offset, char* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(FHandle, buffer + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(kReadError, errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void TCipherFile::WriteAt(int64_t offset, const char* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(FHandle, buffer + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(kWriteError, errno);
    }
    if (n == 0) ThrowErrno(kWriteError, ENOSPC);
    done += static_cast<size_t>(n);
  }
}

void TCipherFile::Truncate(int64_t size) {
  if (!FIsRegular) return;
  if (::ftruncate(FHandle, static_cast<off_t>(size)) != 0) ThrowErrno(kWriteError, errno);
}

int TCipherFile::CopyTimeAndModeFrom(const TCipherFileStatus& source) {
  if (!FIsRegular) return 0;
  int error = 0;
  if (::fchmod(FHandle, source.Mode & 0777) != 0) error = WindowsErrorCode(errno);
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(RoundDownToPackedTime(source.MTimeSeconds));
  times[1].tv_nsec = 0;
  if (::futimens(FHandle, times) != 0 && error == 0) error = WindowsErrorCode(errno);
  return error;
}

void TCipherFile::Close() {
  if (FHandle < 0) return;
  const int handle = FHandle;
  FHandle = -1;
  // Linux releases the descriptor even when close reports an error, so no retry.
  if (::close(handle) != 0 && errno != EINTR) ThrowErrno(kWriteError, errno);
}

bool TCipherFile::IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void TCipherFile::RemovePartial(const std::string& path) {
  // A link to a regular file is removed itself: the half-written data then no longer sits
  // under the destination's name.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
}

}  // namespace kiv
