/*
 * Checks TDirectoryWalker, which opens a folder into a TDirectoryHandle and reads one TWalkEntry
 * per call until kWalkNoMoreEntries. A link is reported with its target's type, size and time plus
 * IsSymlink, a dangling one as ftSymlink with an error code, and failures to open come back as the
 * mapped error numbers.
 */
#include "platform/DirectoryWalker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "TestSupport.h"
#include "platform/ErrorCode.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::TTempDir;
using test::WriteBytes;

// Reads every entry of an open folder into a map keyed by name; names owns the strings that the
// entries' Name fields point at.
std::map<std::string, TWalkEntry> ReadAll(TDirectoryWalker& walker, TDirectoryHandle& folder,
                                          std::map<std::string, std::string>& names) {
  std::map<std::string, TWalkEntry> entries;
  TWalkEntry entry;
  int code = 0;
  while ((code = walker.ReadEntry(folder, entry)) == 0) {
    std::string name(entry.Name);
    entries[name] = entry;
    names[name] = name;  // Name views die with the next read: keep copies
    // Nodes of a std::map keep their address when more are inserted, so this view outlives the
    // loop.
    entries[name].Name = names[name];
  }
  // Any code other than the end marker would be a failed read.
  EXPECT_EQ(code, kWalkNoMoreEntries);
  EXPECT_EQ(walker.ReadEntry(folder, entry), kWalkNoMoreEntries);  // stays at the end
  return entries;
}

TEST(DirectoryWalker, ReportsEntriesWithTheirTargetsStatus) {
  TTempDir dir;
  TTempDir outside;
  WriteBytes(dir / "file", "12345");
  fs::create_directory(dir.Path() / "sub");
  WriteBytes(outside / "target", "123");
  fs::create_directory(outside.Path() / "folder");
  fs::create_symlink(outside / "target", dir / "file-link");
  fs::create_directory_symlink(outside / "folder", dir / "folder-link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  // The folder gets one of each kind: file, folder, link to a file, link to a folder, dangling
  // link and pipe.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

  TDirectoryWalker& walker = TDirectoryWalker::Default();
  std::unique_ptr<TDirectoryHandle> root;
  ASSERT_EQ(walker.OpenFolder(dir.Path().string(), root), 0);
  std::map<std::string, std::string> names;
  auto entries = ReadAll(walker, *root, names);

  ASSERT_EQ(entries.size(), 6u);  // no "." or ".."
  EXPECT_EQ(entries["file"].Type, TFileType::ftFile);
  EXPECT_EQ(entries["file"].Size, 5);
  EXPECT_FALSE(entries["file"].IsSymlink);
  EXPECT_EQ(entries["sub"].Type, TFileType::ftDirectory);
  EXPECT_EQ(entries["file-link"].Type, TFileType::ftFile);
  EXPECT_TRUE(entries["file-link"].IsSymlink);
  EXPECT_EQ(entries["file-link"].Size, 3);  // the target's size, not the link's
  EXPECT_EQ(entries["folder-link"].Type, TFileType::ftDirectory);
  EXPECT_TRUE(entries["folder-link"].IsSymlink);
  EXPECT_EQ(entries["dangling"].Type, TFileType::ftSymlink);
  // The failure to reach the missing target is kept in Error as file not found, and the read
  // itself still succeeds.
  EXPECT_EQ(entries["dangling"].Error, kErrorFileNotFound);
  EXPECT_EQ(entries["pipe"].Type, TFileType::ftOther);

  struct stat st {};
  ASSERT_EQ(::stat((dir / "file").c_str(), &st), 0);
  // Times and mode must equal what stat reports, nanoseconds included.
  EXPECT_EQ(entries["file"].MTimeSeconds, st.st_mtim.tv_sec);
  EXPECT_EQ(entries["file"].MTimeNanoseconds, st.st_mtim.tv_nsec);
  EXPECT_EQ(entries["file"].Mode, st.st_mode);

  // A folder opened through a link is the target, identified by its device and inode.
  std::unique_ptr<TDirectoryHandle> linked;
  ASSERT_EQ(walker.OpenSubFolder(*root, "folder-link", linked), 0);
  ASSERT_EQ(::stat((outside / "folder").c_str(), &st), 0);
  EXPECT_EQ(linked->Device, st.st_dev);
  EXPECT_EQ(linked->Inode, st.st_ino);
}

TEST(DirectoryWalker, OpeningFailuresGiveWindowsCodes) {
  TTempDir dir;
  WriteBytes(dir / "file", "x");
  TDirectoryWalker& walker = TDirectoryWalker::Default();
  std::unique_ptr<TDirectoryHandle> folder;
  // A missing path gives file not found, and the handle stays null.
  EXPECT_EQ(walker.OpenFolder(dir / "missing", folder), kErrorFileNotFound);
  EXPECT_EQ(folder, nullptr);
  // A path that exists but is a file gives path not found instead.
  EXPECT_EQ(walker.OpenFolder(dir / "file", folder), kErrorPathNotFound);
  ASSERT_EQ(walker.OpenFolder(dir.Path().string(), folder), 0);
  std::unique_ptr<TDirectoryHandle> child;
  // OpenSubFolder maps the same two cases the same way and leaves child null on failure.
  EXPECT_EQ(walker.OpenSubFolder(*folder, "file", child), kErrorPathNotFound);
  EXPECT_EQ(walker.OpenSubFolder(*folder, "missing", child), kErrorFileNotFound);
  EXPECT_EQ(child, nullptr);
}

}  // namespace
}  // namespace kiv
