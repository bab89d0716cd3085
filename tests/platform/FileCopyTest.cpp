/*
 * Tests TLinuxFileSystem's copy calls on real files. CopyFile replaces a destination with the
 * source's bytes, permission bits, modification time and user extended attributes, reporting bytes
 * done to a callback that stops the copy by returning false. CopyFileToNew does the same into a
 * new file named by CreateUniqueFile and returns its path. Cancelling, failing or a source changed
 * mid-copy leaves nothing at the destination, and holes of sparse sources stay holes.
 */
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "TestSupport.h"
#include "platform/ErrorCode.h"

namespace kiv {
namespace {

using test::ReadBytes;
using test::TTempDir;
using test::WriteBytes;

class FileCopyTest : public ::testing::Test {
 protected:
  TLinuxFileSystem FFileSystem;
  TTempDir FDir;
};

TEST_F(FileCopyTest, CopiesBytesModeTimeAndUserAttributes) {
  const std::string source = FDir / "source.bin";
  const std::string dest = FDir / "dest.bin";
  std::string bytes(20 << 20, '\0');  // more than one chunk
  // The byte value changes with the position and with each 4 KiB block, so a block copied to the
  // wrong offset or twice would not compare equal.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  WriteBytes(source, bytes);
  // The old destination differs in size and bytes and must be replaced whole.
  WriteBytes(dest, "old and longer contents that must vanish entirely");
  ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
  ASSERT_EQ(FFileSystem.SetFileTime(source, 1700000000, 123456789), 0);
  // Extended attributes are checked only if the file system accepted one on the source.
  const bool xattrs = ::setxattr(source.c_str(), "user.note", "hi", 2, 0) == 0;

  std::vector<int64_t> progress;
  // The callback gets the byte count done so far; returning true lets the copy go on.
  ASSERT_EQ(FFileSystem.CopyFile(source, dest, [&](int64_t done) {
    progress.push_back(done);
    return true;
  }, nullptr), 0);

  EXPECT_EQ(ReadBytes(dest), bytes);
  TFileStat stat;
  ASSERT_EQ(FFileSystem.Stat(dest, stat), 0);
  EXPECT_EQ(stat.Mode & 07777, 0640u);
  EXPECT_EQ(stat.MTimeSeconds, 1700000000);
  EXPECT_EQ(stat.MTimeNanoseconds, 123456789);
  ASSERT_FALSE(progress.empty());
  // The last count is the full size, and no count goes back.
  EXPECT_EQ(progress.back(), static_cast<int64_t>(bytes.size()));
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  if (xattrs) {
    char value[8] = {};
    EXPECT_EQ(::getxattr(dest.c_str(), "user.note", value, sizeof value), 2);
    EXPECT_STREQ(value, "hi");
  }
}

TEST_F(FileCopyTest, CancelAndFailureLeaveNoPartialDestination) {
  const std::string source = FDir / "big.bin";
  WriteBytes(source, std::string(24 << 20, 'x'));
  const std::string dest = FDir / "out.bin";
  // A callback returning false at its first call stops the copy with kErrorCancelled.
  EXPECT_EQ(FFileSystem.CopyFile(source, dest, [](int64_t) { return false; }, nullptr),
            kErrorCancelled);
  EXPECT_FALSE(std::filesystem::exists(dest));

  // A missing source and a missing destination folder both give 2; a folder as source gives 5.
  EXPECT_EQ(FFileSystem.CopyFile(FDir / "missing", dest, {}, nullptr), 2);
  EXPECT_EQ(FFileSystem.CopyFile(source, FDir / "no/such/folder/out", {}, nullptr), 2);
  EXPECT_EQ(FFileSystem.CopyFile(FDir.Path().string(), dest, {}, nullptr), 5);
  EXPECT_FALSE(std::filesystem::exists(dest));
}

TEST_F(FileCopyTest, EmptyFileCopies) {
  WriteBytes(FDir / "empty", "");
  // A zero-length source still yields a destination file, with no bytes.
  ASSERT_EQ(FFileSystem.CopyFile(FDir / "empty", FDir / "copy", {}, nullptr), 0);
  EXPECT_EQ(ReadBytes(FDir / "copy"), "");
}

TEST_F(FileCopyTest, CopyToNewCreatesAUniqueCompleteFileOrNothing) {
  const std::string source = FDir / "source.txt";
  WriteBytes(source, "contents");
  ASSERT_TRUE(test::SetMTime(source, 1600000000, 5));
  std::string first, second;
  const std::string folder = FDir.Path().string();
  // The same prefix twice must give two different paths.
  ASSERT_EQ(FFileSystem.CopyFileToNew(source, folder, "KivBackup", first, {}, nullptr), 0);
  ASSERT_EQ(FFileSystem.CopyFileToNew(source, folder, "KivBackup", second, {}, nullptr), 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(ReadBytes(first), "contents");
  TFileStat stat;
  ASSERT_EQ(FFileSystem.Stat(first, stat), 0);
  EXPECT_EQ(stat.MTimeSeconds, 1600000000);
  EXPECT_EQ(stat.MTimeNanoseconds, 5);

  const auto countFiles = [&] {
    return std::distance(std::filesystem::directory_iterator(FDir.Path()),
                         std::filesystem::directory_iterator());
  };
  const auto before = countFiles();
  std::string path;
  EXPECT_EQ(FFileSystem.CopyFileToNew(source, FDir.Path().string(), "x", path,
                                      [](int64_t) { return false; }, nullptr),
            kErrorCancelled);
  // A cancelled copy reports no path, and together with the missing-source failure leaves the
  // entry count unchanged, so no half-made unique file remains.
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(FFileSystem.CopyFileToNew(FDir / "missing", folder, "x", path, {}, nullptr), 2);
  EXPECT_EQ(countFiles(), before);
}

TEST_F(FileCopyTest, UniqueFilesNeverCollide) {
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    std::string path;
    ASSERT_EQ(FFileSystem.CreateUniqueFile(FDir.Path().string(), "KivBackup", path), 0);
    // Each name starts with the prefix given.
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("KivBackup", 0), 0u);
    EXPECT_TRUE(names.insert(path).second);
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  std::string path;
  EXPECT_EQ(FFileSystem.CreateUniqueFile(FDir / "missing", "x", path), 2);
  EXPECT_EQ(FFileSystem.SyncFileSystem(FDir.Path().string()), 0);
}

// Changes made to Path by another program while a copy reads it.
enum class TChange { tcRewriteHead, tcRewriteAndRestoreTime, tcAppend };

// Changes the file as another program would, through a descriptor of its own; the size taken
// before the change is where an append goes and the time restored after a rewrite.
void ChangeFile(const std::string& path, TChange change) {
  struct stat before {};
  ::stat(path.c_str(), &before);
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  if (change == TChange::tcAppend) {
    ASSERT_EQ(::pwrite(fd, "more", 4, before.st_size), 4);
  } else {
    ASSERT_EQ(::pwrite(fd, "CHANGED", 7, 0), 7);
  }
  if (change == TChange::tcRewriteAndRestoreTime) {
    // A program that hides its change: only the status-change time still tells.
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    // UTIME_OMIT leaves the access time alone while the modification time is set back; the kernel
    // still moves the status-change time.
    ASSERT_EQ(::futimens(fd, times), 0);
  }
  ::close(fd);
}

// A source changed after the copy opened it fails the copy with a sharing violation and
// leaves nothing, however the change shows; the copy may then be made again.
TEST_F(FileCopyTest, SourceChangedWhileCopiedFailsAndLeavesNothing) {
  struct TCase {
    const char* Name;
    TChange Change;
    bool IsToNew;
  };
  const TCase cases[] = {
      {.Name = "rewritten, new file", .Change = TChange::tcRewriteHead, .IsToNew = true},
      {.Name = "rewritten, over a file", .Change = TChange::tcRewriteHead, .IsToNew = false},
      {.Name = "time restored", .Change = TChange::tcRewriteAndRestoreTime, .IsToNew = true},
      {.Name = "appended", .Change = TChange::tcAppend, .IsToNew = false},
  };
  const std::string source = FDir / "source.bin";
  const std::string dest = FDir / "dest.bin";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Source and its time are reset each case, since the case before changed them.
    WriteBytes(source, std::string(12 << 20, 's'));  // more than one chunk
    ASSERT_TRUE(test::SetMTime(source, 1600000000, 0));
    std::filesystem::remove(dest);
    if (!c.IsToNew) WriteBytes(dest, "old");
    bool isChanged = false;
    const auto changeOnce = [&](int64_t) {
      // isChanged keeps later progress calls from changing the file again.
      if (!isChanged) ChangeFile(source, c.Change);
      isChanged = true;
      return true;
    };
    const auto before = std::distance(std::filesystem::directory_iterator(FDir.Path()),
                                      std::filesystem::directory_iterator());
    std::string path;
    const int code =
        c.IsToNew ? FFileSystem.CopyFileToNew(source, FDir.Path().string(), "KivBackup", path,
                                              changeOnce, nullptr)
                  : FFileSystem.CopyFile(source, dest, changeOnce, nullptr);
    EXPECT_EQ(code, kErrorSharingViolation);
    EXPECT_TRUE(path.empty());
    // A failed copy over a file removes the old destination too, which is why the count for those
    // cases is one lower.
    EXPECT_FALSE(std::filesystem::exists(dest));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FDir.Path()),
                            std::filesystem::directory_iterator()),
              c.IsToNew ? before : before - 1);

    // Left alone, the new version copies whole, with its own time.
    ASSERT_EQ(FFileSystem.CopyFile(source, dest, {}, nullptr), 0);
    // With the source left alone the copy succeeds, and its time is the changed source's current
    // one.
    EXPECT_EQ(ReadBytes(dest), ReadBytes(source));
    TFileStat copied, original;
    ASSERT_EQ(FFileSystem.Stat(dest, copied), 0);
    ASSERT_EQ(FFileSystem.Stat(source, original), 0);
    EXPECT_EQ(copied.MTimeSeconds, original.MTimeSeconds);
    EXPECT_EQ(copied.MTimeNanoseconds, original.MTimeNanoseconds);
  }
}

