/*
 * Checks that TFolderList keeps its lines sorted by byte value, ignoring ASCII letter case, and
 * refuses a line equal to one it already holds, so the first line and its BackupInfo stay. Find
 * reports the match's index or where a missing line would go, and removals keep that order for
 * later adds.
 */
#include "engine/records/FolderList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/BackupInfo.h"

namespace kiv {
namespace {

// Copies the lines out in stored order so a whole sequence can be compared at once.
std::vector<std::string> LinesOf(TFolderList& list) {
  std::vector<std::string> lines;
  for (const TFolderLine& line : list.Lines()) {
    lines.push_back(line.Line);
  }
  return lines;
}

TEST(FolderList, SortsByNameAndDropsCaseDuplicatesKeepingTheFirst) {
  TBackupInfo first;
  TBackupInfo second;
  TFolderList list;
  list.Add("sub/b", &first);
  list.Add("Sub", &first);
  list.Add("", &first);
  list.Add("SUB", &second);
  list.Add("sub-x", &first);
  // "SUB" and "sub" are refused as case duplicates of "Sub", so index 1 keeps &first.
  list.Add("sub", &second);
  list.Add("\xEF\xBD\x81", &first);  // full-width small a: not a duplicate of the next
  list.Add("\xEF\xBC\xA1", &first);

  // '-' sorts before '/' byte-wise, so "sub-x" precedes "sub/b".
  EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"", "Sub", "sub-x", "sub/b", "\xEF\xBC\xA1",
                                                     "\xEF\xBD\x81"}));
  EXPECT_EQ(list.Count(), 6);
  EXPECT_EQ(list[1].BackupInfo, &first);
}

TEST(FolderList, FindGivesMatchOrInsertionPosition) {
  TFolderList list;
  int index = -1;
  EXPECT_FALSE(list.Find("a", index));
  EXPECT_EQ(index, 0);

  for (const char* line : {"d", "b", "f"}) {
    list.Add(line, nullptr);
  }
  struct TCase {
    const char* Line;
    bool Found;
    int Index;
  };
  // Stored as b, d, f: "c" would go at 1, between b and d, and "g" at 3, past the end.
  for (const TCase& c : {TCase{"a", false, 0}, TCase{"B", true, 0}, TCase{"c", false, 1},
                         TCase{"D", true, 1}, TCase{"g", false, 3}}) {
    EXPECT_EQ(list.Find(c.Line, index), c.Found) << c.Line;
    EXPECT_EQ(index, c.Index) << c.Line;
  }
  // A line added after a lookup is found by the next one.
  list.Add("c", nullptr);
  EXPECT_TRUE(list.Contains("C"));
  // With "c" inserted at 1, "d" moves from 1 to 2.
  EXPECT_TRUE(list.Find("d", index));
  EXPECT_EQ(index, 2);
}

TEST(FolderList, RemoveIfDeleteAndClear) {
  TBackupInfo info;
  TFolderList list;
  for (const char* line : {"e", "a", "d", "b", "c"}) {
    list.Add(line, &info);
  }
  // Sorted as a, b, c, d, e, so indexes 1 and 3 are "b" and "d".
  list.At(1).BackupInfo = nullptr;  // "b" marked to drop
  list.At(3).BackupInfo = nullptr;  // "d"
  list.RemoveIf([](const TFolderLine& line) { return line.BackupInfo == nullptr; });
  EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"a", "c", "e"}));

  // Index 1 of a, c, e is "c".
  list.Delete(1);
  EXPECT_EQ(LinesOf(list), (std::vector<std::string>{"a", "e"}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  list.Add("x", nullptr);
  EXPECT_TRUE(list.Contains("X"));
}

}  // namespace
}  // namespace kiv
