#include "engine/run/BackupHistoryDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/EngineTestSupport.h"
#include "engine/run/Backup.h"
#include "engine/run/ZipStep.h"
#include "engine/scan/FolderInfo.h"
#include "platform/FileSystem.h"
#include "platform/KivError.h"
#include "platform/TextCodec.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using TNames = std::vector<std::string>;
using test::At;
using test::MakeTree;

class BackupHistoryDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSource = FTemp / "src";
    FDest = FTemp / "dst";
    fs::create_directories(FSource);
    fs::create_directories(FDest);
    FDB.SetFileName(FTemp / "FileList.his");
  }

  // A record of Folder (with trailing separator for a root-level file) as a run makes it.
  static std::unique_ptr<TBackupFileInfo> Record(const std::string& base,
                                                 const std::string& relative,
                                                 const std::string& name, TDateTime time,
                                                 int64_t size = 1, int32_t attr = 32) {
    auto record = std::make_unique<TBackupFileInfo>();
    record->SetFileName(base, relative, name);
    record->MTime = FileTimeFromLocal(time);
    record->Size = size;
    record->Attr = attr;
    return record;
  }

  // The file's lines (checks the mark and the CR LF ends on the way).
  std::vector<std::string> SavedLines() {
    const std::string bytes = test::ReadBytes(FDB.FileName());
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const std::string text = Utf16LEToUtf8(std::string_view(bytes).substr(2));
    EXPECT_TRUE(text.empty() || text.ends_with("\r\n"));
    return SplitLines(text);
  }

  void WriteDatabase(const std::vector<std::string>& lines) {
    test::WriteBytes(FDB.FileName(), EncodeUtf16LELines(lines));
  }

  // One run of FInfo, a fast-check entry from FSource to FDest, on the database as a run
  // uses it (load, sort while copying, update); the relative names of the copied files.
  TNames RunFastCheck() {
    FInfo.SourceFolder = FSource;
    FInfo.DestFolder = FDest;
    FInfo.IsHighSpeedFileCheck = true;
    FDB.Load();
    TBackup backup;
    backup.SetIsSilent(true);
    backup.SetBackupHistoryDB(&FDB);
    backup.AddBackupInfo(FInfo);
    backup.Prepare();
    EXPECT_FALSE(backup.IsStop());
    FDB.StartSort();
    backup.Backup();
    FDB.UpdateAfterRun(backup.DeleteFileList(), backup.CopySuccessFileList());
    return test::SortedRelativeNames(backup.CopySuccessFileList());
  }

  TNames List(const std::string& folder, bool isSubFolder) {
    TFileInfoList list;
    FDB.ListFolder(folder, list, isSubFolder, &FInfo);
    for (const auto& record : list) EXPECT_EQ(record->BackupInfo, &FInfo);
    return test::SortedRelativeNames(list);
  }

  test::TTempDir FTemp;
  std::string FSource, FDest;
  TBackupInfo FInfo;
  TBackupHistoryDatabase FDB;
};

TEST_F(BackupHistoryDatabaseTest, LinesCarryPathNameSizePackedTimeAndAttr) {
  struct TCase {
    TDateTime Time;
    std::string Packed;
  };
  const std::vector<TCase> cases = {
      {EncodeDateTime(1980, 1, 1, 0, 0, 0), "2162688"},           // the first packed day
      {EncodeDateTime(2024, 6, 15, 13, 45, 31), "1489989039"},   // odd second rounds down
      {EncodeDateTime(2107, 12, 31, 23, 59, 58), "-6307971"},    // year bit 31: negative
      {EncodeDateTime(1979, 12, 31, 23, 59, 58), "2162688"},     // before: the first day
  };
  TFileInfoList list;
  for (size_t i = 0; i < cases.size(); ++i) {
    list.Add(Record("/d/", i == 0 ? "" : "sub", "f" + std::to_string(i), cases[i].Time,
                    int64_t{5000000000} + static_cast<int64_t>(i), 33));
  }
  FDB.AddBackupFileList(list);
  FDB.Save();
  const std::vector<std::string> lines = SavedLines();
  ASSERT_EQ(lines.size(), cases.size());
  EXPECT_EQ(lines[0], "/d/\tf0\t5000000000\t2162688\t33");  // root file: path ends in "/"
  for (size_t i = 1; i < cases.size(); ++i) {
    EXPECT_EQ(lines[i], "/d/sub\tf" + std::to_string(i) + "\t500000000" + std::to_string(i) +
                            "\t" + cases[i].Packed + "\t33");
  }
}

