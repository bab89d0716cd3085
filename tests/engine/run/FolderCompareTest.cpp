/*
 * Tests how source records are chosen for the copy list. A table of copy conditions runs both
 * through a full TFolderCompare pass and through IsCopyNeeded on one pair, and the two must agree.
 * Other tests check name pairing (exact names first, ASCII-case-only matches for the left-overs)
 * and a large case-folded index. The list-level tests check order, binding, stop and btAlways.
 * Each test builds TFileInfoList records with MakeRecord, hands the lists and TBackupInfo to the
 * compare through its setters, and only then calls Compare.
 */
#include "engine/run/FolderCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineTestSupport.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

using test::RelativeNames;

// Every record starts from this one fixed instant, so each case only has to state the offset and
// size it varies.
const TFileTime kBaseTime = FileTimeFromLocal(EncodeDateTime(2024, 5, 1, 12, 0, 0));
// One second in TFileTime units; offsets given in seconds are multiplied by this before the cast,
// so -4 becomes kBaseTime - 4 * kSecond.
constexpr TFileTime kSecond = kNanosecondsPerSecond;

// The returned unique_ptr is moved into a TFileInfoList by Add, so the list owns the record
// afterwards.
std::unique_ptr<TBackupFileInfo> MakeRecord(const std::string& base, const std::string& relativePath,
                                            const std::string& name, TFileTime time, int64_t size) {
  auto record = std::make_unique<TBackupFileInfo>();
  record->SetFileName(base, relativePath, name);
  record->MTime = time;
  record->Size = size;
  return record;
}

// One source file against one destination file (or none) under one set of conditions.
struct TDecisionCase {
  const char* Title;
  // With btCondition the flags below decide; the btAlways rows expect a copy even when the
  // destination is equal or newer.
  TBackupType BackupType = btCondition;
  bool IsNew = false;
  bool IsTime = false;
  bool IsDifferTime = false;
  bool IsSize = false;
  bool IsArchiver = false;
  TArchiverMode ArchiverMode = amFull;
  // When false, only the neighbour other.txt is in the destination, so a.txt counts as missing
  // there.
  bool DestExists = true;
  double DestOffsetSeconds = 0;  // destination time minus source time
  int64_t DestSize = 100;        // the source has 100 bytes
  // Whether a.txt should end up in the copy list, and what IsCopyNeeded should return.
  bool Expected = false;
};

// The rows fix the rules. A destination 2 s older is not copied but 4 s older is, so the tolerance
// lies between them. With both IsTime and IsDifferTime only "newer" applies, so a newer
// destination stays. A missing destination is copied only with IsNew. Archive increment mode keeps
// equal members and absorbs -1.99 s, while full mode recopies equal members.
const TDecisionCase kDecisionCases[] = {
    {.Title = "newer: destination 2 s older is within the tolerance", .IsTime = true,
     .DestOffsetSeconds = -2, .Expected = false},
    {.Title = "newer: destination 4 s older", .IsTime = true, .DestOffsetSeconds = -4,
     .Expected = true},
    {.Title = "newer: destination 4 s newer", .IsTime = true, .DestOffsetSeconds = 4,
     .Expected = false},
    {.Title = "newer: destination a year newer", .IsTime = true, .DestOffsetSeconds = 365 * 86400.0,
     .Expected = false},
    {.Title = "different time: destination 5 s newer", .IsDifferTime = true,
     .DestOffsetSeconds = 5, .Expected = true},
    {.Title = "different time: destination 5 s older", .IsDifferTime = true,
     .DestOffsetSeconds = -5, .Expected = true},
    {.Title = "different time: destination 2 s newer", .IsDifferTime = true,
     .DestOffsetSeconds = 2, .Expected = false},
    {.Title = "newer and different time: only newer applies", .IsTime = true,
     .IsDifferTime = true, .DestOffsetSeconds = 5, .Expected = false},
    {.Title = "newer and different time: older destination copied", .IsTime = true,
     .IsDifferTime = true, .DestOffsetSeconds = -5, .Expected = true},
    {.Title = "size: equal times, different sizes", .IsSize = true, .DestSize = 99,
     .Expected = true},
    {.Title = "size: equal times and sizes", .IsSize = true, .Expected = false},
    {.Title = "newer and size: newer destination of another size", .IsTime = true,
     .IsSize = true, .DestOffsetSeconds = 10, .DestSize = 101, .Expected = true},
    {.Title = "no condition flag: nothing differs enough", .DestOffsetSeconds = -100,
     .DestSize = 1, .Expected = false},
    {.Title = "no condition flag: new file not copied", .DestExists = false, .Expected = false},
    {.Title = "new: missing at the destination", .IsNew = true, .DestExists = false,
     .Expected = true},
    {.Title = "new: present and equal", .IsNew = true, .Expected = false},
    {.Title = "newer without new: missing file not copied", .IsTime = true, .IsSize = true,
     .DestExists = false, .Expected = false},
    {.Title = "always: equal file copied", .BackupType = btAlways, .Expected = true},
    {.Title = "always: newer destination copied", .BackupType = btAlways, .IsTime = true,
     .DestOffsetSeconds = 100, .Expected = true},
    {.Title = "zip full: equal member copied", .IsTime = true, .IsSize = true,
     .IsArchiver = true, .ArchiverMode = amFull, .Expected = true},
    {.Title = "zip increment: equal member kept", .IsTime = true, .IsSize = true,
     .IsArchiver = true, .ArchiverMode = amIncrement, .Expected = false},
    {.Title = "zip increment: 2-second member time absorbed", .IsTime = true,
     .IsArchiver = true, .ArchiverMode = amIncrement, .DestOffsetSeconds = -1.99,
     .Expected = false},
    {.Title = "zip increment: changed file replaced", .IsTime = true, .IsArchiver = true,
     .ArchiverMode = amIncrement, .DestOffsetSeconds = -60, .Expected = true},
    {.Title = "zip increment: new file added", .IsNew = true, .IsArchiver = true,
     .ArchiverMode = amIncrement, .DestExists = false, .Expected = true},
};

