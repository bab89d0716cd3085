#pragma once
// The one place where the cipher touches files: an open file (TFileSystem::OpenFile) with
// positional reads and writes, used to stream files through the cipher in fixed-size
// chunks so that any size is processed in constant memory with 64-bit offsets.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/FileSystem.h"

namespace kiv {

enum class TCipherFileMode {
  cfRead,       // existing file, read only
  cfReadWrite,  // existing file, read and write in place
  cfCreate      // created, or an existing file replaced (truncated to empty)
};

class TCipherFile {
 public:
  // Opens Path through FileSystem. Throws TSystemError (Windows-numbered code) when it
  // cannot be opened or is a folder. Permissions (cfCreate only): when not 0, the
  // permission bits the file has from its open on, whether it is new or replaced, so that
  // a plain file meant for its owner alone is never readable by others while it is
  // written; 0: a new file gets 0666 less the umask and a replaced one keeps its bits.
  TCipherFile(TFileSystem& fileSystem, const std::string& path, TCipherFileMode mode,
              uint32_t permissions = 0);
  // Closes silently; call Close() to learn about a failing close of a written file.
  ~TCipherFile();
  TCipherFile(const TCipherFile&) = delete;
  TCipherFile& operator=(const TCipherFile&) = delete;

  const std::string& Path() const { return FPath; }
  // Size at the time of the call. Throws TSystemError when the file cannot be examined.
  int64_t Size() const;
  // Status at the time of the call (IsSameVersion tells two apart). Throws TSystemError
  // when the file cannot be examined.
  TFileStat Status() const;
  // True for a regular file (not a device, pipe or socket).
  bool IsRegular() const { return FIsRegular; }

  // Reads up to Count bytes at Offset, retrying short reads; returns fewer only at end of
  // file. Throws TSystemError "File Read Error" when the system reports a failure.
  size_t ReadAt(int64_t offset, char* buffer, size_t count);
  // Writes all Count bytes at Offset or throws TSystemError "File Write Error".
  void WriteAt(int64_t offset, const char* buffer, size_t count);
  // Cuts the file to Size bytes. Throws TSystemError "File Write Error" on failure.
  void Truncate(int64_t size);
  // Gives this file the permission bits and last-write time of Source (a status taken
  // earlier), the time cut to the 2-second resolution of the packed date-times the suite's
  // copies keep (local time). Both are tried; returns 0 or the Windows code of the first
  // that the file system refused (FAT refuses many modes). Never throws.
  int CopyTimeAndModeFrom(const TFileStat& source);
  // Closes the file. Throws TSystemError "File Write Error" when the close reports a
  // failure (delayed write errors). Idempotent.
  void Close();

  // True when both paths name the same existing file (same device and inode, links
  // followed). False when either does not exist.
  static bool IsSameFile(TFileSystem& fileSystem, const std::string& a, const std::string& b);
  // Removes a file left half-written by a failed transformation; only regular files are
  // removed, so a device given as destination is never unlinked. Never throws.
  static void RemovePartial(TFileSystem& fileSystem, const std::string& path);

 private:
  std::string FPath;
  std::unique_ptr<TRandomAccessFile> FFile;
  bool FIsRegular = false;
};

// Seconds since the epoch cut down to an even second of local time, the resolution of a
// packed date-time.
int64_t RoundDownToPackedTime(int64_t unixSeconds);

}  // namespace kiv
