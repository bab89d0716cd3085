/*
 * Tests TFileInfoList, an owning list of TBackupFileInfo records that sorts itself only when
 * needed so it can binary-search by relative name or by full file name. A lookup first sorts by
 * its key when that key's flag is clear. Add and Insert clear the flags, while Remove, Extract and
 * RemoveIf keep them. Names compare with case folding of ASCII letters only, and the separator
 * counts as a character. Folder use counts show when the list frees records.
 */
#include "engine/records/FileInfoList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/EngineTestSupport.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

using test::RelativeNames;

// Size defaults to 0; the RemoveIf test uses it to check the list's total size.
std::unique_ptr<TBackupFileInfo> MakeRecord(const TFolderRef& folder, const std::string& name,
                                            int64_t size = 0) {
  auto record = std::make_unique<TBackupFileInfo>();
  record->SetFolder(folder);
  record->SetName(name);
  record->Size = size;
  return record;
}

// A list whose records all live in folders made here; the folder's use count tells how
// many records still exist, which shows whether a list freed them.
class FileInfoListTest : public ::testing::Test {
 protected:
  // Sub reuses Root's base path object, so both folders describe the same root.
  TFolderRef Root = MakeFolder("/src/", "");
  TFolderRef Sub = MakeFolder(Root->BasePath, "sub");

  // The raw pointer is taken before the list takes ownership, so tests can compare identity with
  // Items and IndexOf. It stays valid only while the list keeps the record.
  TBackupFileInfo* Add(TFileInfoList& list, const TFolderRef& folder, const std::string& name,
                       int64_t size = 0) {
    auto record = MakeRecord(folder, name, size);
    TBackupFileInfo* raw = record.get();
    list.Add(std::move(record));
    return raw;
  }

};

