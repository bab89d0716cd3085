#pragma once
// The file system as the suite uses it. Every file operation of the libraries goes through
// TFileSystem so that a test can wrap the real implementation (TFileSystemWrapper) and
// change one call: fail writes with a full disk, make a file read-only, lose a folder.
// Failures carry Windows-numbered error codes (ErrorCode.h).
//
// Conventions: whole-file reads and writes throw TSystemError, because their callers
// (settings and state files) treat a failure as the end of the command. Every other call
// returns an int: 0 on success, else the Windows code of the failure, so that per-file
// failures of a run can become error records without exceptions.
//
// Threads: every TFileSystem method may be called from several threads at once; a wrapper
// that keeps state of its own guards it. An open file (TRandomAccessFile, TAppendFile)
// belongs to one thread at a time: each worker opens its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// What one directory entry is, without following a symbolic link.
enum class TFileType { ftFile, ftDirectory, ftSymlink, ftOther };

// Status of a file or folder. Attributes follow the Windows view of them on Linux:
// read-only = the owner has no write bit; hidden = the name begins with ".".
struct TFileStat {
  int64_t Size = 0;
  int64_t MTimeSeconds = 0;      // last-write time, seconds since 1970-01-01 UTC
  int32_t MTimeNanoseconds = 0;  // 0..999999999
  int64_t CTimeSeconds = 0;      // status-change time, same form
  int32_t CTimeNanoseconds = 0;
  uint32_t Mode = 0;             // st_mode: type and permission bits
  uint64_t Device = 0;           // st_dev: which mounted file system holds it
  uint64_t Inode = 0;
  TFileType Type = TFileType::ftOther;
  bool IsDirectory = false;
  bool IsSymlink = false;
  bool IsReadOnly = false;
  bool IsHidden = false;
};

// True when two looks at one file saw the same version of its contents: same size,
// last-write and status-change time. The status-change time also moves for a write that
// restores the old last-write time, as a program that hides its changes would. The one
// change test of every reader that must not mix two versions (copies, cipher transforms).
bool IsSameVersion(const TFileStat& earlier, const TFileStat& later);

// How OpenFile opens a file.
enum class TOpenMode {
  omRead,             // an existing file, read only
  omReadWrite,        // an existing file, read and written in place
  omCreateReadWrite,  // created, or an existing file emptied; read and written
  omCreateWriteOnly   // created, or an existing file emptied; written only (a file whose
                      // owner may write but not read it, a pipe without a reader yet)
};

// An open file read and written at positions, with 64-bit offsets. One object belongs to
// one thread at a time; different objects may be used on different threads at once.
// Every call returns 0 or the Windows code of the failure. The destructor closes silently:
// call Close to learn of a failing close of a written file.
class TRandomAccessFile {
 public:
  virtual ~TRandomAccessFile() = default;
  const std::string& Path() const { return FPath; }

  // Reads up to Size bytes at Offset, retrying short reads; Done is less than Size only at
  // the end of the file.
  virtual int ReadAt(uint64_t offset, void* buffer, size_t size, size_t& done) = 0;
  // Writes all Size bytes at Offset (a device that takes nothing more gives 112).
  virtual int WriteAt(uint64_t offset, const void* buffer, size_t size) = 0;
  // The size now.
  virtual int Size(uint64_t& size) = 0;
  // Status of the open file now (as Stat of its path, which may have gone meanwhile).
  virtual int Stat(TFileStat& stat) = 0;
  // Cuts or extends the file to Size bytes.
  virtual int Truncate(uint64_t size) = 0;
  // Flushes the file's data and metadata to its device.
  virtual int Sync() = 0;
  // Permission bits (mode & 07777) and last-write time of the open file.
  virtual int SetMode(uint32_t mode) = 0;
  virtual int SetFileTime(int64_t seconds, int32_t nanoseconds) = 0;
  // Closes; a late write error shows here. Later calls return 0 and do nothing.
  virtual int Close() = 0;

