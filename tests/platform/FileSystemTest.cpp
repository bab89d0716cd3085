#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "TestSupport.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"

namespace kiv {
namespace {

using test::ModeOf;

using test::ReadBytes;
using test::TTempDir;
using test::WriteBytes;

std::vector<std::string> SortedNames(TFileSystem& fs, const std::string& folder) {
  std::vector<TDirEntry> entries;
  EXPECT_EQ(fs.ListDirectory(folder, entries), 0);
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.Name);
  std::sort(names.begin(), names.end());
  return names;
}

class FileSystemTest : public ::testing::Test {
 protected:
  TTempDir FDir;
  TFileSystem& FFs = TFileSystem::Default();
};

TEST_F(FileSystemTest, WriteWholeFileReplacesAndLeavesNoTemporaryFile) {
  const std::string path = FDir / "state.ini";
  FFs.WriteWholeFile(path, "first");
  ::chmod(path.c_str(), 0640);
  FFs.WriteWholeFile(path, std::string("second\0binary", 13));
  EXPECT_EQ(ReadBytes(path), std::string("second\0binary", 13));
  EXPECT_EQ(FFs.ReadWholeFile(path), std::string("second\0binary", 13));
  EXPECT_EQ(SortedNames(FFs, FDir.Path()), std::vector<std::string>{"state.ini"});
  // The replacement keeps the permissions the user gave the file.
  EXPECT_EQ(ModeOf(path), 0640u);
}

// A file system whose final rename fails as on a full or vanished disk.
class TFailingRename : public TLinuxFileSystem {
 public:
  int Rename(const std::string&, const std::string&) override { return kErrorDiskFull; }
};

TEST_F(FileSystemTest, FailedRenameKeepsOldFileAndRemovesTemporary) {
  const std::string path = FDir / "settings.lbk";
  WriteBytes(path, "old contents");
  TFailingRename failing;
  try {
    failing.WriteWholeFile(path, "new contents");
    FAIL() << "no exception";
  } catch (const TSystemError& error) {
    EXPECT_EQ(error.Code(), kErrorDiskFull);
  }
  EXPECT_EQ(ReadBytes(path), "old contents");
  EXPECT_EQ(SortedNames(FFs, FDir.Path()), std::vector<std::string>{"settings.lbk"});
}

TEST_F(FileSystemTest, WholeFileErrorsCarryMappedCodes) {
  auto codeOf = [](auto&& call) {
    try {
      call();
    } catch (const TSystemError& error) {
      return error.Code();
    }
    return 0;
  };
  EXPECT_EQ(codeOf([&] { FFs.ReadWholeFile(FDir / "missing"); }), kErrorFileNotFound);
  EXPECT_EQ(codeOf([&] { FFs.ReadWholeFile(FDir.Path().string()); }), kErrorAccessDenied);
  EXPECT_EQ(codeOf([&] { FFs.WriteWholeFile(FDir / "no/such/folder.txt", "x"); }),
            kErrorFileNotFound);
}

TEST_F(FileSystemTest, StatReportsAttributesAndTimeWithNanoseconds) {
  const std::string file = FDir / ".hidden";
  WriteBytes(file, "12345");
  ::chmod(file.c_str(), 0444);
  ASSERT_EQ(FFs.SetFileTime(file, 1600000000, 123456789), 0);
  TFileStat stat;
  ASSERT_EQ(FFs.Stat(file, stat), 0);
  EXPECT_EQ(stat.Size, 5);
  EXPECT_EQ(stat.MTimeSeconds, 1600000000);
  EXPECT_EQ(stat.MTimeNanoseconds, 123456789);
  EXPECT_EQ(stat.Mode & 07777, 0444u);
  EXPECT_EQ(stat.Type, TFileType::ftFile);
  EXPECT_TRUE(stat.IsReadOnly);
  EXPECT_TRUE(stat.IsHidden);
  EXPECT_FALSE(stat.IsDirectory);
  EXPECT_FALSE(stat.IsSymlink);

  ASSERT_EQ(FFs.Stat(FDir.Path().string() + "/", stat), 0);
  EXPECT_TRUE(stat.IsDirectory);
  EXPECT_FALSE(stat.IsReadOnly);
  EXPECT_FALSE(stat.IsHidden);
  EXPECT_EQ(FFs.Stat(FDir / "missing", stat), kErrorFileNotFound);
  EXPECT_EQ(FFs.SetFileTime(file, 0, 1000000000), kErrorInvalidParameter);
}

TEST_F(FileSystemTest, LinksAreDescribedAsLinksUnlessFollowed) {
  ::mkdir((FDir / "folder").c_str(), 0755);
  ::symlink((FDir / "folder").c_str(), (FDir / "link").c_str());
  ::symlink((FDir / "gone").c_str(), (FDir / "dangling").c_str());
  TFileStat stat;
  ASSERT_EQ(FFs.Stat(FDir / "link", stat), 0);
  EXPECT_TRUE(stat.IsSymlink);
  EXPECT_FALSE(stat.IsDirectory);
  EXPECT_FALSE(stat.IsReadOnly);
  ASSERT_EQ(FFs.StatTarget(FDir / "link", stat), 0);
  EXPECT_TRUE(stat.IsDirectory);
  EXPECT_FALSE(stat.IsSymlink);
  EXPECT_EQ(FFs.StatTarget(FDir / "dangling", stat), kErrorFileNotFound);
  EXPECT_TRUE(FFs.IsDirectory(FDir / "link"));
  EXPECT_FALSE(FFs.Exists(FDir / "dangling"));

  std::vector<TDirEntry> entries;
  ASSERT_EQ(FFs.ListDirectory(FDir.Path().string(), entries), 0);
  std::sort(entries.begin(), entries.end(),
            [](const TDirEntry& a, const TDirEntry& b) { return a.Name < b.Name; });
  ASSERT_EQ(entries.size(), 3u);  // no "." or ".."
  EXPECT_EQ(entries[0].Name, "dangling");
  EXPECT_EQ(entries[0].Type, TFileType::ftSymlink);
  EXPECT_EQ(entries[1].Name, "folder");
  EXPECT_EQ(entries[1].Type, TFileType::ftDirectory);
  EXPECT_EQ(entries[2].Type, TFileType::ftSymlink);
  EXPECT_EQ(FFs.ListDirectory(FDir / "missing", entries), kErrorFileNotFound);
  EXPECT_TRUE(entries.empty());

  // Deleting a link never touches the folder it points at.
  EXPECT_EQ(FFs.DeleteFile(FDir / "link"), 0);
  EXPECT_TRUE(FFs.IsDirectory(FDir / "folder"));
}

TEST_F(FileSystemTest, FolderCallsReportWindowsCodes) {
  const std::string nested = FDir / "a/b/c";
  EXPECT_EQ(FFs.CreateDirs(nested), 0);
  EXPECT_EQ(FFs.CreateDirs(nested + "/"), 0) << "an existing folder is success";
  EXPECT_TRUE(FFs.IsDirectory(nested));
  EXPECT_EQ(FFs.CreateDir(nested), kErrorFileExists);
  EXPECT_EQ(FFs.CreateDir(FDir / "x/y"), kErrorFileNotFound);
  WriteBytes(FDir / "a/file", "x");
  EXPECT_NE(FFs.CreateDirs(FDir / "a/file/sub"), 0);
  EXPECT_EQ(FFs.RemoveDir(FDir / "a/b"), kErrorDirNotEmpty);
  EXPECT_EQ(FFs.DeleteFile(FDir / "a/b"), kErrorAccessDenied);
  EXPECT_EQ(FFs.RemoveDir(nested), 0);
  EXPECT_EQ(FFs.DeleteFile(FDir / "a/missing"), kErrorFileNotFound);
  EXPECT_EQ(FFs.Rename(FDir / "a/file", FDir / "a/b/moved"), 0);
  EXPECT_EQ(ReadBytes(FDir / "a/b/moved"), "x");
  EXPECT_EQ(FFs.Rename(FDir / "a/file", FDir / "a/other"), kErrorFileNotFound);
}

TEST_F(FileSystemTest, ClearReadOnlyAddsOnlyTheOwnerWriteBit) {
  const std::string file = FDir / "ro.txt";
  WriteBytes(file, "x");
  ASSERT_EQ(FFs.SetMode(file, 0444), 0);
  EXPECT_EQ(ModeOf(file), 0444u);
  ASSERT_EQ(FFs.ClearReadOnly(file), 0);
  EXPECT_EQ(ModeOf(file), 0644u);
  ASSERT_EQ(FFs.ClearReadOnly(file), 0);
  EXPECT_EQ(ModeOf(file), 0644u);
  EXPECT_EQ(FFs.ClearReadOnly(FDir / "missing"), kErrorFileNotFound);
}

// A wrapper changes one call and passes the rest through.
TEST_F(FileSystemTest, WrapperForwardsEverythingElse) {
  class TNoDelete : public TFileSystemWrapper {
   public:
    using TFileSystemWrapper::TFileSystemWrapper;
    int DeleteFile(const std::string&) override { return kErrorSharingViolation; }
  } wrapper(FFs);
  const std::string file = FDir / "f";
  wrapper.WriteWholeFile(file, "abc");
  EXPECT_EQ(wrapper.ReadWholeFile(file), "abc");
  EXPECT_EQ(wrapper.DeleteFile(file), kErrorSharingViolation);
  EXPECT_TRUE(wrapper.Exists(file));
  EXPECT_EQ(wrapper.Rename(file, FDir / "g"), 0);
  EXPECT_TRUE(FFs.Exists(FDir / "g"));
}

}  // namespace
}  // namespace kiv
