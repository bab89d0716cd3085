#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>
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
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  WriteBytes(source, bytes);
  WriteBytes(dest, "old and longer contents that must vanish entirely");
  ASSERT_EQ(::chmod(source.c_str(), 0640), 0);
  ASSERT_EQ(FFileSystem.SetFileTime(source, 1700000000, 123456789), 0);
  const bool xattrs = ::setxattr(source.c_str(), "user.note", "hi", 2, 0) == 0;

  std::vector<int64_t> progress;
  ASSERT_EQ(FFileSystem.CopyFile(source, dest, [&](int64_t done) {
    progress.push_back(done);
    return true;
  }), 0);

  EXPECT_EQ(ReadBytes(dest), bytes);
  TFileStat stat;
  ASSERT_EQ(FFileSystem.Stat(dest, stat), 0);
  EXPECT_EQ(stat.Mode & 07777, 0640u);
  EXPECT_EQ(stat.MTimeSeconds, 1700000000);
  EXPECT_EQ(stat.MTimeNanoseconds, 123456789);
  ASSERT_FALSE(progress.empty());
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
  EXPECT_EQ(FFileSystem.CopyFile(source, dest, [](int64_t) { return false; }), kErrorCancelled);
  EXPECT_FALSE(std::filesystem::exists(dest));

  EXPECT_EQ(FFileSystem.CopyFile(FDir / "missing", dest, {}), 2);
  EXPECT_EQ(FFileSystem.CopyFile(source, FDir / "no/such/folder/out", {}), 2);
  EXPECT_EQ(FFileSystem.CopyFile(FDir.Path().string(), dest, {}), 5);
  EXPECT_FALSE(std::filesystem::exists(dest));
}

TEST_F(FileCopyTest, EmptyFileCopies) {
  WriteBytes(FDir / "empty", "");
  ASSERT_EQ(FFileSystem.CopyFile(FDir / "empty", FDir / "copy", {}), 0);
  EXPECT_EQ(ReadBytes(FDir / "copy"), "");
}

TEST_F(FileCopyTest, CopyToNewCreatesAUniqueCompleteFileOrNothing) {
  const std::string source = FDir / "source.txt";
  WriteBytes(source, "contents");
  ASSERT_TRUE(test::SetMTime(source, 1600000000, 5));
  std::string first, second;
  ASSERT_EQ(FFileSystem.CopyFileToNew(source, FDir.Path().string(), "KivBackup", first, {}), 0);
  ASSERT_EQ(FFileSystem.CopyFileToNew(source, FDir.Path().string(), "KivBackup", second, {}), 0);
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
                                      [](int64_t) { return false; }),
            kErrorCancelled);
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(FFileSystem.CopyFileToNew(FDir / "missing", FDir.Path().string(), "x", path, {}), 2);
  EXPECT_EQ(countFiles(), before);
}

TEST_F(FileCopyTest, UniqueFilesNeverCollide) {
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    std::string path;
    ASSERT_EQ(FFileSystem.CreateUniqueFile(FDir.Path().string(), "KivBackup", path), 0);
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("KivBackup", 0), 0u);
    EXPECT_TRUE(names.insert(path).second);
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  std::string path;
  EXPECT_EQ(FFileSystem.CreateUniqueFile(FDir / "missing", "x", path), 2);
  EXPECT_EQ(FFileSystem.SyncFileSystem(FDir.Path().string()), 0);
}

}  // namespace
}  // namespace kiv