 protected:
  explicit TRandomAccessFile(std::string path) : FPath(std::move(path)) {}

 private:
  std::string FPath;
};

// A file opened for appending: every Write lands at its end, whatever another process
// appended meanwhile. Reads look at what is already there. One object belongs to one
// thread at a time. Calls return 0 or the Windows code; the destructor closes silently.
class TAppendFile {
 public:
  virtual ~TAppendFile() = default;
  const std::string& Path() const { return FPath; }

  // Appends all of Bytes.
  virtual int Write(std::string_view bytes) = 0;
  // Reads up to Size bytes at Offset; Done is less than Size only at the end of the file.
  virtual int ReadAt(uint64_t offset, void* buffer, size_t size, size_t& done) = 0;
  virtual int Size(uint64_t& size) = 0;
  // Flushes what was appended to the device.
  virtual int Sync() = 0;
  // Closes; a late write error shows here. Later calls return 0 and do nothing.
  virtual int Close() = 0;

 protected:
  explicit TAppendFile(std::string path) : FPath(std::move(path)) {}

 private:
  std::string FPath;
};

struct TDirEntry {
  std::string Name;
  TFileType Type = TFileType::ftOther;  // the entry itself; a link stays ftSymlink
};

class TFileSystem {
 public:
  virtual ~TFileSystem() = default;

  // The process-wide Linux implementation.
  static TFileSystem& Default();

  // Every method below may be called from several threads at once (the copy step copies
  // on worker threads, the scan worker reads folders beside the run); calls on one path
  // from two threads race as the same calls of two processes would.

  // Whole contents of a file. Throws TSystemError (with the mapped code) when it cannot
  // be opened or read.
  virtual std::string ReadWholeFile(const std::string& path) = 0;

  // Replaces Path with Bytes: written to a unique temporary file in the same folder,
  // flushed, then renamed over Path, so a crash leaves either the old or the new file.
  // Throws TSystemError on failure; Path is then unchanged.
  virtual void WriteWholeFile(const std::string& path, const std::string& bytes) = 0;

  // True when Path names an existing file or folder (links followed).
  virtual bool Exists(const std::string& path) = 0;
  // True when Path is a folder or a link to one.
  virtual bool IsDirectory(const std::string& path) = 0;
  // True when this process may write to Path, as the kernel decides for the real user
  // (permission bits, access lists, a read-only mount); for a folder: may create and
  // delete entries in it. Links are followed; a missing path is not writable.
  virtual bool IsWritable(const std::string& path) = 0;

  // Status of the entry Path itself: a symbolic link is described as a link (IsSymlink,
  // never IsDirectory). Returns 0 and fills Stat, or the error code (Stat untouched).
  virtual int Stat(const std::string& path, TFileStat& stat) = 0;
  // Status of what Path names after following links (IsSymlink is then always false).
  // Returns 0 and fills Stat, or the error code; a dangling link gives 2.
  virtual int StatTarget(const std::string& path, TFileStat& stat) = 0;

  // The entries of a folder except "." and "..", in directory order (unsorted).
  // Returns 0 and fills Entries, or the error code (Entries then empty).
  virtual int ListDirectory(const std::string& path, std::vector<TDirEntry>& entries) = 0;

  // Removes a file or a symbolic link (never what the link points at). A folder gives 5.
  // Returns 0 or the error code.
  virtual int DeleteFile(const std::string& path) = 0;

  // Removes an empty folder; a folder with entries gives 145. Returns 0 or the error code.
  virtual int RemoveDir(const std::string& path) = 0;

  // Creates one folder (its parent must exist) with the permission bits Mode, less the
  // process's umask; an existing entry gives 80. Returns 0 or the error code.
  virtual int CreateDir(const std::string& path, uint32_t mode = 0777) = 0;

  // Creates Path and every missing parent, each with the permission bits Mode less the
  // umask. Success (0) when Path already is a folder; a file in the way gives the error
  // code of the failing step.
  virtual int CreateDirs(const std::string& path, uint32_t mode = 0777) = 0;

