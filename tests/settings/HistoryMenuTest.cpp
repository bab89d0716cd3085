/*
 * Tests the newest-first list of settings file paths: where Append places a path, the maximum
 * length, removal by exact name, and saving to and loading from the File section of an INI file.
 * Append puts a path on top, moving it there if it is already listed, and cuts the list to its
 * maximum, while SetMax cuts at once. Save and Load go through TIniFile and must tolerate
 * hand-edited entries without failing.
 */
#include "settings/HistoryMenu.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "platform/TextCodec.h"
#include "settings/IniFile.h"

namespace kiv {
namespace {

using test::TTempDir;
using test::WriteBytes;
using TLines = std::vector<std::string>;

TEST(HistoryMenuListTest, AppendTable) {
  const TLines ten = {"/0", "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9"};
  struct TCase {
    const char* Name;
    TLines Before;
    int Max = THistoryMenuList::kDefaultMax;
    std::string Path;
    TLines After;
  };
  const TCase cases[] = {
      {.Name = "new path on top", .Before = {"/a.lbk"}, .Path = "/b.lbk",
       .After = {"/b.lbk", "/a.lbk"}},
      {.Name = "listed path moves to the top", .Before = {"/a", "/b", "/c"}, .Path = "/c",
       .After = {"/c", "/a", "/b"}},
      {.Name = "names that differ by case are two files", .Before = {"/d/a.lbk"},
       .Path = "/d/A.lbk", .After = {"/d/A.lbk", "/d/a.lbk"}},
      {.Name = "a full list drops the oldest", .Before = ten, .Path = "/new",
       .After = {"/new", "/0", "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"}},
      {.Name = "a full list moving its last keeps all", .Before = ten, .Path = "/9",
       .After = {"/9", "/0", "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"}},
      {.Name = "maximum 0 keeps nothing", .Before = {}, .Max = 0, .Path = "/a", .After = {}},
      {.Name = "an empty path is ignored", .Before = {"/a"}, .Path = "", .After = {"/a"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THistoryMenuList list;
    // Before lists the newest first, so appending it in reverse order rebuilds the same order.
    for (auto it = c.Before.rbegin(); it != c.Before.rend(); ++it) list.Append(*it);
    // The maximum is set after the list is filled, so it governs both the cut and the Append under
    // test.
    list.SetMax(c.Max);
    list.Append(c.Path);
    EXPECT_EQ(list.Items(), c.After);
  }
}

TEST(HistoryMenuListTest, MaxAndRemove) {
  THistoryMenuList list;
  for (const char* path : {"/c", "/b", "/a"}) list.Append(path);
  EXPECT_FALSE(list.Remove("/A"));  // exact names only
  // The oldest entry goes at once: of /a, /b, /c, only /a and /b remain.
  list.SetMax(2);
  EXPECT_EQ(list.Items(), (TLines{"/a", "/b"}));
  // A maximum raised again after 0 takes effect at once.
  list.SetMax(0);
  EXPECT_EQ(list.Count(), 0);
  list.SetMax(3);
  list.Append("/x");
  list.Append("/y");
  EXPECT_EQ(list.Items(), (TLines{"/y", "/x"}));
  EXPECT_TRUE(list.Remove("/y"));
  EXPECT_EQ(list.Items(), (TLines{"/x"}));
}

TEST(HistoryMenuListTest, SaveAndLoad) {
  TTempDir temp;
  const std::string file = temp / "new/folder/KivBackup.ini";
  THistoryMenuList list;
  for (const char* path : {"/3.lbk", "/2.lbk", "/仕事/1.lbk"}) list.Append(path);
  list.Save(file);  // creates the missing folders

  THistoryMenuList loaded;
  loaded.SetMax(2);  // loading neither reorders nor cuts
  loaded.Load(file);
  EXPECT_EQ(loaded.Items(), (TLines{"/仕事/1.lbk", "/2.lbk", "/3.lbk"}));

  // Shorter list: no stale lines; other keys of the section stay.
  {
    // A foreign key is added beside the history keys, to check that Save rewrites only its own
    // keys.
    TIniFile ini(file);
    ini.WriteString("File", "FileName", "/keep.lbk");
    ini.UpdateFile();
  }
  loaded.Clear();
  loaded.Append("/only.lbk");
  loaded.Save(file);
  const TIniFile ini(file);
  // HistoryFile1 is left over from the three-entry save and must be gone, since only HistoryFile0
  // is current.
  EXPECT_FALSE(ini.ValueExists("File", "HistoryFile1"));
  EXPECT_EQ(ini.ReadString("File", "FileName", ""), "/keep.lbk");
  // The history file is saved as UTF-16LE.
  EXPECT_EQ(ini.Encoding(), TTextEncoding::teUtf16LE);

  // Hand-edited garbage: the list is empty or as long as its lines, never a failure.
  WriteBytes(file, "[File]\r\nHistoryFileNum=x\r\nHistoryFile0=/a\r\n");
  // A count that is not a number gives an empty list, even though an entry line is present.
  loaded.Load(file);
  EXPECT_EQ(loaded.Count(), 0);
  WriteBytes(file, "[File]\r\nHistoryFileNum=9\r\nHistoryFile0=/a\r\nHistoryFile1=\r\n");
  // The count claims 9 entries, but HistoryFile1 is empty and the later keys are absent, so only
  // /a is loaded.
  loaded.Load(file);
  EXPECT_EQ(loaded.Items(), (TLines{"/a"}));
  // A missing file clears the list instead of failing.
  loaded.Load(temp / "missing.ini");
  EXPECT_EQ(loaded.Count(), 0);
}

}  // namespace
}  // namespace kiv