TEST_F(BackupHistoryDatabaseTest, SavedScanLoadsBackWithTheSameNamesAndTwoSecondTimes) {
  MakeTree(FDest, {{"a.txt", "alpha", At(1700000001, 500000000)}, {"sub/deep/b.bin", "bravo!"}});
  const std::string a = FDest + "/a.txt";
  const std::string b = FDest + "/sub/deep/b.bin";
  TFileInfoList scanned;
  TFolderInfo scanner;
  scanner.Name = FDest;
  scanner.FileInfoList = &scanned;
  scanner.IsSilent = true;
  scanner.GetInfo();
  FDB.AddBackupFileList(scanned);
  FDB.Save();

  TBackupHistoryDatabase loaded;
  loaded.SetFileName(FDB.FileName());
  loaded.Load();
  TFileInfoList listed;
  loaded.ListFolder(FDest, listed, true, &FInfo);
  ASSERT_EQ(listed.Count(), 2);
  for (const auto& record : listed) {
    const TBackupFileInfo* original = scanned.GetRelativeName(record->RelativeName());
    ASSERT_NE(original, nullptr) << record->RelativeName();
    EXPECT_EQ(record->FileName(), original->FileName());
    EXPECT_EQ(record->Size, original->Size);
    EXPECT_EQ(record->Attr, original->Attr);
    EXPECT_EQ(DateTimeToDosDateTime(FileTimeToLocal(record->MTime)),
              DateTimeToDosDateTime(FileTimeToLocal(original->MTime)));
    EXPECT_LT(std::llabs(record->MTime - original->MTime), 2 * kNanosecondsPerSecond);
  }
}

TEST_F(BackupHistoryDatabaseTest, NestedDestinationsListWithTheirOwnRelativeNames) {
  const std::string time = "1489989039";
  WriteDatabase({"/d/\ta\t1\t" + time + "\t32", "/d/x\tb\t1\t" + time + "\t32",
                 "/d/x/y\tc\t1\t" + time + "\t32", "/D/X\td\t1\t" + time + "\t32",
                 "/dx/\te\t1\t" + time + "\t32", "/other/\tf\t1\t" + time + "\t32"});
  FDB.Load();
  ASSERT_EQ(FDB.DBFileList().Count(), 6);
  // The inner destination first, then the outer one re-bases the same records again.
  EXPECT_EQ(List("/d/x", true), (TNames{"b", "d", "y/c"}));  // letter case of ASCII ignored
  // "/D/X" now lies in "/d/x/" (its re-based folder), so the outer listing agrees with it.
  EXPECT_EQ(List("/d", true), (TNames{"a", "x/b", "x/d", "x/y/c"}));
  EXPECT_EQ(List("/d/x", false), (TNames{"b", "d"}));
  EXPECT_EQ(List("/d", false), (TNames{"a"}));
  EXPECT_TRUE(List("/nothing", true).empty());
}

TEST_F(BackupHistoryDatabaseTest, LoadWithoutFileIsEmptyAndBrokenNumbersThrow) {
  FDB.Load();
  EXPECT_EQ(FDB.DBFileList().Count(), 0);

  struct TCase {
    std::string Line;
    std::string Expected;  // part of the message
  };
  const std::vector<TCase> cases = {
      {"/d/\ta\t1\tabc\t32",
       "高速ファイルチェックDBのファイル更新日時が壊れています\r\n以下のファイルの更新日時が"
       "壊れていないかご確認ください\r\n/d/a\r\n日付: abc"},
      {"/d/s\ta\t1\t1\t32", "/d/s/a\r\n日付: 1"},  // day 0 of month 0
      {"/d/\ta\t1\t4294967296\t32", "日付: 4294967296"},
      {"/d/\ta\tbig\t2162688\t32", "'big'"},
      {"/d/\ta\t1\t2162688\tx", "'x'"},
      {"/d/\ta\t1", "有効な整数値ではありません"},
  };
  for (const TCase& c : cases) {
    WriteDatabase({"/d/\tok\t1\t2162688\t32", c.Line});
    try {
      FDB.Load();
      ADD_FAILURE() << c.Line;
    } catch (const TKivError& error) {
      EXPECT_NE(std::string(error.what()).find(c.Expected), std::string::npos)
          << c.Line << " gave " << error.what();
    }
  }
}

