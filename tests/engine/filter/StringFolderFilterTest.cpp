/*
 * Tests a folder filter that removes lines of a folder list lying below excluded folders. Each
 * case loads relative or full-path lines into a TFolderList and puts the folder conditions into a
 * TSubJectFileCondition. It sets the source folder and the full-path and folder-level flags, runs
 * Filter(), and reads the surviving lines back from the list the filter edited in place. Separate
 * tests check a run without any condition, a stop requested before filtering, and a filter given
 * no list.
 */
#include "engine/filter/StringFolderFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/records/FileInfo.h"

namespace kiv {
namespace {

using TLines = std::vector<std::string>;

// One table row. Title names the generated test. Lines are relative to Source unless IsFullPath is
// set. Folders become the excluded-folder conditions. Expected holds the lines that must survive.
struct TLineCase {
  std::string Title;
  std::string Source;
  TLines Lines;
  TLines Folders;
  TLines Expected;  // in any order; compared sorted by the name comparison
  bool IsFullPath = false;
  bool IsFolderLevel = false;
};

// Takes its argument by value and orders it with CompareName, so Expected can be written in any
// order and still match the order in which list.Lines() returns the survivors.
TLines Sorted(TLines lines) {
  std::sort(lines.begin(), lines.end(),
            [](const std::string& a, const std::string& b) { return CompareName(a, b) < 0; });
  return lines;
}

// The condition is a local passed by pointer, so it stays alive through Filter(). Progress is
// optional; the terminated flag is read only after Filter() returns.
TLines Filter(const TLineCase& c, TProgress* progress = nullptr, bool* terminated = nullptr) {
  TFolderList list;
  for (const std::string& line : c.Lines) {
    list.Add(line, nullptr);
  }
  TSubJectFileCondition condition;
  condition.NoConditionList = c.Folders;
  TStringFolderFilter filter;
  filter.SetFileList(list);
  filter.SetSourceFolder(c.Source);
  filter.SetSubJectFolderCondition(&condition);
  filter.SetIsFullPathFileList(c.IsFullPath);
  filter.SetIsFolderLevel(c.IsFolderLevel);
  filter.SetProgress(progress);
  filter.Filter();
  if (terminated != nullptr) {
    *terminated = filter.Terminated();
  }
  TLines result;
  // The filter changes the list it was given, so the result is read from that same list.
  for (const TFolderLine& line : list.Lines()) {
    result.push_back(line.Line);
  }
  return result;
}

class StringFolderFilterCaseTest : public ::testing::TestWithParam<TLineCase> {};

TEST_P(StringFolderFilterCaseTest, RemovesExcludedLines) {
  const TLineCase& c = GetParam();
  EXPECT_EQ(Filter(c), Sorted(c.Expected));
}

// The empty line stands for the source folder itself. "tmp2" shares the prefix "tmp", and
// "other/tmp" holds a folder named tmp one level down.
const TLines kLines = {"", "tmp", "tmp/x", "tmp/x/y", "tmp2", "other", "other/tmp"};
const TLines kFullLines = {"/src", "/src/tmp", "/src/tmp/x", "/src/tmp2", "/src/other"};

INSTANTIATE_TEST_SUITE_P(
    Cases, StringFolderFilterCaseTest,
    ::testing::Values(
        // A plain prefix test: the line tmp2 goes together with tmp.
        TLineCase{"AbsoluteFolderIsAPlainPrefix", "/src", kLines, {"/src/tmp"},
                  {"", "other", "other/tmp"}},
        // One folder of a memory-saving run: its plan would delete the backup of tmp2.
        TLineCase{"AbsoluteFolderTakesWholeNamesAtFolderLevel", "/src", {"", "tmp", "tmp2"},
                  {"/src/TMP"}, {"", "tmp2"}, false, true},
        TLineCase{"AbsoluteFolderWithoutCaseOrTrailingSlash", "/SRC/", kLines, {"/src/TMP/"},
                  {"", "other", "other/tmp"}},
        TLineCase{"AbsoluteFolderDeeper", "/src", kLines, {"/src/tmp/x"},
                  {"", "tmp", "tmp2", "other", "other/tmp"}},
        TLineCase{"AbsoluteFolderOutsideTheSource", "/src", kLines, {"/elsewhere/tmp"}, kLines},
        TLineCase{"SourceNamesakeIsOutside", "/src", kLines, {"/src2/tmp"}, kLines},
        // The source folder is no folder below itself: removing every line would make
        // mirroring delete the folders the run copies into.
        TLineCase{"AbsoluteSourceFolderRemovesNoLine", "/src", kLines, {"/src/"}, kLines},
        TLineCase{"FolderNameAnywhere", "/src", kLines, {"TMP"}, {"", "tmp2", "other"}},
        TLineCase{"FolderWildcard", "/src", kLines, {"t*"}, {"", "other"}},
        TLineCase{"FolderWildcardDeep", "/src", kLines, {"?"}, {"", "tmp", "tmp2", "other", "other/tmp"}},
        TLineCase{"StarRemovesEveryLine", "/src", kLines, {"*"}, {}},
        // Bracketed conditions and empty lines remove no line: such folders are still made.
        TLineCase{"SpecialConditionsRemoveNoLine", "/src", kLines,
                  {"<HIDDEN>", "<REGEX:tmp>", "<SIZEO1>", "<", "<>", "<REGEX>", "<SIZE",
                   "<TERM2022>", ""},
                  kLines},
        TLineCase{"FullPathLines", "/src", kFullLines, {"/src/tmp"}, {"/src", "/src/other"}, true},
        TLineCase{"FullPathLinesByName", "/src", kFullLines, {"x"},
                  {"/src", "/src/tmp", "/src/tmp2", "/src/other"}, true}),
    [](const ::testing::TestParamInfo<TLineCase>& info) { return info.param.Title; });

// With no condition set, Filter() leaves the single line in place and reports no termination.
TEST(StringFolderFilterTest, WithoutConditionNothingChanges) {
  TFolderList list;
  list.Add("a", nullptr);
  TStringFolderFilter filter;
  filter.SetFileList(list);
  filter.SetSourceFolder("/src");
  filter.Filter();
  EXPECT_EQ(list.Count(), 1);
  EXPECT_FALSE(filter.Terminated());
}

// The stop is requested before Filter() runs. Both conditions would remove lines, yet every line
// of kLines survives and Terminated() is true.
TEST(StringFolderFilterTest, StopLeavesTheLines) {
  TProgress progress;
  progress.RequestStop();
  bool terminated = false;
  const TLineCase c{"", "/src", kLines, {"/src/tmp", "other"}, {}};
  EXPECT_EQ(Filter(c, &progress, &terminated), Sorted(kLines));
  EXPECT_TRUE(terminated);
}

// Calling Filter() before SetFileList is a logic error and throws.
TEST(StringFolderFilterTest, ListMustBeSet) {
  TStringFolderFilter filter;
  EXPECT_THROW(filter.Filter(), std::logic_error);
}

}  // namespace
}  // namespace kiv
