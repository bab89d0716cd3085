#include "engine/records/FileInfo.h"

#include <gtest/gtest.h>

#include "settings/BackupInfo.h"

namespace kiv {
namespace {

struct TNameCase {
  const char* BasePath;
  const char* RelativePath;
  const char* Name;
  const char* FileName;
  const char* RelativeName;
  const char* Path;
};

class FileInfoNames : public ::testing::TestWithParam<TNameCase> {};

TEST_P(FileInfoNames, DerivesFileNameRelativeNameAndPath) {
  const TNameCase& c = GetParam();
  TFileInfo record;
  record.SetFileName(c.BasePath, c.RelativePath, c.Name);
  EXPECT_EQ(record.BasePath(), c.BasePath);
  EXPECT_EQ(record.RelativePath(), c.RelativePath);
  EXPECT_EQ(record.FileName(), c.FileName);
  EXPECT_EQ(record.RelativeName(), c.RelativeName);
  EXPECT_EQ(record.Path(), c.Path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileInfoNames,
    ::testing::Values(
        // A root-level file's Path keeps the trailing separator, a deeper file's does not.
        TNameCase{"/d/a/", "", "x.txt", "/d/a/x.txt", "x.txt", "/d/a/"},
        TNameCase{"/d/a/", "s/t", "x.txt", "/d/a/s/t/x.txt", "s/t/x.txt", "/d/a/s/t"},
        // Records read back from a log or a zip listing have no base.
        TNameCase{"", "s", "x.txt", "s/x.txt", "s/x.txt", "s"},
        TNameCase{"", "", "x.txt", "x.txt", "x.txt", ""}));

TEST(FileInfo, RecordWithoutFolderBehavesAsEmptyFolder) {
  TFileInfo record;
  record.SetName("a.txt");
  EXPECT_EQ(record.Folder(), nullptr);
  EXPECT_EQ(record.BasePath(), "");
  EXPECT_EQ(record.RelativePath(), "");
  EXPECT_EQ(record.FileName(), "a.txt");
  EXPECT_EQ(record.RelativeName(), "a.txt");
  EXPECT_EQ(record.Path(), "");
  EXPECT_EQ(record.SpareStr(), "");
}

TEST(FileInfo, SettersNeverChangeASharedFolder) {
  TFolderRef shared = MakeFolder("/src/", "sub");
  TFileInfo a;
  TFileInfo b;
  a.SetFolder(shared);
  b.SetFolder(shared);

  a.SetRelativePath("other");
  EXPECT_EQ(a.RelativePath(), "other");
  EXPECT_EQ(a.BasePath(), "/src/");
  // The base text is still shared, not copied.
  EXPECT_EQ(a.Folder()->BasePath, shared->BasePath);
  EXPECT_EQ(b.Folder(), shared);
  EXPECT_EQ(b.RelativePath(), "sub");
  EXPECT_EQ(shared->RelativePath, "sub");

  b.SetBasePath("/dst/");
  EXPECT_EQ(b.FileName(), "/dst/sub/");
  EXPECT_EQ(*shared->BasePath, "/src/");
  EXPECT_EQ(shared.use_count(), 1);  // neither record points at it any more
}

TEST(FileInfo, SettersOnRecordWithoutFolder) {
  TFileInfo record;
  record.SetName("n");
  record.SetRelativePath("r");
  EXPECT_EQ(record.FileName(), "r/n");
  record.SetBasePath("/b/");
  EXPECT_EQ(record.FileName(), "/b/r/n");
}

TEST(FileInfo, AssignCopiesAllSevenFields) {
  TFileInfo source;
  source.SetFileName("/b/", "r", "n.txt");
  source.MTime = 1700000000123456789;
  source.Size = 1LL << 40;
  source.Attr = faReadOnly | faArchive;
  source.SetSpareStr("object-id");

  TFileInfo target;
  target.SetSpareStr("old");
  target.Assign(source);
  EXPECT_EQ(target.MTime, 1700000000123456789);
  EXPECT_EQ(target.Size, 1LL << 40);
  EXPECT_EQ(target.Attr, faReadOnly | faArchive);
  EXPECT_EQ(target.FileName(), "/b/r/n.txt");
  EXPECT_EQ(target.SpareStr(), "object-id");

  // An empty spare text is copied too, not left as it was.
  TFileInfo plain;
  target.Assign(plain);
  EXPECT_EQ(target.SpareStr(), "");
  EXPECT_EQ(target.FileName(), "");
}

TEST(BackupFileInfo, AssignTakesTheEntryOnlyFromAnEntryRecord) {
  TBackupInfo info;
  TBackupFileInfo source;
  source.SetFileName("/b/", "", "n");
  source.BackupInfo = &info;

  TBackupFileInfo fromEntryRecord;
  fromEntryRecord.Assign(source);
  EXPECT_EQ(fromEntryRecord.BackupInfo, &info);
  EXPECT_EQ(fromEntryRecord.FileName(), "/b/n");

  TBackupFileInfo fromPlainRecord;
  fromPlainRecord.BackupInfo = &info;
  fromPlainRecord.Assign(static_cast<const TFileInfo&>(source));
  EXPECT_EQ(fromPlainRecord.BackupInfo, nullptr);
  EXPECT_EQ(fromPlainRecord.FileName(), "/b/n");
}

TEST(BackupFileInfo, DestFolder) {
  TBackupInfo info;
  info.SourceFolder = "/home/u/doc";
  info.DestFolder = "/mnt/backup";
  info.ArchiverFileName = "%YEAR%/Backup.zip";
  TBackupFileInfo record;
  EXPECT_EQ(record.DestFolder(), "");
  record.BackupInfo = &info;
  EXPECT_EQ(record.DestFolder(), "/mnt/backup");
  info.IsArchiver = true;
  // The archive name stays as stored: macros are not expanded here.
  EXPECT_EQ(record.DestFolder(), "/mnt/backup/%YEAR%/Backup.zip\t/home/u/doc");
}

struct TCompareCase {
  const char* A;
  const char* B;
  int Sign;
};

class CompareNameCases : public ::testing::TestWithParam<TCompareCase> {};

TEST_P(CompareNameCases, OrdersAsTheSuiteDoes) {
  const TCompareCase& c = GetParam();
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  EXPECT_EQ(sign(CompareName(c.A, c.B)), c.Sign) << c.A << " vs " << c.B;
  EXPECT_EQ(sign(CompareName(c.B, c.A)), -c.Sign) << c.B << " vs " << c.A;
  EXPECT_EQ(SameName(c.A, c.B), c.Sign == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareNameCases,
    ::testing::Values(TCompareCase{"abc.TXT", "ABC.txt", 0}, TCompareCase{"", "", 0},
                      // Full-width capital A and small a keep their case.
                      TCompareCase{"\xEF\xBC\xA1", "\xEF\xBD\x81", -1},
                      // Accented letters are not folded.
                      TCompareCase{"\xC3\xA9", "\xC3\x89", 1},
                      // A prefix sorts first.
                      TCompareCase{"abc", "ABCD", -1}, TCompareCase{"", "a", -1},
                      // Letters fold to upper case, so they sort before "_" (0x5F).
                      TCompareCase{"a", "_", -1}, TCompareCase{"Z", "_", -1},
                      // Bytes compare unsigned: multi-byte text sorts after ASCII.
                      TCompareCase{"z", "\xE3\x81\x82", -1},
                      TCompareCase{"a-b", "a/b", -1}));

}  // namespace
}  // namespace kiv
