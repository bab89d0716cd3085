/*
 * Wraps a TRandomAccessFile opened through TFileSystem and turns each nonzero code from the file
 * layer into a thrown TSystemError carrying a read or write message. The constructor opens the
 * file, takes its status, refuses folders and records whether the file is regular. Truncate and
 * CopyTimeAndModeFrom then touch only regular files. Close moves the handle out before closing it,
 * which makes it run once. Static helpers compare two paths by device and inode and delete a
 * half-written regular file; RoundDownToPackedTime cuts a time to an even local second.
 */
#include "crypto/CipherFile.h"

#include <ctime>

#include "platform/ErrorCode.h"
#include "platform/KivError.h"

namespace kiv {

namespace {

constexpr char kReadError[] = "File Read Error";
constexpr char kWriteError[] = "File Write Error";

// Code: the Windows code of the failure.
[[noreturn]] void ThrowCode(const std::string& message, int code) {
  throw TSystemError(message, code);
}

constexpr char kOpenError[] = "ファイルを開けません";
constexpr char kCreateError[] = "ファイルを作成できません";

}  // namespace

int64_t RoundDownToPackedTime(int64_t unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  struct tm local {};
  // When local time cannot be computed, the UTC seconds are made even instead.
  if (localtime_r(&t, &local) == nullptr) return unixSeconds & ~int64_t{1};
  // E.g. 12:00:07 becomes 12:00:06; an even second stays as it is.
  local.tm_sec &= ~1;
  // The tm keeps its own daylight-saving flag, so an hour that occurs twice maps back to
  // the same instant.
  const time_t rounded = mktime(&local);
  // If mktime fails, the time is returned unrounded.
  return rounded == static_cast<time_t>(-1) ? unixSeconds : static_cast<int64_t>(rounded);
}

TCipherFile::TCipherFile(TFileSystem& fileSystem, const std::string& path, TCipherFileMode mode,
                         uint32_t permissions)
    : FPath(path) {
  TOpenMode openMode = TOpenMode::omRead;
  switch (mode) {
    case TCipherFileMode::cfRead: openMode = TOpenMode::omRead; break;
    case TCipherFileMode::cfReadWrite: openMode = TOpenMode::omReadWrite; break;
    case TCipherFileMode::cfCreate: openMode = TOpenMode::omCreateWriteOnly; break;
  }
  const char* what = mode == TCipherFileMode::cfCreate ? kCreateError : kOpenError;
  const int code =
      fileSystem.OpenFile(path, openMode, mode == TCipherFileMode::cfCreate ? permissions : 0, FFile);
  if (code != 0) throw MakeSystemError(what, path, code);
  TFileStat stat;
  if (const int statCode = FFile->Stat(stat); statCode != 0) {
    FFile.reset();
    throw MakeSystemError(what, path, statCode);
  }
  // A folder can open successfully, so it is refused here with the access-denied code.
  if (stat.Type == TFileType::ftDirectory) {
    FFile.reset();
    throw MakeSystemError(what, path, kErrorAccessDenied);
  }
  // Devices, pipes and sockets leave this false, so Truncate and CopyTimeAndModeFrom skip them.
  FIsRegular = stat.Type == TFileType::ftFile;
}

TCipherFile::~TCipherFile() = default;

int64_t TCipherFile::Size() const {
  uint64_t size = 0;
  if (const int code = FFile->Size(size); code != 0) ThrowCode(kReadError, code);
  return static_cast<int64_t>(size);
}

TFileStat TCipherFile::Status() const {
  TFileStat stat;
  if (const int code = FFile->Stat(stat); code != 0) ThrowCode(kReadError, code);
  return stat;
}

size_t TCipherFile::ReadAt(int64_t offset, char* buffer, size_t count) {
  size_t done = 0;
  if (const int code = FFile->ReadAt(static_cast<uint64_t>(offset), buffer, count, done); code != 0) {
    ThrowCode(kReadError, code);
  }
  return done;
}

void TCipherFile::WriteAt(int64_t offset, const char* buffer, size_t count) {
  if (const int code = FFile->WriteAt(static_cast<uint64_t>(offset), buffer, count); code != 0) {
    ThrowCode(kWriteError, code);
  }
}

void TCipherFile::Truncate(int64_t size) {
  if (!FIsRegular) return;
  if (const int code = FFile->Truncate(static_cast<uint64_t>(size)); code != 0) {
    ThrowCode(kWriteError, code);
  }
}

int TCipherFile::CopyTimeAndModeFrom(const TFileStat& source) {
  if (!FIsRegular) return 0;
  // The mask keeps only the read, write and execute bits, dropping setuid, setgid and sticky.
  int error = FFile->SetMode(source.Mode & 0777);
  const int timeError = FFile->SetFileTime(RoundDownToPackedTime(source.MTimeSeconds), 0);
  // Both calls always run; a mode failure is reported ahead of a time failure.
  return error != 0 ? error : timeError;
}

void TCipherFile::Close() {
  if (!FFile) return;
  // FFile is empty before close runs, so a throwing close still leaves a later Close returning at
  // once.
  const std::unique_ptr<TRandomAccessFile> file = std::move(FFile);
  if (const int code = file->Close(); code != 0) ThrowCode(kWriteError, code);
}

bool TCipherFile::IsSameFile(TFileSystem& fileSystem, const std::string& a, const std::string& b) {
  TFileStat sa, sb;
  if (fileSystem.StatTarget(a, sa) != 0 || fileSystem.StatTarget(b, sb) != 0) return false;
  return sa.Device == sb.Device && sa.Inode == sb.Inode;
}

void TCipherFile::RemovePartial(TFileSystem& fileSystem, const std::string& path) {
  // A link to a regular file is removed itself: the half-written data then no longer sits
  // under the destination's name.
  TFileStat stat;
  // StatTarget follows links, so a link to a regular file passes and the link itself is deleted; a
  // failed delete is ignored.
  if (fileSystem.StatTarget(path, stat) == 0 && stat.Type == TFileType::ftFile) {
    fileSystem.DeleteFile(path);
  }
}

}  // namespace kiv