TEST_F(FileInfoListTest, FindOnEmptyListGivesFalseAndIndexZero) {
  TFileInfoList list;
  int index = -1;
  EXPECT_FALSE(list.FindRelativeName("a", index));
  // On an empty list the insertion position is 0, and the out index is written even on a miss.
  EXPECT_EQ(index, 0);
  index = -1;
  EXPECT_FALSE(list.FindFileName("/src/a", index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(list.GetRelativeName("a"), nullptr);
}

TEST_F(FileInfoListTest, LookupFoldsOnlyAsciiLetters) {
  TFileInfoList list;
  TBackupFileInfo* abc = Add(list, Sub, "abc.TXT");
  Add(list, Root, "\xEF\xBC\xA1.txt");  // full-width capital A
  // Upper-case ASCII in the query matches lower-case text in both the stored folder and the name,
  // and the full path is folded the same way.
  EXPECT_EQ(list.GetRelativeName("SUB/ABC.txt"), abc);
  EXPECT_EQ(list.GetFileName("/SRC/Sub/abc.txt"), abc);
  EXPECT_EQ(list.GetRelativeName("\xEF\xBD\x81.txt"), nullptr);  // full-width small a
  EXPECT_NE(list.GetRelativeName("\xEF\xBC\xA1.TXT"), nullptr);
}

TEST_F(FileInfoListTest, IndexIsMatchOrInsertionPosition) {
  TFileInfoList list;
  for (const char* name : {"d", "b", "f"}) {
    Add(list, Root, name);
  }
  struct TCase {
    const char* Name;
    bool Found;
    int Index;
  };
  // The lookup sorts the list to b, d, f. A miss gives the position where the name would go: c
  // lands at 1 between b and d, and g at 3, past the end.
  for (const TCase& c : {TCase{"a", false, 0}, TCase{"B", true, 0}, TCase{"c", false, 1},
                         TCase{"d", true, 1}, TCase{"e", false, 2}, TCase{"F", true, 2},
                         TCase{"g", false, 3}}) {
    int index = -1;
    EXPECT_EQ(list.FindRelativeName(c.Name, index), c.Found) << c.Name;
    EXPECT_EQ(index, c.Index) << c.Name;
  }
}

TEST_F(FileInfoListTest, AddAfterLookupClearsTheFlagAndTheNextLookupSortsAgain) {
  TFileInfoList list;
  Add(list, Root, "m");
  Add(list, Root, "c");
  int index = 0;
  // A miss still sorts the list first, so m, c becomes c, m.
  EXPECT_FALSE(list.FindRelativeName("x", index));
  EXPECT_TRUE(list.IsSortedRelativeName());
  EXPECT_EQ(RelativeNames(list), (std::vector<std::string>{"c", "m"}));

  TBackupFileInfo* added = Add(list, Root, "a");
  EXPECT_FALSE(list.IsSortedRelativeName());
  EXPECT_FALSE(list.IsSortedFileName());
  // The cleared flag makes this lookup sort again, which brings the new a to the front.
  EXPECT_TRUE(list.FindRelativeName("A", index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(list.Items(0), added);

  list.Insert(0, MakeRecord(Root, "z"));
  EXPECT_FALSE(list.IsSortedRelativeName());
  EXPECT_TRUE(list.FindRelativeName("z", index));
  // z, inserted at 0, moves to the end of a, c, m, z once the lookup sorts again.
  EXPECT_EQ(index, 3);
}

TEST_F(FileInfoListTest, SortingByOneKeyDropsTheOtherFlag) {
  TFileInfoList list;
  Add(list, MakeFolder("/b/", ""), "a");
  Add(list, MakeFolder("/a/", ""), "b");
  int index = 0;
  // The folders give the file names /b/a and /a/b, so relative order is a, b while full-name order
  // is b, a.
  list.FindRelativeName("a", index);
  EXPECT_TRUE(list.IsSortedRelativeName());
  list.FindFileName("/a/b", index);
  EXPECT_TRUE(list.IsSortedFileName());
  EXPECT_FALSE(list.IsSortedRelativeName());
  // Full-name order put "/a/b" first; the relative lookup has to sort again to find "a".
  EXPECT_EQ(RelativeNames(list), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(list.FindRelativeName("a", index));
  EXPECT_EQ(index, 0);

  // The thread-sort setters only set the flags.
  list.SetIsThreadSortFileName(true);
  EXPECT_TRUE(list.IsSortedFileName());
  EXPECT_EQ(RelativeNames(list), (std::vector<std::string>{"a", "b"}));
}

// One scan's list has one root: its relative-name order is its full-name order too.
TEST_F(FileInfoListTest, ListOfOneRootIsSortedByBothKeysAtOnce) {
  TFileInfoList list;
  Add(list, Sub, "b");
  Add(list, Root, "c");
  Add(list, MakeFolder("/SRC/", "a"), "z");  // same root by the name comparison
  int index = 0;
  EXPECT_TRUE(list.FindRelativeName("c", index));
  EXPECT_TRUE(list.IsSortedRelativeName());
  // A single sort sets both flags, because with one root the full-name order equals the
  // relative-name order.
  EXPECT_TRUE(list.IsSortedFileName());
  EXPECT_EQ(RelativeNames(list), (std::vector<std::string>{"a/z", "c", "sub/b"}));
  EXPECT_TRUE(list.FindFileName("/src/sub/b", index));
  // /src/sub/b sits at index 2, after a/z and c, exactly as in the relative order.
  EXPECT_EQ(index, 2);
}

// The separator sorts between "-"/"." and the digits, so "a/z" (in folder a) comes after
// "a-b/x" and "a.txt" but before "a0". Comparing folder and name separately gets this wrong.
TEST_F(FileInfoListTest, SortTreatsTheSeparatorAsACharacterOfTheName) {
  TFileInfoList list;
  auto base = Root->BasePath;
  Add(list, MakeFolder(base, "a"), "z");
  Add(list, Root, "a0");
  Add(list, MakeFolder(base, "a-b"), "x");
  Add(list, Root, "a.txt");
  // A sorts first because it is a prefix of every other name, compared without case.
  Add(list, Root, "A");
  // Folder a/c gives the name a/c/y, which comes before a/z because c precedes z after the shared
  // a/.
  Add(list, MakeFolder(base, "a/c"), "y");
  list.SortByRelativeName();
  EXPECT_EQ(RelativeNames(list),
            (std::vector<std::string>{"A", "a-b/x", "a.txt", "a/c/y", "a/z", "a0"}));
  // With a single root, the full-name sort yields the same order.
  list.SortByFileName();
  EXPECT_EQ(RelativeNames(list),
            (std::vector<std::string>{"A", "a-b/x", "a.txt", "a/c/y", "a/z", "a0"}));
}

// Random records over several roots and shared or separate folder objects: after each sort
// every neighbour pair is in order by the built name, and every record is found.
TEST_F(FileInfoListTest, SortAgreesWithComparingBuiltNames) {
  // The fixed seed gives the same records on every run.
  std::mt19937 random(7);
  // The pieces mix both letter cases with "-", ".", "0", "_", a space and two multi-byte
  // sequences, the characters whose relative order the comparison has to get right.
  const std::vector<std::string> pieces = {"a", "A", "b", "-", ".", "0", "_", " ", "\xC3\xA9",
                                           "\xEF\xBC\xA1"};
  auto text = [&](int maxLength) {
    std::string s;
    const int length = 1 + static_cast<int>(random() % maxLength);
    for (int i = 0; i < length; ++i) {
      s += pieces[random() % pieces.size()];
    }
    return s;
  };
  std::vector<TFolderRef> folders;
  // Base /r/ with relative a and base /r/a with an empty relative path can give the same full
  // name, so roots overlap.
  for (const char* base : {"/r/", "/r/a", "/"}) {
    auto shared = std::make_shared<const std::string>(base);
    folders.push_back(MakeFolder(shared, ""));
    for (int i = 0; i < 6; ++i) {
      std::string relative = text(3);
      if (random() % 2) {
        relative += "/" + text(2);
      }
      folders.push_back(MakeFolder(shared, relative));
      // A second object for the same folder text, as two scans would make.
      folders.push_back(MakeFolder(*shared, relative));
    }
  }
  TFileInfoList list;
  for (int i = 0; i < 2000; ++i) {
    // Names may repeat, so the lookups below check only that an equal name is found, not the same
    // record.
    Add(list, folders[random() % folders.size()], text(4));
  }

  list.SortByRelativeName();
  for (int i = 1; i < list.Count(); ++i) {
    // ASSERT stops at the first out-of-order pair and reports its index.
    ASSERT_LE(CompareName(list[i - 1].RelativeName(), list[i].RelativeName()), 0) << i;
  }
  for (int i = 0; i < list.Count(); ++i) {
    int index = -1;
    ASSERT_TRUE(list.FindRelativeName(list[i].RelativeName(), index));
    ASSERT_TRUE(SameName(list[index].RelativeName(), list[i].RelativeName()));
  }

  list.SortByFileName();
  for (int i = 1; i < list.Count(); ++i) {
    ASSERT_LE(CompareName(list[i - 1].FileName(), list[i].FileName()), 0) << i;
  }
  for (int i = 0; i < list.Count(); ++i) {
    int index = -1;
    ASSERT_TRUE(list.FindFileName(list[i].FileName(), index));
    ASSERT_TRUE(SameName(list[index].FileName(), list[i].FileName()));
  }
}

TEST_F(FileInfoListTest, ListMoveTakesTheRecordsAndFreesTheTargetsOwn) {
  TFileInfoList target;
  Add(target, Sub, "old1");
  Add(target, Sub, "old2");
  int index = 0;
  // The target is sorted first to show that ListMove leaves it flagged unsorted afterwards.
  target.FindRelativeName("x", index);

  TFileInfoList source;
  TBackupFileInfo* first = Add(source, Root, "b");
  TBackupFileInfo* second = Add(source, Root, "a");
  target.ListMove(source);

  EXPECT_EQ(source.Count(), 0);
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(target.Items(0), first);
  EXPECT_EQ(target.Items(1), second);
  EXPECT_FALSE(target.IsSortedRelativeName());
  EXPECT_EQ(Sub.use_count(), 1);  // the former records are gone
}

TEST_F(FileInfoListTest, ListCopyMakesPlainCopiesInOrder) {
  TBackupInfo info;
  TFileInfoList source;
  TBackupFileInfo* original = Add(source, Sub, "b", 12);
  // Set so the test can show that ListCopy does not carry BackupInfo over to the copies.
  original->BackupInfo = &info;
  original->SetSpareStr("id-1");
  Add(source, Root, "a", 30);

  TFileInfoList target;
  Add(target, MakeFolder("/x/", ""), "old");
  // Kept to watch the target's old record be freed, when the count drops back to 1.
  TFolderRef old = target[0].Folder();
  target.ListCopy(source);

  ASSERT_EQ(target.Count(), 2);
  EXPECT_NE(target.Items(0), original);
  EXPECT_EQ(target[0].RelativeName(), "sub/b");
  EXPECT_EQ(target[0].Size, 12);
  EXPECT_EQ(target[0].SpareStr(), "id-1");
  EXPECT_EQ(target[0].BackupInfo, nullptr);
  EXPECT_EQ(target[1].RelativeName(), "a");
  EXPECT_EQ(old.use_count(), 1);
  // The source is untouched.
  EXPECT_EQ(source.Items(0), original);
  EXPECT_EQ(original->BackupInfo, &info);

  // Copying a list onto itself keeps its contents.
  target.ListCopy(target);
  EXPECT_EQ(RelativeNames(target), (std::vector<std::string>{"sub/b", "a"}));
}

TEST_F(FileInfoListTest, AppendKeepsOrderAndEmptiesTheSource) {
  TFileInfoList target;
  Add(target, Root, "a");
  TFileInfoList source;
  Add(source, Root, "c");
  Add(source, Root, "b");
  target.Append(source);
  EXPECT_EQ(source.Count(), 0);
  EXPECT_EQ(RelativeNames(target), (std::vector<std::string>{"a", "c", "b"}));
  // This lookup sorts the appended list, so a record that came from the source is found.
  EXPECT_EQ(target.GetRelativeName("b")->Name(), "b");
}

TEST_F(FileInfoListTest, RemoveIfKeepsOrderAndFlagsAndFreesTheMarked) {
  TFileInfoList list;
  for (int i = 0; i < 10; ++i) {
    // Odd i go to Sub and even i to Root, each with size i, so the kept sizes are 0, 2, 4, 6 and
    // 8.
    Add(list, i % 2 ? Sub : Root, std::string(1, static_cast<char>('a' + i)), i);
  }
  int index = 0;
  // Sorting first lets the test check that RemoveIf keeps both the order and the sorted flag.
  list.FindRelativeName("a", index);
  const std::vector<std::string> before = RelativeNames(list);

  list.RemoveIf([](const TBackupFileInfo& record) { return record.Folder()->RelativePath == "sub"; });
  EXPECT_EQ(Sub.use_count(), 1);
  std::vector<std::string> expected;
  std::copy_if(before.begin(), before.end(), std::back_inserter(expected),
               [](const std::string& name) { return name.find('/') == std::string::npos; });
  EXPECT_EQ(RelativeNames(list), expected);
  EXPECT_TRUE(list.IsSortedRelativeName());
  EXPECT_TRUE(list.FindRelativeName("e", index));
  // Size is the sum of the kept records' sizes: 20.
  EXPECT_EQ(list.Size(), 0 + 2 + 4 + 6 + 8);
}

TEST_F(FileInfoListTest, RemoveExtractAndIndexOf) {
  TFileInfoList list;
  TBackupFileInfo* a = Add(list, Root, "a");
  TBackupFileInfo* b = Add(list, Sub, "b");
  TBackupFileInfo* c = Add(list, Root, "c");
  int index = 0;
  list.FindRelativeName("a", index);  // order now a, c, sub/b

  EXPECT_EQ(list.IndexOf(c), 1);
  // After the sort, b was at index 2.
  EXPECT_EQ(list.Remove(b), 2);
  EXPECT_EQ(Sub.use_count(), 1);
  EXPECT_EQ(list.Remove(b), -1);
  EXPECT_EQ(list.IndexOf(b), -1);
  EXPECT_TRUE(list.IsSortedRelativeName());

  // Extract hands ownership to the caller, so the record outlives its removal from the list.
  std::unique_ptr<TBackupFileInfo> taken = list.Extract(0);
  EXPECT_EQ(taken.get(), a);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0), c);
  EXPECT_TRUE(list.IsSortedRelativeName());
}

// A run's list of a large tree: sorting and looking every record up must stay n log n.
TEST_F(FileInfoListTest, HundredThousandRecordsSortAndLookup) {
  // 1000 folders of 100 files each give 100000 records.
  const int folders = 1000;
  const int filesPerFolder = 100;
  std::vector<TFolderRef> folderRefs;
  for (int f = 0; f < folders; ++f) {
    folderRefs.push_back(MakeFolder(Root->BasePath, "dir" + std::to_string(f) + "/sub"));
  }
  std::vector<std::unique_ptr<TBackupFileInfo>> records;
  for (int f = 0; f < folders; ++f) {
    for (int i = 0; i < filesPerFolder; ++i) {
      records.push_back(MakeRecord(folderRefs[f], "file" + std::to_string(i) + ".dat", 1));
    }
  }
  // Shuffled with a fixed seed, so the list starts unsorted in a repeatable way.
  std::shuffle(records.begin(), records.end(), std::mt19937(1));
  TFileInfoList list;
  list.Reserve(records.size());
  for (auto& record : records) {
    list.Add(std::move(record));
  }

  int found = 0;
  // Every seventh folder is checked, 143 folders of 100 files each; the upper-case DIR and FILE
  // exercise case folding.
  for (int f = 0; f < folders; f += 7) {
    for (int i = 0; i < filesPerFolder; ++i) {
      const std::string name = "DIR" + std::to_string(f) + "/sub/FILE" + std::to_string(i) + ".dat";
      TBackupFileInfo* record = list.GetRelativeName(name);
      ASSERT_NE(record, nullptr) << name;
      ASSERT_TRUE(SameName(record->RelativeName(), name));
      // All folders share Root's base, so as in the one-root test a single sort sets both flags,
      // and alternating the two lookups does not sort again.
      ASSERT_NE(list.GetFileName("/src/" + name), nullptr);
      ++found;
    }
  }
  EXPECT_GT(found, 0);
  int index = 0;
  // Files run from 0 to 99, so file100 is not found.
  EXPECT_FALSE(list.FindRelativeName("dir5/sub/file100.dat", index));
  // Every record has size 1, so Size equals the record count.
  EXPECT_EQ(list.Size(), folders * filesPerFolder);
}

}  // namespace
}  // namespace kiv