  // Renames within one file system, replacing an existing file at To. Across file systems
  // gives 17 (the caller copies instead). Returns 0 or the error code.
  virtual int Rename(const std::string& from, const std::string& to) = 0;

  // Sets the permission bits (mode & 07777) of Path, following links.
  // Returns 0 or the error code.
  virtual int SetMode(const std::string& path, uint32_t mode) = 0;

  // Clears the read-only attribute: adds the owner write bit and keeps the other bits.
  // Returns 0 (also when it was not read-only) or the error code.
  virtual int ClearReadOnly(const std::string& path) = 0;

  // Sets the last-write time of Path (following links) to Seconds + Nanoseconds since
  // 1970-01-01 UTC; the access time is left alone. Returns 0 or the error code.
  virtual int SetFileTime(const std::string& path, int64_t seconds, int32_t nanoseconds) = 0;

  // What a successful copy could not carry over. The data are complete either way: FAT
  // and exFAT refuse many permission bits, and a backup that holds the bytes is a backup.
  struct TCopyReport {
    // 0, or the code of the first metadata step the destination refused (user.* extended
    // attributes, permission bits, last-write time); the other steps were still tried.
    int MetadataError = 0;
  };

  // Copies the contents of Source into Dest (created, or truncated when it exists), then
  // its user.* extended attributes, permission bits and last-write time (nanoseconds).
  // Holes of a sparse Source stay holes. OnProgress (may be empty) gets the bytes copied
  // so far after each chunk and returns false to cancel.
  // Source is examined again after its last byte: when its size, last-write or
  // status-change time differ from when it was opened, it changed while it was read and
  // the copy fails with 32 (sharing violation); the caller may copy it again. So Dest's
  // last-write time is always that of the contents it holds.
  // Returns 0, 1235 when cancelled, or the error code; on any failure the partly written
  // Dest is removed. A refused metadata step is no failure: it goes into Report (may be
  // null).
  using TCopyProgress = std::function<bool(int64_t bytesDone)>;
  virtual int CopyFile(const std::string& source, const std::string& dest,
                       const TCopyProgress& onProgress, TCopyReport* report) = 0;

  // Creates a new file in Folder as CreateUniqueFile does and copies Source into it as
  // CopyFile does, in one open. Returns 0 and the new file's path in Path, or the error
  // code; on failure no new file is left.
  virtual int CopyFileToNew(const std::string& source, const std::string& folder,
                            const std::string& prefix, std::string& path,
                            const TCopyProgress& onProgress, TCopyReport* report) = 0;

  // Creates a new empty file in Folder whose name starts with Prefix and is unique
  // (created exclusively, so two processes never share it). The name is Prefix, a random
  // number, ".", the creating process's id and ".tmp" (see IsAbandonedTemporary).
  // Returns 0 and its path in Path, or the error code.
  virtual int CreateUniqueFile(const std::string& folder, const std::string& prefix,
                               std::string& path) = 0;

  // Flushes the file system that holds Path to its device (syncfs). Returns 0 or the code.
  virtual int SyncFileSystem(const std::string& path) = 0;

  // The absolute path of Path with every link, "." and ".." resolved (realpath). Returns
  // 0 and fills Resolved, or the error code (2 when Path or a part of it does not exist).
  virtual int CanonicalPath(const std::string& path, std::string& resolved) = 0;

  // The text stored in the symbolic link Path (what it points at, relative or absolute,
  // not followed further). Returns 0 and fills Target, or the error code: 87 when Path is
  // no link, 2 when it does not exist.
  virtual int ReadLink(const std::string& path, std::string& target) = 0;

  // The absolute path of Path (relative ones count from the current folder) with links
  // resolved as far as the path exists and the rest appended with "." and ".." taken out,
  // so that a folder a run has yet to create compares with one that exists. Returns 0 and
  // fills Resolved, or the error code (Resolved then holds Path as written).
  virtual int ResolvePath(const std::string& path, std::string& resolved) = 0;

