/*
 * Tests the filter that moves scanned records from one list into a filtered list in three steps:
 * include patterns, file exclusions and folder exclusions. MakeList builds records the way a scan
 * does, so records of one folder share a folder object. Table cases check both the filtered list
 * and what stays behind, in order. Disk tests build real trees in a temporary folder and wrap the
 * file system to count status reads, or to ask for a stop during one. Every test sets both lists
 * before calling Filter.
 */
#include "engine/filter/FolderFilter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "platform/KivError.h"

namespace kiv {
namespace {

using TNames = std::vector<std::string>;

// RelativeName uses '/' as separator below the base. Size defaults to 1, so only the size cases
// choose it.
struct TTestFile {
  std::string RelativeName;
  int64_t Size = 1;
};

// Builds records the way a scan does: every file of one folder shares one folder object.
TFileInfoList MakeList(const std::string& base, const std::vector<TTestFile>& files) {
  // Every folder object gets this one base string, so records of different folders still agree on
  // the source folder.
  auto basePath = std::make_shared<const std::string>(base);
  // Keyed by the folder path relative to the base. A folder object is made only the first time its
  // path is seen, so records of one folder share it.
  std::map<std::string, TFolderRef> folders;
  TFileInfoList list;
  for (const TTestFile& entry : files) {
    // The last slash splits folder from name: "tmp/x/c.txt" gives folder "tmp/x" and name "c.txt".
    // A name with no slash gets folder "", the base folder itself.
    const size_t slash = entry.RelativeName.rfind('/');
    const std::string relative = slash == std::string::npos ? "" : entry.RelativeName.substr(0, slash);
    TFolderRef& folder = folders[relative];
    if (!folder) {
      folder = MakeFolder(basePath, relative);
    }
    auto record = std::make_unique<TBackupFileInfo>();
    record->SetFolder(folder);
    record->SetName(slash == std::string::npos ? entry.RelativeName : entry.RelativeName.substr(slash + 1));
    record->Size = entry.Size;
    list.Add(std::move(record));
  }
  return list;
}

// Keeps list order, so each comparison checks the order of the records as well as the set.
TNames Names(const TFileInfoList& list) {
  TNames names;
  for (const auto& record : list) {
    names.push_back(record->RelativeName());
  }
  return names;
}

// --- The three steps on records (no disk needed) -----------------------------------------

struct TFilterCase {
  // Doubles as the generated test name through the lambda at the end of the instantiation, so it
  // must stay usable as a test name.
  std::string Title;
  std::string Base;
  std::vector<TTestFile> Files;
  // Include and Exclude become the file condition's ConditionList and NoConditionList. Folders
  // fills only the folder condition's NoConditionList.
  TNames Include;
  TNames Exclude;
  TNames Folders;
  TNames Expected;  // FilterFileList afterwards, in order
  TNames Left;      // FileList afterwards, in order
};

class FolderFilterCaseTest : public ::testing::TestWithParam<TFilterCase> {};

TEST_P(FolderFilterCaseTest, Filters) {
  const TFilterCase& c = GetParam();
  // Filter moves records out of this list, so what remains afterwards is compared with Left.
  TFileInfoList files = MakeList(c.Base, c.Files);
  TFileInfoList filtered;
  TSubJectFileCondition fileCondition;
  fileCondition.ConditionList = c.Include;
  fileCondition.NoConditionList = c.Exclude;
  TSubJectFileCondition folderCondition;
  folderCondition.NoConditionList = c.Folders;

  // Both conditions point to locals, so they must outlive the Filter call.
  TFolderFilter filter;
  filter.SetFileList(files);
  filter.SetFilterFileList(filtered);
  filter.SetSubJectFileCondition(&fileCondition);
  filter.SetSubJectFolderCondition(&folderCondition);
  filter.Filter();

  // No progress is set here, so nothing can stop the run.
  EXPECT_FALSE(filter.Terminated());
  EXPECT_EQ(Names(filtered), c.Expected);
  EXPECT_EQ(Names(files), c.Left);
}

const std::vector<TTestFile> kOffice = {{"a.doc"}, {"b.xls"}, {"c.txt"}, {"sub/d.doc"}, {"sub/e.xls"}};
// s100k.bin lies exactly on 100K (102400 bytes) and s99.bin one byte below it. The size cases
// therefore show which side of the limit each comparison takes.
const std::vector<TTestFile> kSizes = {{"s99.bin", 102399}, {"s100k.bin", 102400}, {"big.bin", 2000000}};
const std::vector<TTestFile> kTree = {
    {"a.txt"}, {"tmp/b.txt"}, {"tmp/x/c.txt"}, {"tmp2/d.txt"}, {"other/tmp/e.txt"}};
const TNames kTreeNames = {"a.txt", "tmp/b.txt", "tmp/x/c.txt", "tmp2/d.txt", "other/tmp/e.txt"};

// The expectations show the order rules. Without include lines, records keep scan order. With
// them, records are grouped by the first pattern that takes them, each group in reverse scan
// order: "*.doc" then "*.xls" gives sub/d.doc, a.doc, sub/e.xls, b.xls. Folder names are matched
// only below the source, so "work" or "SRC" in "/work/src/" takes nothing. An absolute folder
// takes itself and everything below it, but not namesakes such as tmp2 or other/tmp.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderFilterCaseTest,
    ::testing::Values(
        TFilterCase{"NoIncludeKeepsScanOrder", "/src/", kOffice, {}, {}, {},
                    {"a.doc", "b.xls", "c.txt", "sub/d.doc", "sub/e.xls"}, {}},
        TFilterCase{"IncludeGroupsByPatternInReverseScanOrder", "/src/", kOffice,
                    {"*.doc", "*.xls"}, {}, {},
                    {"sub/d.doc", "a.doc", "sub/e.xls", "b.xls"}, {"c.txt"}},
        TFilterCase{"FirstIncludePatternTakesTheRecord", "/src/", kOffice, {"*.doc", "a*"}, {}, {},
                    {"sub/d.doc", "a.doc"}, {"b.xls", "c.txt", "sub/e.xls"}},
        TFilterCase{"PatternListOnOneLine", "/src/", kOffice, {"*.DOC;*.txt"}, {}, {},
                    {"sub/d.doc", "c.txt", "a.doc"}, {"b.xls", "sub/e.xls"}},
        TFilterCase{"ExcludeRemovesFromTheIncluded", "/src/", kOffice, {"*.doc;*.txt"},
                    {"c*", "D.DOC"}, {}, {"a.doc"}, {"b.xls", "sub/e.xls"}},
        TFilterCase{"EmptyIncludeLineTakesNothing", "/src/", kOffice, {""}, {}, {}, {},
                    {"a.doc", "b.xls", "c.txt", "sub/d.doc", "sub/e.xls"}},
        TFilterCase{"SizeOverTakesFromTheLimit", "/src/", kSizes, {"<SIZEO100K>"}, {}, {},
                    {"big.bin", "s100k.bin"}, {"s99.bin"}},
        TFilterCase{"SizeUnderTakesBelowTheLimit", "/src/", kSizes, {"<SIZEU1M>"}, {}, {},
                    {"s100k.bin", "s99.bin"}, {"big.bin"}},
        TFilterCase{"SizeWithUnknownUnitCountsBytes", "/src/", kSizes, {"<SIZEO100X>"}, {}, {},
                    {"big.bin", "s100k.bin", "s99.bin"}, {}},
        TFilterCase{"ShortSizeTakesNothing", "/src/", kSizes, {"<SIZEO5>"}, {}, {}, {},
                    {"s99.bin", "s100k.bin", "big.bin"}},
        TFilterCase{"SizeAsExclusion", "/src/", kSizes, {}, {"<SIZEO100K>"}, {}, {"s99.bin"}, {}},
        TFilterCase{"AbsoluteFolderAndBelowButNotItsNamesakes", "/src/", kTree, {}, {},
                    {"/src/tmp"}, {"a.txt", "tmp2/d.txt", "other/tmp/e.txt"}, {}},
        TFilterCase{"AbsoluteFolderWithoutCaseOrTrailingSlash", "/src/", kTree, {}, {},
                    {"/SRC/Tmp/"}, {"a.txt", "tmp2/d.txt", "other/tmp/e.txt"}, {}},
        TFilterCase{"AbsoluteFolderOutsideTheSource", "/src/", kTree, {}, {}, {"/elsewhere/tmp"},
                    kTreeNames, {}},
        // Only folders below the source are its folders: the source itself or a folder
        // above it would empty the backup.
        TFilterCase{"AbsoluteSourceFolderExcludesNothing", "/src/", kTree, {}, {}, {"/src"},
                    kTreeNames, {}},
        TFilterCase{"AbsoluteFolderAboveTheSourceExcludesNothing", "/src/", kTree, {}, {},
                    {"/"}, kTreeNames, {}},
        TFilterCase{"FolderNameAnywhere", "/src/", kTree, {}, {}, {"TMP"},
                    {"a.txt", "tmp2/d.txt"}, {}},
        TFilterCase{"FolderWildcard", "/src/", kTree, {}, {}, {"tmp?"},
                    {"a.txt", "tmp/b.txt", "tmp/x/c.txt", "other/tmp/e.txt"}, {}},
        TFilterCase{"FolderNamesOfTheSourcePathAreNotTested", "/work/src/", kTree, {}, {},
                    {"work", "SRC", "<REGEX:^work$>"}, kTreeNames, {}},
        TFilterCase{"FolderNameBelowAFolderOfTheSameName", "/tmp/", kTree, {}, {}, {"tmp"},
                    {"a.txt", "tmp2/d.txt"}, {}},
        TFilterCase{"FolderRegexOnFolderNames", "/src/", kTree, {}, {}, {"<REGEX:^tmp\\d>"},
                    {"a.txt", "tmp/b.txt", "tmp/x/c.txt", "other/tmp/e.txt"}, {}},
        TFilterCase{"FolderRegexWithoutCase", "/src/", kTree, {}, {}, {"<REGEX:^X$>"},
                    {"a.txt", "tmp/b.txt", "tmp2/d.txt", "other/tmp/e.txt"}, {}},
        TFilterCase{"SizeTimeAndUnknownExcludeNoFolder", "/src/", kTree, {}, {},
                    {"<SIZEO1>", "<TERM20220101-20220131>", "<UNKNOWN>", ""}, kTreeNames, {}},
        TFilterCase{"AllThreeSteps", "/src/", kTree, {"*.txt"}, {"b*"}, {"/src/other"},
                    {"tmp2/d.txt", "tmp/x/c.txt", "a.txt"}, {}},
        // An empty expression is found in every name: as the only include line it takes
        // every file (mirroring must not empty the backup); as a folder exclusion every
        // folder below the source.
        TFilterCase{"EmptyRegexIncludeTakesEverything", "/src/", kTree, {"<REGEX:>"}, {}, {},
                    {"other/tmp/e.txt", "tmp2/d.txt", "tmp/x/c.txt", "tmp/b.txt", "a.txt"}, {}},
        TFilterCase{"EmptyRegexFolderExclusionKeepsTheSourceFolderFiles", "/src/", kTree, {}, {},
                    {"<REGEX:>"}, {"a.txt"}, {}},
        TFilterCase{"OddPatternsNeverCrash", "/src/",
                    {{"a.txt"}, {"<"}, {"tmp/<>"}},
                    {"<", "<>", "<REGEX>", "<SIZE", "<TERM2022>", "<TERM"},
                    {"<>", "<REGEX>", "<SIZE", "<TERM2022>"},
                    {"<", "<>", "<REGEX>", "<SIZE", "<TERM2022>", "<TERM"},
                    {"<"}, {"a.txt", "tmp/<>"}}),
    [](const ::testing::TestParamInfo<TFilterCase>& info) { return info.param.Title; });

// With no condition set at all, every record moves in scan order and the source list ends empty.
TEST(FolderFilterTest, NoConditionsMovesEverythingInOrder) {
  TFileInfoList files = MakeList("/src/", kTree);
  TFileInfoList filtered;
  TFolderFilter filter;
  filter.SetFileList(files);
  filter.SetFilterFileList(filtered);
  filter.Filter();
  EXPECT_EQ(Names(filtered), kTreeNames);
  EXPECT_EQ(files.Count(), 0);
}

// Without SetFileList and SetFilterFileList, Filter throws std::logic_error instead of working on
// nothing.
TEST(FolderFilterTest, ListsMustBeSet) {
  TFolderFilter filter;
  EXPECT_THROW(filter.Filter(), std::logic_error);
}

// A broken expression is the user's to fix: it stops the run before any record moves.
TEST(FolderFilterTest, InvalidRegexThrowsBeforeAnyRecordMoves) {
  // Puts the broken expression first into the file exclusions, then into the folder exclusions.
  // Either way the lists must be left as they were.
  for (const bool asFolder : {false, true}) {
    TFileInfoList files = MakeList("/src/", kTree);
    TFileInfoList filtered;
    TSubJectFileCondition fileCondition;
    fileCondition.ConditionList = {"*.txt"};
    TSubJectFileCondition folderCondition;
    (asFolder ? folderCondition.NoConditionList : fileCondition.NoConditionList) = {"<REGEX:(x>"};
    TFolderFilter filter;
    filter.SetFileList(files);
    filter.SetFilterFileList(filtered);
    filter.SetSubJectFileCondition(&fileCondition);
    filter.SetSubJectFolderCondition(&folderCondition);
    // Both lists are checked after the throw: files keeps every record in scan order and filtered
    // gets none.
    EXPECT_THROW(filter.Filter(), TKivError);
    EXPECT_EQ(Names(files), kTreeNames);
    EXPECT_EQ(filtered.Count(), 0);
  }
}

// A stop asked for before Filter ends it before any record is taken. Terminated reports this, and
// the records stay in scan order.
TEST(FolderFilterTest, StopLeavesTheUntakenRecordsInScanOrder) {
  TFileInfoList files = MakeList("/src/", kOffice);
  TFileInfoList filtered;
  TSubJectFileCondition fileCondition;
  fileCondition.ConditionList = {"*.doc"};
  TProgress progress;
  // The stop is set before Filter starts, so the filter's first check already sees it.
  progress.RequestStop();
  TFolderFilter filter;
  filter.SetFileList(files);
  filter.SetFilterFileList(filtered);
  filter.SetSubJectFileCondition(&fileCondition);
  filter.SetProgress(&progress);
  filter.Filter();
  EXPECT_TRUE(filter.Terminated());
  EXPECT_EQ(filtered.Count(), 0);
  EXPECT_EQ(Names(files), (TNames{"a.doc", "b.xls", "c.txt", "sub/d.doc", "sub/e.xls"}));
}

// --- Folder attributes, on real folders ----------------------------------------------------

// Counts the status reads of folders, and may ask for a stop at the first one.
class TCountingFileSystem : public TFileSystemWrapper {
 public:
  using TFileSystemWrapper::TFileSystemWrapper;
  // Counts the call and, if a progress is set, asks for a stop. It then hands the call on, so the
  // real status still comes back.
  int Stat(const std::string& path, TFileStat& stat) override {
    ++Calls;
    // Left null, the wrapper only counts.
    if (StopOnStat != nullptr) {
      StopOnStat->RequestStop();
    }
    return TFileSystemWrapper::Stat(path, stat);
  }
  int Calls = 0;
  TProgress* StopOnStat = nullptr;
};

class FolderFilterDiskTest : public ::testing::Test {
 protected:
  // The files of the records below "src" (with contents "x"), and the items of Extra.
  void MakeSourceFiles(const std::vector<TTestFile>& files, const test::TTree& extra = {}) {
    // Extra items go first, then each record's file with contents "x". All of them are built below
    // FTemp/src.
    std::vector<test::TTreeItem> items = extra.Items();
    for (const TTestFile& file : files) items.emplace_back(file.RelativeName, "x");
    test::MakeTree(FTemp.Path() / "src", test::TTree(items));
  }
  // Ends in "/" like the "/src/" bases of the table cases, since MakeList takes the base in this
  // form.
  std::string Base() const { return (FTemp.Path() / "src").string() + "/"; }

