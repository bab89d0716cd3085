#include "engine/filter/FolderExclusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/run/Backup.h"
#include "engine/run/MemorySavingBackup.h"
#include "engine/scan/MinimumFolderInfo.h"
#include "platform/KivError.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using TNames = std::vector<std::string>;

// The source tree of every case. Each file's size is its own power of two, so the count's
// total size names exactly the set of files it took.
const TNames kTree = {
    "a.txt",            // the source folder's own file
    "tmp/b.txt",        // "tmp" is also a folder above the source
    "tmp/x/c.txt",      //
    "tmp2/d.txt",       // a namesake of tmp
    "other/tmp/e.txt",  // tmp deeper down
    "docs/src/f.txt",   // "src" is also the source folder's own name
    ".hid/g.txt",       // a hidden folder's own file
    ".hid/sub/h.txt",   // an ordinary folder inside a hidden one
    "Work/i.txt",       // "work" in another case is also a folder above the source
};

// Regular files below Folder, relative and sorted.
TNames FilesBelow(const std::string& folder) {
  TNames names;
  std::error_code ignored;
  for (const auto& item : fs::recursive_directory_iterator(folder, ignored)) {
    if (item.is_regular_file()) names.push_back(fs::relative(item.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct TExclusionCase {
  const char* Title;
  // Excluded-folder lines; "@" at the start stands for the source folder, "~" for the
  // temporary folder above it.
  TNames Lines;
  TNames Excluded;  // files of kTree the entry does not cover
};

// Every caller of the rule over one real tree: the normal run (its filter), the
// memory-saving run (its walk and its folders' filters) and the analysis count must cover
// the same files, and those must be the expected ones.
class FolderExclusionCallersTest : public ::testing::Test {
 protected:
  FolderExclusionCallersTest() {
    for (size_t i = 0; i < kTree.size(); ++i) {
      const fs::path path = fs::path(FSource) / kTree[i];
      fs::create_directories(path.parent_path());
      test::WriteBytes(path.string(), std::string(size_t{1} << i, 'x'));
    }
  }

  // A mirroring entry: within one run, no folder may delete what another one copied.
  std::unique_ptr<TBackupInfo> Entry(const TNames& lines, const std::string& dest) {
    auto info = std::make_unique<TBackupInfo>();
    info->SourceFolder = FSource;
    info->DestFolder = dest;
    info->BackupCondition.IsMirroring = true;
    for (std::string line : lines) {
      if (line.starts_with("@")) line = FSource + line.substr(1);
      if (line.starts_with("~")) line = FTemp.Path().string() + line.substr(1);
      info->SubJectFolderCondition.NoConditionList.push_back(line);
    }
    return info;
  }

  test::TTempDir FTemp;
  // Folders above the source share names with folders below it.
  std::string FSource = FTemp / "tmp/Work/src";
};

TEST_F(FolderExclusionCallersTest, AllCallersCoverTheSameFiles) {
  const TExclusionCase cases[] = {
      {.Title = "no exclusions", .Lines = {}, .Excluded = {}},
      {.Title = "a name, never above the source",
       .Lines = {"tmp"},
       .Excluded = {"tmp/b.txt", "tmp/x/c.txt", "other/tmp/e.txt"}},
      {.Title = "a name in another case", .Lines = {"WORK"}, .Excluded = {"Work/i.txt"}},
      {.Title = "the source folder's own name below it",
       .Lines = {"src"},
       .Excluded = {"docs/src/f.txt"}},
      {.Title = "a wildcard list",
       .Lines = {"t?p*; nothing"},
       .Excluded = {"tmp/b.txt", "tmp/x/c.txt", "tmp2/d.txt", "other/tmp/e.txt"}},
      {.Title = "a match-all wildcard keeps the source folder's own files",
       .Lines = {"*"},
       .Excluded = {"tmp/b.txt", "tmp/x/c.txt", "tmp2/d.txt", "other/tmp/e.txt",
                    "docs/src/f.txt", ".hid/g.txt", ".hid/sub/h.txt", "Work/i.txt"}},
      {.Title = "a regular expression, without case",
       .Lines = {"<REGEX:^TMP$>"},
       .Excluded = {"tmp/b.txt", "tmp/x/c.txt", "other/tmp/e.txt"}},
      {.Title = "a regular expression matching only above the source",
       .Lines = {"<REGEX:^kivtest-|^work$>"},
       .Excluded = {"Work/i.txt"}},
      {.Title = "an empty regular expression matches every folder below the source",
       .Lines = {"<REGEX:>"},
       .Excluded = {"tmp/b.txt", "tmp/x/c.txt", "tmp2/d.txt", "other/tmp/e.txt",
                    "docs/src/f.txt", ".hid/g.txt", ".hid/sub/h.txt", "Work/i.txt"}},
      {.Title = "an absolute folder and everything below it",
       .Lines = {"@/tmp"},
       .Excluded = {"tmp/b.txt", "tmp/x/c.txt"}},
      {.Title = "an absolute folder in another case with a trailing separator",
       .Lines = {"@/TMP/X/"},
       .Excluded = {"tmp/x/c.txt"}},
      {.Title = "the source folder itself, a folder above it or elsewhere: nothing",
       .Lines = {"@", "@/", "~/tmp", "/", "/nowhere/tmp"},
       .Excluded = {}},
      {.Title = "a hidden folder's own files only",
       .Lines = {"<HIDDEN>"},
       .Excluded = {".hid/g.txt"}},
      {.Title = "conditions that say nothing about folders",
       .Lines = {"<SIZEO1>", "<TERM20220101-20220131>", "<UNKNOWN>", "<REGEX>", ""},
       .Excluded = {}},
      {.Title = "several kinds at once",
       .Lines = {"other", "<REGEX:^\\.h>", "@/docs"},
       .Excluded = {"other/tmp/e.txt", "docs/src/f.txt", ".hid/g.txt", ".hid/sub/h.txt"}},
  };
  for (const TExclusionCase& c : cases) {
    SCOPED_TRACE(c.Title);
    TNames expected;
    int64_t expectedSize = 0;
    for (size_t i = 0; i < kTree.size(); ++i) {
      if (std::find(c.Excluded.begin(), c.Excluded.end(), kTree[i]) != c.Excluded.end()) continue;
      expected.push_back(kTree[i]);
      expectedSize += int64_t{1} << i;
    }
    std::sort(expected.begin(), expected.end());
    const std::string normalDest = FTemp / "normal";
    const std::string savingDest = FTemp / "saving";
    fs::remove_all(normalDest);
    fs::remove_all(savingDest);

    const auto normal = Entry(c.Lines, normalDest);
    TBackup backup;
    backup.SetIsSilent(true);
    backup.AddBackupInfo(*normal);
    backup.Prepare();
    backup.Backup();
    EXPECT_EQ(FilesBelow(normalDest), expected) << "normal run";

    const auto saving = Entry(c.Lines, savingDest);
    TMemorySavingBackup run;
    run.SetIsSilent(true);
    run.AddBackupInfo(*saving);
    run.Run();
    EXPECT_EQ(FilesBelow(savingDest), expected) << "memory-saving run";

    const auto counted = Entry(c.Lines, normalDest);
    TMinimumFolderInfo count;
    count.Name = FSource;
    count.BackupInfo = counted.get();
    count.GetInfo();
    EXPECT_EQ(count.TotalFileCount(), static_cast<int32_t>(kTree.size())) << "count";
    EXPECT_EQ(count.SubJectFileCount(), static_cast<int32_t>(expected.size())) << "count";
    EXPECT_EQ(count.TotalFileSize(), expectedSize) << "count";
  }
}

// The headline fault: a name that matches a folder above the source, with mirroring, left
// the entry with no files and deleted the whole backup.
TEST_F(FolderExclusionCallersTest, MirroringKeepsTheBackupWhenANameMatchesAboveTheSource) {
  for (const bool isMemorySaving : {false, true}) {
    SCOPED_TRACE(isMemorySaving ? "memory-saving run" : "normal run");
    const std::string dest = FTemp / (isMemorySaving ? "saving" : "normal");
    const auto info = Entry({"tmp", "work", "<REGEX:^src$>"}, dest);
    for (int round = 0; round < 2; ++round) {
      if (isMemorySaving) {
        TMemorySavingBackup run;
        run.SetIsSilent(true);
        run.AddBackupInfo(*info);
        run.Run();
      } else {
        TBackup backup;
        backup.SetIsSilent(true);
        backup.AddBackupInfo(*info);
        backup.Prepare();
        backup.Backup();
        EXPECT_EQ(backup.DeleteFileList().size(), 0u);
      }
    }
    EXPECT_EQ(FilesBelow(dest), (TNames{".hid/g.txt", ".hid/sub/h.txt", "a.txt", "tmp2/d.txt"}));
  }
}

// The rule on its own: the source folder "/", the paths it is given and the invalid
// expression that must stop a run before anything moves.
TEST(FolderExclusionTest, MeasuresFromTheSourceFolder) {
  TSubJectFileCondition condition;
  condition.NoConditionList = {"etc", "/home/u/tmp"};
  TFolderExclusion fromRoot(&condition, "/");
  std::string_view relative;
  ASSERT_TRUE(fromRoot.RelativeOf("/etc/x/", relative));
  EXPECT_EQ(relative, "etc/x");
  EXPECT_TRUE(fromRoot.IsTreeExcluded(relative));
  EXPECT_TRUE(fromRoot.AreFilesExcluded("home/U/TMP/deeper"));
  EXPECT_FALSE(fromRoot.AreFilesExcluded("home/u/tmp2"));
  EXPECT_FALSE(fromRoot.AreFilesExcluded(""));

  TFolderExclusion fromHome(&condition, "/home/u/");
  EXPECT_EQ(fromHome.SourceFolder(), "/home/u");
  EXPECT_TRUE(fromHome.RelativeOf("/HOME/u", relative));
  EXPECT_EQ(relative, "");
  EXPECT_FALSE(fromHome.RelativeOf("/home/user/tmp", relative));
  EXPECT_TRUE(fromHome.IsTreeExcluded("tmp"));
  EXPECT_FALSE(fromHome.IsEmpty());
  EXPECT_TRUE(TFolderExclusion(nullptr, "/home/u").IsEmpty());

  condition.NoConditionList = {"<REGEX:(>"};
  EXPECT_THROW(TFolderExclusion(&condition, "/home/u"), TKivError);
}

// Counts status reads, to see what the attribute lines cost.
class TStatCountingFileSystem : public TFileSystemWrapper {
 public:
  using TFileSystemWrapper::TFileSystemWrapper;
  int Stat(const std::string& path, TFileStat& stat) override {
    ++Calls;
    return TFileSystemWrapper::Stat(path, stat);
  }
  int Calls = 0;
};

// Everything below a linked folder goes; a depth-first walk keeps only the current path's
// attributes and still reads each folder once.
TEST(FolderExclusionTest, SymlinkTakesTheTreeBelowALinkReadOncePerFolder) {
  test::TTempDir temp;
  fs::create_directories(temp / "src/a/b/c");
  fs::create_directories(temp / "src/d");
  fs::create_directories(temp / "real/e");
  fs::create_directory_symlink(temp / "real", temp / "src/a/link");
  TSubJectFileCondition condition;
  condition.NoConditionList = {"<SYMLINK>"};
  TStatCountingFileSystem counting(TFileSystem::Default());
  TFolderExclusion exclusion(&condition, temp / "src", counting, TFolderOrder::foDepthFirst);
  EXPECT_FALSE(exclusion.IsTreeExcluded("a"));
  EXPECT_FALSE(exclusion.IsTreeExcluded("a/b"));
  EXPECT_FALSE(exclusion.AreFilesExcluded("a/b/c"));
  EXPECT_TRUE(exclusion.IsTreeExcluded("a/link"));
  EXPECT_TRUE(exclusion.AreFilesExcluded("a/link/e"));
  EXPECT_FALSE(exclusion.IsTreeExcluded("d"));
  EXPECT_EQ(counting.Calls, 5);  // a, a/b, a/b/c, a/link (not what lies below it), d
  EXPECT_FALSE(exclusion.IsTreeExcluded("a"));  // forgotten once the walk left it
  EXPECT_EQ(counting.Calls, 6);
}

}  // namespace
}  // namespace kiv