  // Opens Path as a file read and written at positions (see TOpenMode). Permissions (create
  // modes only): when not 0, the permission bits a regular file has from its open on,
  // whether it is new or emptied, so that a file meant for its owner alone is never
  // readable by others while it is written; 0: a new file gets 0666 less the umask and an
  // emptied one keeps its bits. A folder opens for reading (its reads fail). Returns 0 and
  // the open file in File, or the error code (File then empty).
  virtual int OpenFile(const std::string& path, TOpenMode mode, uint32_t permissions,
                       std::unique_ptr<TRandomAccessFile>& file) = 0;

  // Opens Path for appending, creating it (0666 less the umask) when it is missing.
  // Returns 0 and the open file in File, or the error code (File then empty).
  virtual int OpenAppendFile(const std::string& path, std::unique_ptr<TAppendFile>& file) = 0;
};

// Path with "." and ".." taken out and repeated or trailing separators dropped, without
// asking the file system ("a/./b/../c/" -> "a/c").
std::string NormalPath(const std::string& path);

// True when Path is Folder or lies below it, comparing the text as it stands ("/d/a/x"
// and "/d/a" are below "/d/a", "/d/ab" and "/d/A" are not; everything absolute is below
// "/"). Normalise or resolve both first where that matters.
bool IsAtOrBelow(std::string_view path, std::string_view folder);

// The file that saving Path replaces: Path itself, or, when Path is a symbolic link, the
// end of its chain of links (a relative link counts from the folder that holds it). A
// settings, environment or log file that a user keeps behind a link ("~/.config/x.env" ->
// a synced folder) stays a link: the save replaces the file it points at. A dangling link
// gives the path it points at, so the save creates the file the link waits for (and fails
// as any save does when that path's folder is missing). Throws TSystemError 1921 for a
// loop of links; any other question about Path is left to the save itself.
std::string SaveTarget(TFileSystem& fileSystem, const std::string& path);

// WriteWholeFile of SaveTarget(Path): the same atomic replacement (temporary in the
// target's folder, flushed, renamed over the target), with the user's link kept. A target
// that exists and is no regular file (a folder, a device such as /dev/null, a pipe) is
// never replaced: TSystemError 5. For the files a user owns and may link (settings,
// environment, ini, log); files the backup writes into a destination never follow links
// and use WriteWholeFile.
void SaveWholeFile(TFileSystem& fileSystem, const std::string& path, const std::string& bytes);

// True when Name is a temporary file name that CreateUniqueFile, CopyFileToNew or
// WriteWholeFile made with Prefix (Prefix, digits, ".", a process id, ".tmp") and that
// process has ended on this machine: a write a kill or a crash interrupted, which nobody
// will finish or rename. A temporary of a running process is never abandoned.
bool IsAbandonedTemporary(std::string_view name, std::string_view prefix);
// Deletes the files directly in Folder that are abandoned temporaries made with Prefix;
// a folder that cannot be listed is left alone. What a killed process left behind would
// otherwise lie there for good: nothing else ever looks for it.
void RemoveAbandonedTemporaries(TFileSystem& fileSystem, const std::string& folder,
                                std::string_view prefix);
// True when Name has the form of such a temporary, whether its process runs or not.
bool IsTemporaryName(std::string_view name, std::string_view prefix);

// An exclusive advisory lock (flock) on the folder that holds Path, held for the object's
// lifetime: processes that read a shared file there, change it and replace it whole (the
// log of runs started at the same moment) take turns instead of losing each other's
// changes. The constructor waits for the lock. Where the file system has no such locks
// (IsLocked false) the caller goes on unguarded.
class TFolderLock {
 public:
  explicit TFolderLock(const std::string& path);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  bool IsLocked() const { return FIsLocked; }

 private:
  int FFd = -1;
  bool FIsLocked = false;
};