  // Sets only the folder condition, so only the folder step can remove records. Terminated is
  // written only when a pointer is given.
  TNames Run(const std::vector<TTestFile>& files, const TNames& folders,
             TFileSystem& fileSystem = TFileSystem::Default(), TProgress* progress = nullptr,
             bool* terminated = nullptr) {
    TFileInfoList list = MakeList(Base(), files);
    TFileInfoList filtered;
    TSubJectFileCondition folderCondition;
    folderCondition.NoConditionList = folders;
    TFolderFilter filter;
    filter.SetFileList(list);
    filter.SetFilterFileList(filtered);
    filter.SetSubJectFolderCondition(&folderCondition);
    // Passing the counting wrapper here is what lets the tests see each status read of a folder.
    filter.SetFileSystem(fileSystem);
    filter.SetProgress(progress);
    filter.Filter();
    if (terminated != nullptr) {
      *terminated = filter.Terminated();
    }
    return Names(filtered);
  }

  test::TTempDir FTemp;
};

// Only the record's own folder counts: files of an ordinary sub-folder of a hidden folder
// stay in.
TEST_F(FolderFilterDiskTest, HiddenRemovesTheFilesOfHiddenFoldersOnly) {
  // .hid/sub/b.txt stays because its own folder, sub, is not hidden, although a folder above it
  // is.
  const std::vector<TTestFile> files = {{".hid/a.txt"}, {".hid/sub/b.txt"}, {"vis/c.txt"}, {"d.txt"}};
  MakeSourceFiles(files);
  EXPECT_EQ(Run(files, {"<HIDDEN>"}), (TNames{".hid/sub/b.txt", "vis/c.txt", "d.txt"}));
}

TEST_F(FolderFilterDiskTest, ReadOnlyRemovesTheFilesOfReadOnlyFolders) {
  const std::vector<TTestFile> files = {{"ro/a.txt"}, {"rw/b.txt"}};
  // Mode 0555 takes away write permission from ro, which makes it read-only.
  MakeSourceFiles(files, {{"ro/", {}, test::Mode(0555)}});
  // Only the read-only folder's file goes. The plain rw folder keeps b.txt.
  EXPECT_EQ(Run(files, {"<READONLY>"}), (TNames{"rw/b.txt"}));
  // The system attribute does not exist here: nothing goes.
  EXPECT_EQ(Run(files, {"<SYSFILE>", "<ARCHIVE>"}), (TNames{"ro/a.txt", "rw/b.txt"}));
}

// The whole tree below a link goes, also below a link whose own folder holds no files.
TEST_F(FolderFilterDiskTest, SymlinkRemovesEverythingBelowALinkedFolder) {
  // link points at a tree outside the source. only points at holder, whose own folder has no
  // files. linkish is an ordinary folder whose name merely starts like link, so its file must
  // stay.
  test::MakeTree(FTemp.Path(), {{"real/f.txt", "x"},
                                {"real/deep/g.txt", "x"},
                                {"holder/inner/h.txt", "x"},
                                {"src/own/i.txt", "x"},
                                {"src/j.txt", "x"},
                                {"src/linkish/k.txt", "x"},
                                {"src/link", test::Link(FTemp / "real")},
                                {"src/only", test::Link(FTemp / "holder")}});
  const std::vector<TTestFile> files = {{"link/f.txt"}, {"link/deep/g.txt"}, {"only/inner/h.txt"},
                                        {"own/i.txt"}, {"j.txt"}, {"linkish/k.txt"}};
  EXPECT_EQ(Run(files, {"<SYMLINK>"}), (TNames{"own/i.txt", "j.txt", "linkish/k.txt"}));
}

// A source folder that is itself a link (or hidden) keeps its files: only folders below
// it are tested, or such an entry would back up nothing.
TEST_F(FolderFilterDiskTest, TheSourceFolderItselfIsNotTested) {
  // src itself is a link to a hidden folder, yet a.txt and sub/b.txt stay. Only .h, a hidden
  // folder below it, loses its file.
  test::MakeTree(FTemp.Path(), {{".real/a.txt", "x"},
                                {".real/sub/b.txt", "x"},
                                {".real/.h/c.txt", "x"},
                                {"src", test::Link(FTemp / ".real")}});
  const std::vector<TTestFile> files = {{"a.txt"}, {"sub/b.txt"}, {".h/c.txt"}};
  EXPECT_EQ(Run(files, {"<SYMLINK>", "<HIDDEN>"}), (TNames{"a.txt", "sub/b.txt"}));
}

// Folders that cannot be read are left alone.
TEST_F(FolderFilterDiskTest, MissingFoldersAreLeftAlone) {
  // No tree is built, so every status read fails and no attribute pattern takes anything.
  const std::vector<TTestFile> files = {{"gone/a.txt"}, {".gone/b.txt"}};
  EXPECT_EQ(Run(files, {"<HIDDEN>", "<READONLY>", "<SYMLINK>"}), (TNames{"gone/a.txt", ".gone/b.txt"}));
}

// A folder's attributes are read once for all its files and all attribute patterns, also
// when its records do not share one folder object.
TEST_F(FolderFilterDiskTest, ReadsEachFolderOnce) {
  // Forty records in two folders, twenty in each.
  std::vector<TTestFile> files;
  for (int i = 0; i < 20; ++i) {
    files.push_back({".hid/h" + std::to_string(i)});
    files.push_back({"vis/v" + std::to_string(i)});
  }
  // Only the two folders are made. The filter reads folder attributes, not the files themselves.
  test::MakeTree(FTemp.Path(), {{"src/.hid/"}, {"src/vis/"}});
  TCountingFileSystem counting(TFileSystem::Default());
  // The twenty .hid files go and the twenty vis files stay. Two reads in total means one per
  // folder for all three patterns together.
  EXPECT_EQ(Run(files, {"<HIDDEN>", "<READONLY>", "<TEMPORARY>"}, counting).size(), 20u);
  EXPECT_EQ(counting.Calls, 2);

  // Each record gets its own folder object through SetFileName. Two reads in total shows that
  // reading each folder once does not rely on shared objects.
  TFileInfoList list;  // one folder object per record
  for (const TTestFile& file : files) {
    auto record = std::make_unique<TBackupFileInfo>();
    // Every name here has exactly one slash, so the first one splits folder from name.
    const size_t slash = file.RelativeName.find('/');
    record->SetFileName(Base(), file.RelativeName.substr(0, slash), file.RelativeName.substr(slash + 1));
    list.Add(std::move(record));
  }
  TFileInfoList filtered;
  TSubJectFileCondition folderCondition;
  folderCondition.NoConditionList = {"<READONLY>", "<HIDDEN>"};
  TCountingFileSystem second(TFileSystem::Default());
  TFolderFilter filter;
  filter.SetFileList(list);
  filter.SetFilterFileList(filtered);
  filter.SetSubJectFolderCondition(&folderCondition);
  filter.SetFileSystem(second);
  filter.Filter();
  EXPECT_EQ(filtered.Count(), 20);
  EXPECT_EQ(second.Calls, 2);
}

// A stop seen while a folder is read ends the step: that folder's files stay although it
// is excluded, and no later folder is judged.
TEST_F(FolderFilterDiskTest, StopDuringFolderStepEndsIt) {
  const std::vector<TTestFile> files = {{"ro/a.txt"}, {"ro/b.txt"}, {"vis/c.txt"}};
  MakeSourceFiles(files, {{"ro/", {}, test::Mode(0555)}});
  TProgress progress;
  TCountingFileSystem stopping(TFileSystem::Default());
  // The stop is asked for during the very first status read, before the filter sees that folder's
  // result.
  stopping.StopOnStat = &progress;
  bool terminated = false;
  // ro is read-only and vis is excluded by name, yet all three files stay: the stop ends the step
  // before either folder is judged.
  const TNames left = Run(files, {"<READONLY>", "vis"}, stopping, &progress, &terminated);
  EXPECT_TRUE(terminated);
  EXPECT_EQ(left.size(), 3u);
  // A single read shows that no folder after the first was read once the stop was seen.
  EXPECT_EQ(stopping.Calls, 1);
}

}  // namespace
}  // namespace kiv