// Whole contents of a large file, read in one go.
std::string ReadLarge(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The string is sized from file_size first so the read fills it in one call.
  std::string bytes(static_cast<size_t>(std::filesystem::file_size(path)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Bytes a file really takes on its disk.
int64_t AllocatedBytes(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // st_blocks counts 512-byte units whatever the file system's block size.
  return static_cast<int64_t>(st.st_blocks) * 512;
}

// A sparse file copies with its holes: the same bytes, about the room of its data only,
// on the disk and on a memory file system, also over an old dense destination.
TEST_F(FileCopyTest, SparseFileStaysSparse) {
  constexpr int64_t kSize = 16 << 20;
  struct TCase {
    const char* Name;
    std::vector<int64_t> DataAt;  // 4 KiB of data at each offset
  };
  const TCase cases[] = {
      {.Name = "start, middle and end", .DataAt = {0, kSize / 2 + 4096, kSize - 4096}},
      {.Name = "ends in a hole", .DataAt = {8192}},
      {.Name = "only a hole", .DataAt = {}},
  };
  std::vector<std::filesystem::path> parents = {std::filesystem::temp_directory_path()};
  // /dev/shm, where present, is a memory file system, so holes are checked there too.
  if (std::filesystem::is_directory("/dev/shm")) parents.emplace_back("/dev/shm");
  for (const auto& parent : parents) {
    TTempDir dir(parent);
    for (const TCase& c : cases) {
      SCOPED_TRACE(parent.string() + ": " + c.Name);
      const std::string source = dir / "sparse.img";
      {
        const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kSize), 0);
        const std::string block(4096, 'd');
        for (const int64_t offset : c.DataAt) {
          ASSERT_EQ(::pwrite(fd, block.data(), block.size(), offset), 4096);
        }
        ::fsync(fd);
        ::close(fd);
      }
      // If the file system had filled the holes of the source, a dense copy could not be told from
      // a sparse one.
      ASSERT_LT(AllocatedBytes(source), 256 << 10);
      const std::string old = dir / "old.img";
      // The dense old file is 100 bytes longer than the source, so the copy over it must shrink it
      // and give up its data blocks.
      WriteBytes(old, std::string(kSize + 100, 'o'));

      std::string fresh;
      int64_t lastProgress = 0;
      ASSERT_EQ(FFileSystem.CopyFileToNew(source, dir.Path().string(), "KivBackup", fresh,
                                          [&](int64_t done) {
                                            lastProgress = done;
                                            return true;
                                          },
                                          nullptr),
                0);
      ASSERT_EQ(FFileSystem.CopyFile(source, old, {}, nullptr), 0);
      const std::string expected = ReadLarge(source);
      for (const std::string& copy : {fresh, old}) {
        EXPECT_TRUE(ReadLarge(copy) == expected) << copy;
        // 256 KiB is far below 16 MiB yet well above the few 4 KiB data blocks.
        EXPECT_LT(AllocatedBytes(copy), 256 << 10) << copy;
      }
      // Holes count as done bytes, so progress ends at the full logical size.
      EXPECT_EQ(lastProgress, kSize);
      std::filesystem::remove(fresh);
      std::filesystem::remove(old);
    }
  }
}

}  // namespace
}  // namespace kiv
