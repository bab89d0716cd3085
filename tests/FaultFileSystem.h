/*
 * Wraps the default file system so that files opened below one folder through OpenFile or
 * OpenAppendFile fail each write with kErrorDiskFull while IsFull is set. Each such file is
 * wrapped in TRandomFile or TAppendingFile, which hold a reference to this object and ask Refuses
 * before each write, so this object must outlive the files it wraps. RefusedWrites lets a test
 * check that a write was actually tried.
 */
#pragma once
// A file system whose open files below one folder refuse every write with a full disk
// while IsFull is set: the failure a caller must report without losing the old file.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ErrorCode.h"
#include "platform/FileSystem.h"

namespace kiv::test {

class TFullFolderFileSystem : public TFileSystemWrapper {
 public:
  explicit TFullFolderFileSystem(std::string folder)
      : TFileSystemWrapper(TFileSystem::Default()), FFolder(std::move(folder) + "/") {}

  // Starts true; being atomic, it can be switched from another thread while a file is open.
  std::atomic<bool> IsFull{true};
  std::atomic<int> RefusedWrites{0};

  int OpenFile(const std::string& path, TOpenMode mode, uint32_t permissions,
               std::unique_ptr<TRandomAccessFile>& file) override {
    const int code = Target().OpenFile(path, mode, permissions, file);
    // Only files that opened successfully below the folder are wrapped; everything else passes
    // through unchanged.
    if (code == 0 && IsBelow(path)) file = std::make_unique<TRandomFile>(*this, std::move(file));
    return code;
  }
  int OpenAppendFile(const std::string& path, std::unique_ptr<TAppendFile>& file) override {
    const int code = Target().OpenAppendFile(path, file);
    if (code == 0 && IsBelow(path)) file = std::make_unique<TAppendingFile>(*this, std::move(file));
    return code;
  }

 private:
  // The prefix check includes the trailing "/", so for the folder "/t/x" the path "/t/xy/f" does
  // not match, and neither does "/t/x" itself.
  bool IsBelow(std::string_view path) const { return path.substr(0, FFolder.size()) == FFolder; }
  bool Refuses() {
    if (!IsFull) return false;
    ++RefusedWrites;
    return true;
  }

  class TRandomFile : public TRandomAccessFileWrapper {
   public:
    TRandomFile(TFullFolderFileSystem& owner, std::unique_ptr<TRandomAccessFile> target)
        : TRandomAccessFileWrapper(std::move(target)), FOwner(owner) {}
    int WriteAt(uint64_t offset, const void* buffer, size_t size) override {
      // Only writes are refused; reads and other calls go straight to the wrapped file.
      return FOwner.Refuses() ? kErrorDiskFull
                              : TRandomAccessFileWrapper::WriteAt(offset, buffer, size);
    }

   private:
    TFullFolderFileSystem& FOwner;
  };

  class TAppendingFile : public TAppendFileWrapper {
   public:
    TAppendingFile(TFullFolderFileSystem& owner, std::unique_ptr<TAppendFile> target)
        : TAppendFileWrapper(std::move(target)), FOwner(owner) {}
    int Write(std::string_view bytes) override {
      return FOwner.Refuses() ? kErrorDiskFull : TAppendFileWrapper::Write(bytes);
    }

   private:
    TFullFolderFileSystem& FOwner;
  };

  std::string FFolder;
};

}  // namespace kiv::test
