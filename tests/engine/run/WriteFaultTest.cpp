// Writes into the destination that the disk refuses half-way, through the file system the
// run was given: the run reports the failure and the destination keeps what it had.

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <map>
#include <string>

#include "FaultFileSystem.h"
#include "TestSupport.h"
#include "engine/run/Backup.h"
#include "engine/run/ZipStep.h"
#include "platform/ErrorCode.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Every file below Folder, by its path below it, with its bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    contents[fs::relative(entry.path(), folder).string()] = test::ReadBytes(entry.path().string());
  }
  return contents;
}

struct TFaultCase {
  const char* Name;
  bool IsArchiver = false;
  bool IsCipher = false;
};

class WriteFaultTest : public ::testing::TestWithParam<TFaultCase> {
 protected:
  // One run of the case's entry through FFs; true when it reported a failure.
  bool RunReportsFailure() {
    TBackupInfo info;
    info.SourceFolder = FSource;
    info.DestFolder = FDest;
    info.IsArchiver = GetParam().IsArchiver;
    info.IsCipher = GetParam().IsCipher;
    if (info.IsCipher) info.CipherKey = "secret";
    TArchiveZipStep step(FFs);
    TBackup backup(FFs);
    backup.SetIsSilent(true);
    backup.SetWorkDir(FWork);
    backup.SetZipStep(&step);
    backup.AddBackupInfo(info);
    try {
      backup.Prepare();
      backup.Backup();
    } catch (const std::exception&) {
      return true;
    }
    for (int i = 0; i < backup.ErrorFileList().Count(); ++i) {
      if (backup.ErrorFileList()[i].Attr == kErrorDiskFull) return true;
    }
    return false;
  }

  test::TTempDir FTemp;
  std::string FSource = FTemp / "src";
  std::string FDest = FTemp / "dst";
  std::string FWork = FTemp / "work";
  test::TFullFolderFileSystem FFs{FDest};
};

TEST_P(WriteFaultTest, RefusedWriteIsReportedAndKeepsTheOldFile) {
  fs::create_directories(FSource);
  fs::create_directories(FWork);
  test::WriteBytes(FSource + "/a.txt", "old a");
  FFs.IsFull = false;
  ASSERT_FALSE(RunReportsFailure());
  const auto before = Contents(FDest);
  ASSERT_FALSE(before.empty());

  test::WriteBytes(FSource + "/a.txt", "new and longer a");
  ASSERT_TRUE(test::SetMTime(FSource + "/a.txt", 1700000000, 0));
  FFs.IsFull = true;
  EXPECT_TRUE(RunReportsFailure());
  EXPECT_GT(FFs.RefusedWrites, 0);
  // No half-written file took the old one's place, and no temporary stayed behind.
  EXPECT_EQ(Contents(FDest), before);
}

INSTANTIATE_TEST_SUITE_P(Writes, WriteFaultTest,
                         ::testing::Values(TFaultCase{.Name = "ZipArchive", .IsArchiver = true},
                                           TFaultCase{.Name = "CipherCopy", .IsCipher = true},
                                           TFaultCase{.Name = "CipherZipArchive",
                                                      .IsArchiver = true,
                                                      .IsCipher = true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kiv