TEST_F(BackupHistoryDatabaseTest, LinesThatPointOutsideTheirFolderAreNeverListed) {
  const std::string t = "\t1\t2162688\t32";
  WriteDatabase({"/d/\tgood" + t, "/d/..\tpasswd" + t, "/d/../etc\tpasswd" + t,
                 "/d//etc\tpasswd" + t, "/d/./x\tf" + t, "relative/\tf" + t, "\tf" + t,
                 "/d/\t..\t" + t.substr(1), "/d/\ta/b" + t, "/d/\t" + t, "/d/sub\tok2" + t});
  FDB.Load();
  EXPECT_EQ(List("/d", true), (TNames{"good", "sub/ok2"}));

  // The same holds for records handed in after a run.
  TFileInfoList copied;
  copied.Add(Record("/d/", "../etc", "passwd", EncodeDateTime(2020, 1, 1)));
  copied.Add(Record("/d/", "new", "n", EncodeDateTime(2020, 1, 1)));
  FDB.AddBackupFileList(copied);
  EXPECT_EQ(List("/d", true), (TNames{"good", "new/n", "sub/ok2"}));
}

TEST_F(BackupHistoryDatabaseTest, UpdateAfterRunRemovesAddsAndSavesOnlyOnChange) {
  const TDateTime old = EncodeDateTime(2020, 1, 1, 10, 0, 0);
  const TDateTime fresh = EncodeDateTime(2024, 2, 2, 12, 0, 0);
  TFileInfoList initial;
  for (int i = 0; i < 2000; ++i) {
    initial.Add(Record("/d/", "dir" + std::to_string(i % 7), "f" + std::to_string(i), old));
  }
  FDB.AddBackupFileList(initial);
  FDB.Save();
  FDB.Load();

  // Nothing copied or deleted: the sort is stopped and the file is left alone.
  FDB.StartSort();
  EXPECT_FALSE(FDB.UpdateAfterRun({}, TFileInfoList()));

  FDB.ListFolder("/d", initial, true, nullptr);  // the records of a destination scan
  FDB.StartSort();
  TFileInfoList copied;
  copied.Add(Record("/d/", "dir3", "f3", fresh, 77));     // replaced
  copied.Add(Record("/d/", "", "brand-new", fresh, 5));   // added
  copied.Add(Record("/D/", "DIR1", "f8", fresh, 6));      // ASCII case: the same file
  // The listing's order depends on whether the stopped sort had finished: find by name.
  TFileInfoView deleted;
  for (int i = 2000; i < initial.Count(); ++i) {
    const std::string name = initial[i].RelativeName();
    if (name == "dir0/f0" || name == "dir1/f1") deleted.push_back(initial.Items(i));
  }
  ASSERT_EQ(deleted.size(), 2u);
  EXPECT_TRUE(FDB.UpdateAfterRun(deleted, copied));

  TBackupHistoryDatabase reloaded;
  reloaded.SetFileName(FDB.FileName());
  reloaded.Load();
  EXPECT_EQ(reloaded.DBFileList().Count(), 1999);
  EXPECT_EQ(reloaded.DBFileList().GetFileName("/d/dir0/f0"), nullptr);
  EXPECT_EQ(reloaded.DBFileList().GetFileName("/d/dir1/f1"), nullptr);
  const TBackupFileInfo* replaced = reloaded.DBFileList().GetFileName("/d/dir3/f3");
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->Size, 77);
  EXPECT_EQ(DateTimeToDosDateTime(FileTimeToLocal(replaced->MTime)), DateTimeToDosDateTime(fresh));
  ASSERT_NE(reloaded.DBFileList().GetFileName("/d/brand-new"), nullptr);
  EXPECT_EQ(reloaded.DBFileList().GetFileName("/d/dir1/f8")->Size, 6);
}