// Forwards every call to a target; a test derives from it and overrides one call.
class TFileSystemWrapper : public TFileSystem {
 public:
  explicit TFileSystemWrapper(TFileSystem& target) : FTarget(target) {}
  TFileSystemWrapper(const TFileSystemWrapper&) = delete;
  TFileSystemWrapper& operator=(const TFileSystemWrapper&) = delete;

  std::string ReadWholeFile(const std::string& path) override { return FTarget.ReadWholeFile(path); }
  void WriteWholeFile(const std::string& path, const std::string& bytes) override {
    FTarget.WriteWholeFile(path, bytes);
  }
  bool Exists(const std::string& path) override { return FTarget.Exists(path); }
  bool IsDirectory(const std::string& path) override { return FTarget.IsDirectory(path); }
  bool IsWritable(const std::string& path) override { return FTarget.IsWritable(path); }
  int Stat(const std::string& path, TFileStat& stat) override { return FTarget.Stat(path, stat); }
  int StatTarget(const std::string& path, TFileStat& stat) override {
    return FTarget.StatTarget(path, stat);
  }
  int ListDirectory(const std::string& path, std::vector<TDirEntry>& entries) override {
    return FTarget.ListDirectory(path, entries);
  }
  int DeleteFile(const std::string& path) override { return FTarget.DeleteFile(path); }
  int RemoveDir(const std::string& path) override { return FTarget.RemoveDir(path); }
  int CreateDir(const std::string& path, uint32_t mode = 0777) override {
    return FTarget.CreateDir(path, mode);
  }
  int CreateDirs(const std::string& path, uint32_t mode = 0777) override {
    return FTarget.CreateDirs(path, mode);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return FTarget.Rename(from, to);
  }
  int SetMode(const std::string& path, uint32_t mode) override { return FTarget.SetMode(path, mode); }
  int ClearReadOnly(const std::string& path) override { return FTarget.ClearReadOnly(path); }
  int SetFileTime(const std::string& path, int64_t seconds, int32_t nanoseconds) override {
    return FTarget.SetFileTime(path, seconds, nanoseconds);
  }
  int CopyFile(const std::string& source, const std::string& dest,
               const TCopyProgress& onProgress, TCopyReport* report) override {
    return FTarget.CopyFile(source, dest, onProgress, report);
  }
  int CopyFileToNew(const std::string& source, const std::string& folder,
                    const std::string& prefix, std::string& path,
                    const TCopyProgress& onProgress, TCopyReport* report) override {
    return FTarget.CopyFileToNew(source, folder, prefix, path, onProgress, report);
  }
  int CreateUniqueFile(const std::string& folder, const std::string& prefix,
                       std::string& path) override {
    return FTarget.CreateUniqueFile(folder, prefix, path);
  }
  int SyncFileSystem(const std::string& path) override { return FTarget.SyncFileSystem(path); }
  int CanonicalPath(const std::string& path, std::string& resolved) override {
    return FTarget.CanonicalPath(path, resolved);
  }
  int ReadLink(const std::string& path, std::string& target) override {
    return FTarget.ReadLink(path, target);
  }
  int ResolvePath(const std::string& path, std::string& resolved) override {
    return FTarget.ResolvePath(path, resolved);
  }
  int OpenFile(const std::string& path, TOpenMode mode, uint32_t permissions,
               std::unique_ptr<TRandomAccessFile>& file) override {
    return FTarget.OpenFile(path, mode, permissions, file);
  }
  int OpenAppendFile(const std::string& path, std::unique_ptr<TAppendFile>& file) override {
    return FTarget.OpenAppendFile(path, file);
  }

 protected:
  TFileSystem& Target() { return FTarget; }

 private:
  TFileSystem& FTarget;
};

// Forward every call to an open file they own; a test that wraps OpenFile or
// OpenAppendFile returns one of these with one call changed.
class TRandomAccessFileWrapper : public TRandomAccessFile {
 public:
  explicit TRandomAccessFileWrapper(std::unique_ptr<TRandomAccessFile> target)
      : TRandomAccessFile(target->Path()), FTarget(std::move(target)) {}