// Each row gets a fresh TBackupInfo, fresh lists and a fresh TFolderCompare, so no state carries
// from one row to the next.
TEST(FolderCompareTest, CopyDecisionTable) {
  for (const TDecisionCase& c : kDecisionCases) {
    // Names the failing row in the output, since all rows share one test.
    SCOPED_TRACE(c.Title);
    TBackupInfo info;
    info.SourceFolder = "/src";
    info.DestFolder = "/dst";
    info.BackupCondition.BackupType = c.BackupType;
    info.BackupCondition.IsNew = c.IsNew;
    info.BackupCondition.IsTime = c.IsTime;
    info.BackupCondition.IsDifferTime = c.IsDifferTime;
    info.BackupCondition.IsSize = c.IsSize;
    info.IsArchiver = c.IsArchiver;
    info.ArchiverMode = c.ArchiverMode;

    // copy starts empty and Compare appends to it, so its count is exactly the number of copies
    // made for this row.
    TFileInfoList source, dest, copy;
    source.Add(MakeRecord("/src/", "docs", "a.txt", kBaseTime, 100));
    if (c.DestExists) {
      // The fractional offset is scaled before the cast, so -1.99 s keeps its sub-second part
      // instead of being truncated to -1 s.
      dest.Add(MakeRecord("/dst/", "docs", "a.txt", kBaseTime + static_cast<TFileTime>(c.DestOffsetSeconds * kSecond),
                          c.DestSize));
    }
    // A neighbour in the destination list makes the lookup a real search.
    dest.Add(MakeRecord("/dst/", "docs", "other.txt", kBaseTime, 1));

    TFolderCompare compare;
    compare.SetSourceFileList(source);
    compare.SetDestFileList(dest);
    compare.SetCopyFileList(copy);
    compare.SetBackupInfo(info);
    compare.Compare();

    EXPECT_FALSE(compare.Terminated());
    EXPECT_EQ(copy.Count(), c.Expected ? 1 : 0);
    // The destination is looked up by relative name, and nullptr stands for "missing at the
    // destination", matching the rows with DestExists false.
    EXPECT_EQ(IsCopyNeeded(info, source[0], c.DestExists ? dest.GetRelativeName("docs/a.txt") : nullptr),
              c.Expected);
  }
}