// Two runs of one settings file load the database at the same time; each one's update
// keeps what the other saved in the meantime.
TEST_F(BackupHistoryDatabaseTest, UpdatesOfTwoRunsThatLoadedTogetherAreBothKept) {
  const TDateTime time = EncodeDateTime(2024, 2, 2, 12, 0, 0);
  TFileInfoList initial;
  initial.Add(Record("/d/", "", "shared", time));
  initial.Add(Record("/d/", "", "gone-in-second", time));
  FDB.AddBackupFileList(initial);
  FDB.Save();

  TBackupHistoryDatabase first, second;
  for (TBackupHistoryDatabase* db : {&first, &second}) {
    db->SetFileName(FDB.FileName());
    db->Load();
  }
  TFileInfoList copiedFirst, copiedSecond;
  copiedFirst.Add(Record("/d/", "", "from-first", time));
  copiedSecond.Add(Record("/d/", "", "from-second", time));
  EXPECT_TRUE(first.UpdateAfterRun({}, copiedFirst));
  const TFileInfoView deleted = {&initial[1]};
  EXPECT_TRUE(second.UpdateAfterRun(deleted, copiedSecond));

  TBackupHistoryDatabase reloaded;
  reloaded.SetFileName(FDB.FileName());
  reloaded.Load();
  TNames names;
  for (const auto& record : reloaded.DBFileList()) names.push_back(record->Name());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (TNames{"from-first", "from-second", "shared"}));
}

TEST_F(BackupHistoryDatabaseTest, ResetBuildingReplacesOnlyTheRecordsItScans) {
  MakeTree(FDest, {{"top.txt", "x"}, {"sub/inner.txt", "x"}});
  const std::string t = "\t1\t2162688\t32";
  WriteDatabase({FDest + "/\tgone-top" + t, FDest + "/sub\tkept-inner" + t,
                 "/elsewhere/\tkept" + t});
  FDB.Load();
  FDB.SetFolder(FDest);
  FDB.SetIsSubFolder(false);
  FDB.SetIsSilent(true);
  FDB.ResetBuilding();
  EXPECT_EQ(List(FDest, true), (TNames{"sub/kept-inner", "top.txt"}));

  FDB.SetFolder(FDest);
  FDB.SetIsSubFolder(true);
  FDB.ResetBuilding();
  EXPECT_EQ(List(FDest, true), (TNames{"sub/inner.txt", "top.txt"}));
  EXPECT_EQ(List("/elsewhere", true), (TNames{"kept"}));
}

TEST_F(BackupHistoryDatabaseTest, DeleteFileRemovesTheFileAndReportsAFailure) {
  FDB.Save();
  ASSERT_TRUE(fs::exists(FDB.FileName()));
  FDB.DeleteFile();
  EXPECT_FALSE(fs::exists(FDB.FileName()));
  try {
    FDB.DeleteFile();
    ADD_FAILURE() << "a missing file must be reported";
  } catch (const TSystemError& error) {
    EXPECT_EQ(error.Code(), 2);
  }
}

TEST_F(BackupHistoryDatabaseTest, ChooseFileNamePrefersTheCommandLine) {
  EXPECT_EQ(TBackupHistoryDatabase::ChooseFileName("/x/my.his", true, "/app", "/prog"),
            "/x/my.his");
  EXPECT_EQ(TBackupHistoryDatabase::ChooseFileName("", true, "/app", "/prog"),
            "/app/FileList.his");
  EXPECT_EQ(TBackupHistoryDatabase::ChooseFileName("", false, "/app", "/prog/"),
            "/prog/FileList.his");
}

// The database, not the disk, decides what the destination holds: a file deleted there by
// hand is not copied again until the database is rebuilt.
TEST_F(BackupHistoryDatabaseTest, RunTrustsTheDatabaseUntilItIsRebuilt) {
  MakeTree(FSource, {{"a.txt", "alpha"}, {"sub/b.txt", "bravo"}});
  EXPECT_EQ(RunFastCheck(), (TNames{"a.txt", "sub/b.txt"}));
  ASSERT_TRUE(fs::remove(FDest + "/sub/b.txt"));
  EXPECT_EQ(RunFastCheck(), TNames{});
  EXPECT_FALSE(fs::exists(FDest + "/sub/b.txt"));

  FDB.Load();
  FDB.SetFolder(FDest);
  FDB.SetIsSubFolder(true);
  FDB.SetIsSilent(true);
  FDB.ResetBuilding();
  FDB.Save();
  EXPECT_EQ(RunFastCheck(), TNames{"sub/b.txt"});
  EXPECT_TRUE(fs::exists(FDest + "/sub/b.txt"));
}

