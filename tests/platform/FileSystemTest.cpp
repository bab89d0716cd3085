/*
 * Tests the TFileSystem interface through the default object and small subclasses. WriteWholeFile
 * replaces a file through a temporary and a final Rename, keeping its mode; calls return or throw
 * mapped error numbers. Stat describes a link itself while StatTarget and the existence checks
 * follow it, SaveWholeFile follows a chain of links to the file at its end, and TFileSystemWrapper
 * passes each call on to another file system.
 */
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "TestSupport.h"
#include "platform/ErrorCode.h"
#include "platform/KivError.h"

namespace kiv {
namespace {

using test::ModeOf;

using test::ReadBytes;
using test::TTempDir;
using test::WriteBytes;

// Names from ListDirectory, sorted so expected lists do not depend on the order entries come in.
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
  // The object TFileSystem::Default returns.
  TFileSystem& FFs = TFileSystem::Default();
};

TEST_F(FileSystemTest, WriteWholeFileReplacesAndLeavesNoTemporaryFile) {
  const std::string path = FDir / "state.ini";
  FFs.WriteWholeFile(path, "first");
  ::chmod(path.c_str(), 0640);
  // The explicit length keeps the NUL byte and what follows it in the string.
  FFs.WriteWholeFile(path, std::string("second\0binary", 13));
  EXPECT_EQ(ReadBytes(path), std::string("second\0binary", 13));
  EXPECT_EQ(FFs.ReadWholeFile(path), std::string("second\0binary", 13));
  // Only the target remains in the folder, so no temporary from either write was left behind.
  EXPECT_EQ(SortedNames(FFs, FDir.Path()), std::vector<std::string>{"state.ini"});
  // The replacement keeps the permissions the user gave the file.
  EXPECT_EQ(ModeOf(path), 0640u);
}

// Whether the program may write somewhere is the kernel's answer for this process (which
// may be root, for whom permission bits do not count): a missing path never is.
TEST_F(FileSystemTest, WritableIsWhatTheKernelAllows) {
  EXPECT_TRUE(FFs.IsWritable(FDir.Path().string()));
  WriteBytes(FDir / "file", "x");
  EXPECT_TRUE(FFs.IsWritable(FDir / "file"));
  EXPECT_FALSE(FFs.IsWritable(FDir / "missing"));
  EXPECT_FALSE(FFs.IsWritable(FDir / "missing/below"));
  ::chmod((FDir / "file").c_str(), 0444);
  // With every write bit gone, only root may still write.
  EXPECT_EQ(FFs.IsWritable(FDir / "file"), ::getuid() == 0);
}

// A file system whose final rename fails as on a full or vanished disk.
class TFailingRename : public TLinuxFileSystem {
 public:
  // Every rename reports kErrorDiskFull, so WriteWholeFile fails at its final step.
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
  // The temporary written before the rename was removed again.
  EXPECT_EQ(SortedNames(FFs, FDir.Path()), std::vector<std::string>{"settings.lbk"});
}

TEST_F(FileSystemTest, WholeFileErrorsCarryMappedCodes) {
  // Returns the code of the TSystemError a call throws, or 0 when it throws nothing.
  auto codeOf = [](auto&& call) {
    try {
      call();
    } catch (const TSystemError& error) {
      return error.Code();
    }
    return 0;
  };
  EXPECT_EQ(codeOf([&] { FFs.ReadWholeFile(FDir / "missing"); }), kErrorFileNotFound);
  // Reading a folder as a whole file gives access denied.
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
  // A leading dot in the name makes the file hidden, and mode 0444 makes it read-only.
  EXPECT_TRUE(stat.IsHidden);
  EXPECT_FALSE(stat.IsDirectory);
  EXPECT_FALSE(stat.IsSymlink);

  // A trailing slash on a folder path is accepted.
  ASSERT_EQ(FFs.Stat(FDir.Path().string() + "/", stat), 0);
  EXPECT_TRUE(stat.IsDirectory);
  EXPECT_FALSE(stat.IsReadOnly);
  EXPECT_FALSE(stat.IsHidden);
  EXPECT_EQ(FFs.Stat(FDir / "missing", stat), kErrorFileNotFound);
  // Nanoseconds must stay below one second, so 1,000,000,000 is rejected.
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
  // StatTarget describes what the link points at; for a dangling link it gives file not found.
  ASSERT_EQ(FFs.StatTarget(FDir / "link", stat), 0);
  EXPECT_TRUE(stat.IsDirectory);
  EXPECT_FALSE(stat.IsSymlink);
  EXPECT_EQ(FFs.StatTarget(FDir / "dangling", stat), kErrorFileNotFound);
  EXPECT_TRUE(FFs.IsDirectory(FDir / "link"));
  // Exists follows the link, so a dangling one does not count.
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
  // Listing reports links as links without following them.
  EXPECT_EQ(entries[2].Type, TFileType::ftSymlink);
  EXPECT_EQ(FFs.ListDirectory(FDir / "missing", entries), kErrorFileNotFound);
  // A failed listing leaves the vector empty, dropping the previous listing.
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
  // CreateDir makes one folder only: an existing one gives file exists, a missing parent file not
  // found.
  EXPECT_EQ(FFs.CreateDir(nested), kErrorFileExists);
  EXPECT_EQ(FFs.CreateDir(FDir / "x/y"), kErrorFileNotFound);
  WriteBytes(FDir / "a/file", "x");
  // A file in the middle of the path fails; the exact code is left open.
  EXPECT_NE(FFs.CreateDirs(FDir / "a/file/sub"), 0);
  EXPECT_EQ(FFs.RemoveDir(FDir / "a/b"), kErrorDirNotEmpty);
  // DeleteFile refuses a folder with access denied; RemoveDir is the call for folders.
  EXPECT_EQ(FFs.DeleteFile(FDir / "a/b"), kErrorAccessDenied);
  EXPECT_EQ(FFs.RemoveDir(nested), 0);
  EXPECT_EQ(FFs.DeleteFile(FDir / "a/missing"), kErrorFileNotFound);
  // Rename also moves a file into another folder.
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
  // Only the owner's write bit is added: 0444 becomes 0644, not 0666.
  EXPECT_EQ(ModeOf(file), 0644u);
  // A second call on a writable file changes nothing.
  ASSERT_EQ(FFs.ClearReadOnly(file), 0);
  EXPECT_EQ(ModeOf(file), 0644u);
  EXPECT_EQ(FFs.ClearReadOnly(FDir / "missing"), kErrorFileNotFound);
}

// Saving a file a user keeps behind a link replaces the file at the end of the links,
// atomically, and leaves every link in place.
TEST_F(FileSystemTest, SaveWholeFileWritesWhereLinksPointAndKeepsThem) {
  const std::string home = FDir / "home";
  const std::string sync = FDir / "sync";
  ::mkdir(sync.c_str(), 0755);
  const std::string real = sync + "/real.env";
  // Each case builds links in home leading into sync, saves through the first link and checks
  // where the new bytes landed.
  const struct Case {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Links;  // link path, text it holds
    bool RealExists;
    std::string Saved;    // the path handed to SaveWholeFile
    std::string Written;  // the file that must hold the new bytes
  } cases[] = {
      {.Name = "plain file", .Links = {}, .RealExists = true, .Saved = real, .Written = real},
      {.Name = "new file", .Links = {}, .RealExists = false, .Saved = real, .Written = real},
      {.Name = "absolute link", .Links = {{home + "/a.env", real}}, .RealExists = true,
       .Saved = home + "/a.env", .Written = real},
      {.Name = "relative link", .Links = {{home + "/a.env", "../sync/real.env"}},
       .RealExists = true, .Saved = home + "/a.env", .Written = real},
      {.Name = "chain of links",
       .Links = {{home + "/a.env", "b.env"}, {home + "/b.env", "../sync/real.env"}},
       .RealExists = true, .Saved = home + "/a.env", .Written = real},
      // Longer than the first buffer ReadLink tries.
      {.Name = "long link text",
       .Links = {{home + "/a.env", [] {
                    std::string text;
                    // 150 "./" pieces add 300 bytes in front, all naming home itself.
                    for (int i = 0; i < 150; ++i) text += "./";
                    return text + "../sync/real.env";
                  }()}},
       .RealExists = true, .Saved = home + "/a.env", .Written = real},
      // A dangling link whose folder exists: the save makes the file the link waits for.
      {.Name = "dangling link", .Links = {{home + "/a.env", real}}, .RealExists = false,
       .Saved = home + "/a.env", .Written = real},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from an empty home and, unless RealExists, no real file.
    std::filesystem::remove(real);
    std::filesystem::remove_all(home);
    std::filesystem::create_directory(home);
    if (c.RealExists) {
      WriteBytes(real, "old");
      ::chmod(real.c_str(), 0600);
    }
    for (const auto& link : c.Links) ASSERT_EQ(::symlink(link.second.c_str(), link.first.c_str()), 0);

    // The same file, though the path may still hold the links' own "..".
    EXPECT_EQ(std::filesystem::weakly_canonical(SaveTarget(FFs, c.Saved)),
              std::filesystem::weakly_canonical(c.Written));
    // The save replaces the file SaveTarget named, so both the link path and the real path read
    // the new bytes.
    SaveWholeFile(FFs, c.Saved, "new");
    EXPECT_EQ(ReadBytes(c.Written), "new");
    EXPECT_EQ(ReadBytes(c.Saved), "new");
    for (const auto& link : c.Links) {
      EXPECT_TRUE(std::filesystem::is_symlink(link.first)) << link.first;
      // Link texts stay as written, so relative links stay relative.
      EXPECT_EQ(std::filesystem::read_symlink(link.first), link.second);
    }
    if (c.RealExists) {
      EXPECT_EQ(ModeOf(real), 0600u);  // the user's permissions stay
    }
    // No temporary left beside the link or the target.
    EXPECT_EQ(SortedNames(FFs, sync), std::vector<std::string>{"real.env"});
    EXPECT_EQ(SortedNames(FFs, home).size(), c.Links.size());
  }
}

TEST_F(FileSystemTest, SaveThroughABrokenLinkFailsAndKeepsTheLink) {
  const auto codeOf = [&](const std::string& path) {
    try {
      SaveWholeFile(FFs, path, "new");
    } catch (const TSystemError& error) {
      return error.Code();
    }
    return 0;
  };
  // The folder the link points into is gone: nothing is created, the link stays.
  const std::string nowhere = FDir / "nowhere.env";
  ::symlink((FDir / "gone/real.env").c_str(), nowhere.c_str());
  EXPECT_EQ(codeOf(nowhere), kErrorFileNotFound);
  EXPECT_TRUE(std::filesystem::is_symlink(nowhere));
  EXPECT_FALSE(std::filesystem::exists(FDir / "gone"));

  // A loop of links names no file at all.
  const std::string a = FDir / "a.env";
  ::symlink("b.env", a.c_str());
  ::symlink("a.env", (FDir / "b.env").c_str());
  EXPECT_EQ(codeOf(a), kErrorCantResolveFilename);
  EXPECT_TRUE(std::filesystem::is_symlink(a));
  EXPECT_TRUE(std::filesystem::is_symlink(FDir / "b.env"));

  // A link to a pipe or a folder (or to /dev/null): nothing is renamed over what it names.
  const std::string fifo = FDir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::symlink("fifo", (FDir / "to-fifo.log").c_str());
  ::mkdir((FDir / "folder").c_str(), 0755);
  ::symlink("folder", (FDir / "to-folder.log").c_str());
  for (const char* name : {"to-fifo.log", "fifo", "to-folder.log"}) {
    SCOPED_TRACE(name);
    // A pipe or a folder is refused with access denied, whether named directly or through a link.
    EXPECT_EQ(codeOf(FDir / name), kErrorAccessDenied);
  }
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_TRUE(std::filesystem::is_symlink(FDir / "to-fifo.log"));
  EXPECT_TRUE(std::filesystem::is_directory(FDir / "folder"));

  std::string text;
  // ReadLink returns the link's text as stored, not resolved.
  EXPECT_EQ(FFs.ReadLink(a, text), 0);
  EXPECT_EQ(text, "b.env");
  WriteBytes(FDir / "plain", "x");
  // A path that is no link gives invalid parameter; a missing path gives file not found.
  EXPECT_EQ(FFs.ReadLink(FDir / "plain", text), kErrorInvalidParameter);
  EXPECT_EQ(FFs.ReadLink(FDir / "missing", text), kErrorFileNotFound);
}

// A wrapper changes one call and passes the rest through.
TEST_F(FileSystemTest, WrapperForwardsEverythingElse) {
  // TFileSystemWrapper forwards each call to the object given to its constructor, so a subclass
  // overrides only the call it changes.
  class TNoDelete : public TFileSystemWrapper {
   public:
    using TFileSystemWrapper::TFileSystemWrapper;
    int DeleteFile(const std::string&) override { return kErrorSharingViolation; }
  } wrapper(FFs);
  const std::string file = FDir / "f";
  wrapper.WriteWholeFile(file, "abc");
  EXPECT_EQ(wrapper.ReadWholeFile(file), "abc");
  EXPECT_EQ(wrapper.DeleteFile(file), kErrorSharingViolation);
  // The refused delete left the file in place.
  EXPECT_TRUE(wrapper.Exists(file));
  EXPECT_EQ(wrapper.Rename(file, FDir / "g"), 0);
  // The forwarded Rename acted on the wrapped file system's files.
  EXPECT_TRUE(FFs.Exists(FDir / "g"));
}

}  // namespace
}  // namespace kiv