  int ReadAt(uint64_t offset, void* buffer, size_t size, size_t& done) override {
    return FTarget->ReadAt(offset, buffer, size, done);
  }
  int WriteAt(uint64_t offset, const void* buffer, size_t size) override {
    return FTarget->WriteAt(offset, buffer, size);
  }
  int Size(uint64_t& size) override { return FTarget->Size(size); }
  int Stat(TFileStat& stat) override { return FTarget->Stat(stat); }
  int Truncate(uint64_t size) override { return FTarget->Truncate(size); }
  int Sync() override { return FTarget->Sync(); }
  int SetMode(uint32_t mode) override { return FTarget->SetMode(mode); }
  int SetFileTime(int64_t seconds, int32_t nanoseconds) override {
    return FTarget->SetFileTime(seconds, nanoseconds);
  }
  int Close() override { return FTarget->Close(); }

 private:
  std::unique_ptr<TRandomAccessFile> FTarget;
};

class TAppendFileWrapper : public TAppendFile {
 public:
  explicit TAppendFileWrapper(std::unique_ptr<TAppendFile> target)
      : TAppendFile(target->Path()), FTarget(std::move(target)) {}

  int Write(std::string_view bytes) override { return FTarget->Write(bytes); }
  int ReadAt(uint64_t offset, void* buffer, size_t size, size_t& done) override {
    return FTarget->ReadAt(offset, buffer, size, done);
  }
  int Size(uint64_t& size) override { return FTarget->Size(size); }
  int Sync() override { return FTarget->Sync(); }
  int Close() override { return FTarget->Close(); }

 private:
  std::unique_ptr<TAppendFile> FTarget;
};

// The Linux implementation behind Default(). WriteWholeFile renames through the virtual
// Rename, so a test may derive from this class to make the final step fail.
class TLinuxFileSystem : public TFileSystem {
 public:
  TLinuxFileSystem() = default;
  TLinuxFileSystem(const TLinuxFileSystem&) = delete;
  TLinuxFileSystem& operator=(const TLinuxFileSystem&) = delete;

  std::string ReadWholeFile(const std::string& path) override;
  void WriteWholeFile(const std::string& path, const std::string& bytes) override;
  bool Exists(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  bool IsWritable(const std::string& path) override;
  int Stat(const std::string& path, TFileStat& stat) override;
  int StatTarget(const std::string& path, TFileStat& stat) override;
  int ListDirectory(const std::string& path, std::vector<TDirEntry>& entries) override;
  int DeleteFile(const std::string& path) override;
  int RemoveDir(const std::string& path) override;
  int CreateDir(const std::string& path, uint32_t mode = 0777) override;
  int CreateDirs(const std::string& path, uint32_t mode = 0777) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SetMode(const std::string& path, uint32_t mode) override;
  int ClearReadOnly(const std::string& path) override;
  int SetFileTime(const std::string& path, int64_t seconds, int32_t nanoseconds) override;
  int CopyFile(const std::string& source, const std::string& dest,
               const TCopyProgress& onProgress, TCopyReport* report) override;
  int CopyFileToNew(const std::string& source, const std::string& folder,
                    const std::string& prefix, std::string& path,
                    const TCopyProgress& onProgress, TCopyReport* report) override;
  int CreateUniqueFile(const std::string& folder, const std::string& prefix,
                       std::string& path) override;
  int SyncFileSystem(const std::string& path) override;
  int CanonicalPath(const std::string& path, std::string& resolved) override;
  int ReadLink(const std::string& path, std::string& target) override;
  int ResolvePath(const std::string& path, std::string& resolved) override;
  int OpenFile(const std::string& path, TOpenMode mode, uint32_t permissions,
               std::unique_ptr<TRandomAccessFile>& file) override;
  int OpenAppendFile(const std::string& path, std::unique_ptr<TAppendFile>& file) override;
};

}  // namespace kiv
