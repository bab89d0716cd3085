#pragma once
// Walking folder trees fast. A folder is opened relative to its parent's open descriptor
// and each entry is examined relative to its folder, so a scan never builds or resolves a
// full path per file: the kernel looks up one name per call, however deep the tree.
// The engine's scanners sit on this interface; a test wraps the Linux implementation
// (TDirectoryWalkerWrapper) to make one folder or one read fail.
//
// Error codes are Windows-numbered (ErrorCode.h), so a scanner can put them into error
// records as they are.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace kiv {

// ReadEntry's result when the folder has no further entries (ERROR_NO_MORE_FILES).
constexpr int kWalkNoMoreEntries = 18;

// An open folder, listed by ReadEntry and used as the parent of OpenSubFolder. Device and
// Inode identify the folder itself (after following links), so the walker's user can
// refuse to enter a folder that is already on its path. Closed when destroyed.
class TDirectoryHandle {
 public:
  TDirectoryHandle() = default;
  virtual ~TDirectoryHandle() = default;
  TDirectoryHandle(const TDirectoryHandle&) = delete;
  TDirectoryHandle& operator=(const TDirectoryHandle&) = delete;

  uint64_t Device = 0;
  uint64_t Inode = 0;
};

// One entry of a folder.
struct TWalkEntry {
  // Valid until the next ReadEntry on the same folder or until the folder is closed.
  std::string_view Name;
  // What the entry is after following a symbolic link: ftFile, ftDirectory or ftOther
  // (fifo, socket, device). A link whose target cannot be examined is ftSymlink.
  TFileType Type = TFileType::ftOther;
  bool IsSymlink = false;  // the entry itself is a symbolic link
  // For files (Type ftFile) the status of the file, of the link's target for a link;
  // zero for everything else, so folders cost no status call.
  int64_t Size = 0;
  int64_t MTimeSeconds = 0;
  int32_t MTimeNanoseconds = 0;
  uint32_t Mode = 0;
  // 0, or the code of the status call that failed (a dangling link gives 2, a file that
  // vanished between listing and examining gives 2, a denied one 5); Type is then what
  // the listing said (ftSymlink for a link, ftFile or ftOther otherwise).
  int Error = 0;
};

class TDirectoryWalker {
 public:
  virtual ~TDirectoryWalker() = default;

  // The process-wide Linux implementation; safe to use from several threads at once.
  static TDirectoryWalker& Default();

  // Opens the folder Path (links followed) for listing. Returns 0 and sets Folder, or the
  // error code of the failure (Folder then null): 2 or 3 when it does not exist, 3 when
  // it is not a folder, 5 when it may not be read.
  virtual int OpenFolder(const std::string& path, std::unique_ptr<TDirectoryHandle>& folder) = 0;

  // Opens the entry Name of the open folder Parent (links followed) for listing, without
  // building its path. Returns 0 and sets Folder, or the error code (Folder then null).
  virtual int OpenSubFolder(TDirectoryHandle& parent, std::string_view name,
                            std::unique_ptr<TDirectoryHandle>& folder) = 0;

  // The next entry of Folder in directory order, "." and ".." left out. Returns 0 and
  // fills Entry, kWalkNoMoreEntries at the end, or the error code of a failed read (the
  // listing should then be given up: 1392 for an I/O error, 53 for a stale mount).
  virtual int ReadEntry(TDirectoryHandle& folder, TWalkEntry& entry) = 0;
};

// Forwards every call to a target; a test derives from it and overrides one call.
class TDirectoryWalkerWrapper : public TDirectoryWalker {
 public:
  explicit TDirectoryWalkerWrapper(TDirectoryWalker& target) : FTarget(target) {}
  TDirectoryWalkerWrapper(const TDirectoryWalkerWrapper&) = delete;
  TDirectoryWalkerWrapper& operator=(const TDirectoryWalkerWrapper&) = delete;

  int OpenFolder(const std::string& path, std::unique_ptr<TDirectoryHandle>& folder) override {
    return FTarget.OpenFolder(path, folder);
  }
  int OpenSubFolder(TDirectoryHandle& parent, std::string_view name,
                    std::unique_ptr<TDirectoryHandle>& folder) override {
    return FTarget.OpenSubFolder(parent, name, folder);
  }
  int ReadEntry(TDirectoryHandle& folder, TWalkEntry& entry) override {
    return FTarget.ReadEntry(folder, entry);
  }

 protected:
  TDirectoryWalker& Target() { return FTarget; }

 private:
  TDirectoryWalker& FTarget;
};

// The Linux implementation: openat/fdopendir per folder, fstatat per file entry, the
// entry type of the listing used so that folders need no status call of their own.
class TLinuxDirectoryWalker : public TDirectoryWalker {
 public:
  TLinuxDirectoryWalker() = default;
  TLinuxDirectoryWalker(const TLinuxDirectoryWalker&) = delete;
  TLinuxDirectoryWalker& operator=(const TLinuxDirectoryWalker&) = delete;

  int OpenFolder(const std::string& path, std::unique_ptr<TDirectoryHandle>& folder) override;
  int OpenSubFolder(TDirectoryHandle& parent, std::string_view name,
                    std::unique_ptr<TDirectoryHandle>& folder) override;
  int ReadEntry(TDirectoryHandle& folder, TWalkEntry& entry) override;
};

}  // namespace kiv
