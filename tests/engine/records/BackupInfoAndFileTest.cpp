/*
 * Tests TBackupInfoAndFile, which pairs a TBackupInfo pointer with a copy list and a delete list
 * of records it owns, plus a temporary cipher key. They also cover TBackupInfoAndFileList, which
 * owns such entries. Folder use counts show when records are freed. A temporary directory checks
 * what destroying an entry does on disk for an encrypted archive.
 */
#include "engine/records/BackupInfoAndFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

// Each record keeps a reference to the folder, which raises its use count by one.
std::unique_ptr<TBackupFileInfo> MakeRecord(const TFolderRef& folder, const std::string& name) {
  auto record = std::make_unique<TBackupFileInfo>();
  record->SetFolder(folder);
  record->SetName(name);
  return record;
}

TEST(BackupInfoAndFile, OwnsTheRecordsOfBothLists) {
  TBackupInfo info;
  TFolderRef folder = MakeFolder("/src/", "");
  {
    TBackupInfoAndFile entry(info);
    EXPECT_EQ(entry.BackupInfo, &info);
    entry.CopyFileList.Add(MakeRecord(folder, "a"));
    entry.DeleteFileList.Add(MakeRecord(folder, "b"));
    entry.SetTempCipherKey("typed key");
    EXPECT_EQ(entry.TempCipherKey(), "typed key");
    // 3 is the test's own handle plus one per record in the two lists; it falls back to 1 when the
    // entry is destroyed together with them.
    EXPECT_EQ(folder.use_count(), 3);
  }
  EXPECT_EQ(folder.use_count(), 1);
}

// The plain working copy of an encrypted archive is gone: the entry's end leaves the
// destination as it is.
TEST(BackupInfoAndFile, EncryptedZipEntryWithoutWorkingCopyLeavesTheDiskAlone) {
  test::TTempDir dir;
  TBackupInfo info;
  info.IsCipher = true;
  info.IsArchiver = true;
  info.CipherKey = "key";
  info.DestFolder = dir.Path().string();
  test::WriteBytes(dir / "Backup.zip", "archive bytes");
  {
    TBackupInfoAndFile entry(info);
    // The working copy name points at a file that is never created.
    entry.CipherArchiveTempFileName = dir / "Temp0.zip";
  }
  EXPECT_EQ(test::ReadBytes(dir / "Backup.zip"), "archive bytes");
  int files = 0;
  for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(dir.Path())) {
    ++files;
  }
  // Only Backup.zip remains: nothing was renamed, deleted or created beside it.
  EXPECT_EQ(files, 1);
}

TEST(BackupInfoAndFileList, TypedListOperationsAndOwnership) {
  TBackupInfo info;
  TFolderRef folder = MakeFolder("/src/", "");
  TBackupInfoAndFileList list;
  // The three constructors take a reference, a pointer or nothing; the last leaves BackupInfo
  // null.
  auto first = std::make_unique<TBackupInfoAndFile>(info);
  auto second = std::make_unique<TBackupInfoAndFile>(&info);
  auto third = std::make_unique<TBackupInfoAndFile>();
  TBackupInfoAndFile* a = first.get();
  TBackupInfoAndFile* b = second.get();
  TBackupInfoAndFile* c = third.get();
  b->CopyFileList.Add(MakeRecord(folder, "x"));

  EXPECT_EQ(list.Add(std::move(first)), 0);
  EXPECT_EQ(list.Add(std::move(third)), 1);
  // Inserting at 1 moves the entry added second to index 2, giving the order a, b, c.
  list.Insert(1, std::move(second));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(0), a);
  EXPECT_EQ(list.Items(1), b);
  EXPECT_EQ(&list[2], c);
  EXPECT_EQ(c->BackupInfo, nullptr);
  EXPECT_EQ(list.IndexOf(c), 2);

  // Remove returns the index the entry held and destroys it, freeing its one record.
  EXPECT_EQ(list.Remove(b), 1);
  EXPECT_EQ(folder.use_count(), 1);  // the entry went with its records
  EXPECT_EQ(list.IndexOf(b), -1);
  EXPECT_EQ(list.Remove(b), -1);
  EXPECT_EQ(list.Count(), 2);
}

TEST(BackupInfoAndFileList, IsDeleteFileWhenAnyEntryDeletes) {
  TBackupInfo info;
  TBackupInfoAndFileList list;
  EXPECT_FALSE(list.IsDeleteFile());
  list.Add(std::make_unique<TBackupInfoAndFile>(info));
  list.Add(std::make_unique<TBackupInfoAndFile>(info));
  list[0].CopyFileList.Add(MakeRecord(MakeFolder("/s/", ""), "copied"));
  EXPECT_FALSE(list.IsDeleteFile());
  list[1].DeleteFileList.Add(MakeRecord(MakeFolder("/d/", ""), "deleted"));
  EXPECT_TRUE(list.IsDeleteFile());
}

}  // namespace
}  // namespace kiv