// Which record of the other side each name stands for, looked up from both sides (the
// comparison looks up source names in the destination, mirroring the reverse).
TEST(NamePairingTest, ExactNamesWinAndCaseOnlyMatchesPairTheLeftOvers) {
  // One pairing scenario: the names on each side, and the source>dest pairs expected whichever
  // side does the lookup.
  struct TCase {
    const char* Title;
    std::vector<std::string> Source;
    std::vector<std::string> Dest;
    // "source>dest" for each pair; names of either side not listed have no partner.
    std::vector<std::string> Pairs;
  };
  // The rows show that exact twins pair with themselves, and left-overs pair in list order. So
  // "ab" takes "AB", the first left-over, and "Ab" has no partner. A folder prefix must match too.
  const TCase cases[] = {
      {"case-only match", {"a.txt"}, {"A.TXT"}, {"a.txt>A.TXT"}},
      {"folders compare without case too", {"Dir/File.txt"}, {"DIR/file.txt"},
       {"Dir/File.txt>DIR/file.txt"}},
      {"twins on both sides follow their own", {"x", "X"}, {"X", "x"}, {"x>x", "X>X"}},
      {"a new twin has no backup yet", {"x", "X"}, {"x"}, {"x>x"}},
      {"a twin deleted from the source has no source", {"X"}, {"x", "X"}, {"X>X"}},
      {"left-overs pair in list order", {"ab"}, {"AB", "Ab"}, {"ab>AB"}},
      {"two left-overs on each side", {"aB", "Ab"}, {"AB", "ab"}, {"aB>AB", "Ab>ab"}},
      {"full-width letters keep their case", {"\xEF\xBC\xA6ile"}, {"\xEF\xBD\x86ile"}, {}},
      {"no folder of that name", {"Sub/File.txt"}, {"Dir/Sub/File.txt"}, {}},
  };
  // Splits each name at its last slash into folder and file name; a name without a slash lands in
  // the base folder.
  const auto makeList = [](const std::vector<std::string>& names, const std::string& base) {
    TFileInfoList list;
    for (const std::string& name : names) {
      const size_t slash = name.rfind('/');
      list.Add(MakeRecord(base, slash == std::string::npos ? "" : name.substr(0, slash),
                          slash == std::string::npos ? name : name.substr(slash + 1), kBaseTime, 1));
    }
    return list;
  };
  // Always writes pairs as source>dest, whichever side is searched, so both directions can be
  // checked against the same expected list.
  const auto pairsOf = [](TFileInfoList& from, TFileInfoList& to, bool fromIsSource) {
    std::vector<std::string> pairs;
    TNamePairing pairing(from, to);
    for (const auto& record : from) {
      if (const TBackupFileInfo* match = pairing.Find(*record)) {
        pairs.push_back(fromIsSource ? record->RelativeName() + ">" + match->RelativeName()
                                     : match->RelativeName() + ">" + record->RelativeName());
      }
    }
    // Sorted because the lookup order follows the lists, not the expected vector.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    TFileInfoList source = makeList(c.Source, "/src/");
    TFileInfoList dest = makeList(c.Dest, "/dst/");
    std::vector<std::string> expected = c.Pairs;
    std::sort(expected.begin(), expected.end());
    // Pairing must be symmetric: searching from the destination has to give the same pairs.
    EXPECT_EQ(pairsOf(source, dest, true), expected);
    EXPECT_EQ(pairsOf(dest, source, false), expected);
  }
}

// Many records sharing folders: every one is found, and none of a second set of names.
TEST(RelativeNameIndexTest, LargeListHasNoFalseHitsOrMisses) {
  // Record i sits in folder d(i % 100) with name fi, and its Size is set to i so a hit can be
  // checked as the right record.
  TFileInfoList list;
  std::vector<TFolderRef> folders;
  for (int f = 0; f < 100; ++f) {
    folders.push_back(MakeFolder("/dst/", "d" + std::to_string(f)));
  }
  for (int i = 0; i < 20000; ++i) {
    auto record = std::make_unique<TBackupFileInfo>();
    record->SetFolder(folders[i % 100]);
    record->SetName("f" + std::to_string(i));
    record->Size = i;
    list.Add(std::move(record));
  }
  TFileInfoList probes;
  // Probes use upper-case D and F, so each must be found through case folding. For example, probe
  // 5 is D5/F5 and must return the record of size 5.
  for (int i = 0; i < 20000; ++i) {
    auto hit = std::make_unique<TBackupFileInfo>();
    hit->SetFolder(MakeFolder("/src/", "D" + std::to_string(i % 100)));
    hit->SetName("F" + std::to_string(i));
    probes.Add(std::move(hit));
  }
  TNamePairing pairing(probes, list);
  TRelativeNameIndex index(list);
  int found = 0;
  int wrong = 0;
  for (int i = 0; i < 20000; ++i) {
    const TBackupFileInfo* record = pairing.Find(probes[i]);
    found += record != nullptr && record->Size == i;
    TBackupFileInfo miss;
    // Same file name but the next folder: for i = 5 this asks for d6/f5, which does not exist, so
    // both FindAll and FindExact must come back empty.
    miss.SetFolder(folders[(i + 1) % 100]);
    miss.SetName("f" + std::to_string(i));
    std::vector<const TBackupFileInfo*> matches;
    index.FindAll(miss, matches);
    wrong += !matches.empty() || index.FindExact(miss) != nullptr;
  }
  EXPECT_EQ(found, 20000);
  EXPECT_EQ(wrong, 0);
}