// A file dated outside what the database's date form holds (1980..2107) is stored as the
// nearer end and compared the same way: the first run copies it, the next runs neither
// copy it again nor stop on the stored date, under either time condition. A database of
// an earlier version that stored 0 for such a file loads, and the file is not copied.
TEST_F(BackupHistoryDatabaseTest, FilesDatedOutsideTheStoredRangeAreNeitherRefusedNorRecopied) {
  struct TCase {
    const char* Name;
    TFileTime Time;
    const char* Stored;  // field 4 of its database line
  };
  const auto local = [](int year, int month, int day, int hour, int minute, int second) {
    return FileTimeFromLocal(EncodeDateTime(year, month, day, hour, minute, second));
  };
  const std::vector<TCase> cases = {
      {"epoch", FileTimeFromUnix(0, 0), "2162688"},
      {"before 1980", local(1975, 6, 1, 12, 0, 0), "2162688"},
      {"last second before", local(1979, 12, 31, 23, 59, 59), "2162688"},
      {"first stored", local(1980, 1, 1, 0, 0, 0), "2162688"},
      {"inside", local(2024, 6, 15, 13, 45, 30), "1489989039"},
      {"last stored", local(2107, 12, 31, 23, 59, 58), "-6307971"},
      {"after 2107", local(2200, 1, 1, 0, 0, 0), "-6307971"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    int64_t seconds = 0;
    int32_t nanoseconds = 0;
    FileTimeToUnix(cases[i].Time, seconds, nanoseconds);
    MakeTree(FSource, {{"f" + std::to_string(i), "data", At(seconds, nanoseconds)}});
  }
  EXPECT_EQ(RunFastCheck().size(), cases.size());
  const std::vector<std::string> lines = SavedLines();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    const std::string name = "f" + std::to_string(i);
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.starts_with(FDest + "/\t" + name + "\t");
    });
    ASSERT_NE(line, lines.end());
    EXPECT_EQ(*line, FDest + "/\t" + name + "\t4\t" + cases[i].Stored + "\t" +
                         line->substr(line->rfind('\t') + 1));
  }
  EXPECT_EQ(RunFastCheck(), TNames{});
  FInfo.BackupCondition.IsTime = false;
  FInfo.BackupCondition.IsDifferTime = true;
  EXPECT_EQ(RunFastCheck(), TNames{});

  // The line an earlier version wrote for the file before 1980.
  std::vector<std::string> old = lines;
  for (std::string& line : old) {
    if (line.starts_with(FDest + "/\tf1\t")) line = FDest + "/\tf1\t4\t0\t32";
  }
  WriteDatabase(old);
  EXPECT_EQ(RunFastCheck(), TNames{});
  // A changed size is still seen.
  MakeTree(FSource, {{"f1", "longer data"}});
  EXPECT_EQ(RunFastCheck(), TNames{"f1"});
}

// A zip entry's success records name its source files; the database keeps them under those
// names, and a reload gives the same records back.
TEST_F(BackupHistoryDatabaseTest, ZipEntryRunRecordsItsSourceFiles) {
  MakeTree(FSource, {{"a.txt", "alpha"}, {"sub/b.txt", "bravo"}});
  FInfo.SourceFolder = FSource;
  FInfo.DestFolder = FDest;
  FInfo.IsArchiver = true;
  FInfo.IsHighSpeedFileCheck = true;
  FDB.Load();
  TArchiveZipStep zipStep;
  TBackup backup;
  backup.SetIsSilent(true);
  backup.SetZipStep(&zipStep);
  backup.SetBackupHistoryDB(&FDB);
  backup.AddBackupInfo(FInfo);
  backup.Prepare();
  FDB.StartSort();
  backup.Backup();
  ASSERT_EQ(backup.CopySuccessFileList().Count(), 2);
  ASSERT_TRUE(fs::exists(ArchivePathOf(FInfo)));
  EXPECT_TRUE(FDB.UpdateAfterRun(backup.DeleteFileList(), backup.CopySuccessFileList()));

  TBackupHistoryDatabase reloaded;
  reloaded.SetFileName(FDB.FileName());
  reloaded.Load();
  EXPECT_EQ(reloaded.DBFileList().Count(), 2);
  EXPECT_NE(reloaded.DBFileList().GetFileName(FSource + "/a.txt"), nullptr);
  EXPECT_NE(reloaded.DBFileList().GetFileName(FSource + "/sub/b.txt"), nullptr);
}

}  // namespace
}  // namespace kiv