class FolderCompareListTest : public ::testing::Test {
 protected:
  // Copies if the file is new, newer or of another size, so a source file missing at the
  // destination is always copied in these tests.
  void SetUp() override {
    FInfo.SourceFolder = "/src";
    FInfo.DestFolder = "/dst";
    FInfo.BackupCondition.BackupType = btCondition;
    FInfo.BackupCondition.IsNew = true;
    FInfo.BackupCondition.IsTime = true;
    FInfo.BackupCondition.IsSize = true;
  }

  // Progress defaults to null, meaning no stop can be requested.
  void Compare(TProgress* progress = nullptr) {
    FCompare.SetSourceFileList(FSource);
    FCompare.SetDestFileList(FDest);
    FCompare.SetCopyFileList(FCopy);
    FCompare.SetBackupInfo(FInfo);
    FCompare.SetProgress(progress);
    FCompare.Compare();
  }

  TBackupInfo FInfo;
  TFileInfoList FSource, FDest, FCopy;
  TFolderCompare FCompare;
};

// The filters leave the source in the order the user's include patterns give; the copy
// list keeps that order, not the sorted order of the lookups.
TEST_F(FolderCompareListTest, CopyListKeepsSourceOrderAndBindsTheEntry) {
  // Deliberately unsorted. Only m.txt is at the destination, so all three are new and copied in
  // exactly this order.
  FSource.Add(MakeRecord("/src/", "", "z.doc", kBaseTime, 1));
  FSource.Add(MakeRecord("/src/", "sub", "b.xls", kBaseTime, 2));
  FSource.Add(MakeRecord("/src/", "", "a.doc", kBaseTime, 3));
  // Marks a.doc read-only so the test can see that attributes travel into the copy record.
  FSource[2].Attr = faReadOnly;
  FDest.Add(MakeRecord("/dst/", "", "m.txt", kBaseTime, 1));
  Compare();

  EXPECT_EQ(RelativeNames(FCopy), (std::vector<std::string>{"z.doc", "sub/b.xls", "a.doc"}));
  EXPECT_EQ(RelativeNames(FSource), (std::vector<std::string>{"z.doc", "sub/b.xls", "a.doc"}));
  for (const auto& record : FCopy) {
    // Each copy records the TBackupInfo it was chosen under and keeps the source base path.
    EXPECT_EQ(record->BackupInfo, &FInfo);
    EXPECT_EQ(record->BasePath(), "/src/");
  }
  EXPECT_EQ(FCopy[1].FileName(), "/src/sub/b.xls");
  EXPECT_EQ(FCopy[2].Size, 3);
  EXPECT_EQ(FCopy[2].Attr, faReadOnly);
  EXPECT_EQ(FCopy[2].MTime, kBaseTime);
  // Copies, not the source records themselves.
  EXPECT_NE(&FCopy[0], &FSource[0]);
}

// Destinations on FAT and NTFS see names that differ only in ASCII case as one file;
// full-width letters keep their case there.
TEST_F(FolderCompareListTest, LookupFoldsAsciiCaseOnly) {
  // Sub/ABC.txt matches sub/abc.TXT by ASCII folding with equal time and size, so it is not
  // copied. The full-width Ａ.txt finds no match and is copied as new.
  FSource.Add(MakeRecord("/src/", "Sub", "ABC.txt", kBaseTime, 10));
  FSource.Add(MakeRecord("/src/", "", "Ａ.txt", kBaseTime, 10));
  FDest.Add(MakeRecord("/dst/", "sub", "abc.TXT", kBaseTime, 10));
  FDest.Add(MakeRecord("/dst/", "", "ａ.txt", kBaseTime, 10));
  Compare();
  EXPECT_EQ(RelativeNames(FCopy), (std::vector<std::string>{"Ａ.txt"}));
}

// Five candidates, but the stop is already pending before Compare starts. Only the record being
// handled finishes, leaving one copy.
TEST_F(FolderCompareListTest, StopEndsAfterTheCurrentRecord) {
  for (int i = 0; i < 5; ++i) {
    FSource.Add(MakeRecord("/src/", "", "f" + std::to_string(i), kBaseTime, 1));
  }
  TProgress progress;
  progress.RequestStop();
  Compare(&progress);
  EXPECT_TRUE(FCompare.Terminated());
  EXPECT_EQ(FCopy.Count(), 1);
}

// No destination list is ever set on this fixture's compare, yet btAlways still copies the file.
TEST_F(FolderCompareListTest, AlwaysNeedsNoDestinationList) {
  FInfo.BackupCondition.BackupType = btAlways;
  FSource.Add(MakeRecord("/src/", "", "a", kBaseTime, 1));
  FCompare.SetSourceFileList(FSource);
  FCompare.SetCopyFileList(FCopy);
  FCompare.SetBackupInfo(FInfo);
  FCompare.Compare();
  EXPECT_EQ(FCopy.Count(), 1);
}

}  // namespace
}  // namespace kiv
