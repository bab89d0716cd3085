// Backed up in every form, then restored over a damaged folder: what comes back must be
// what was backed up, byte for byte, with its times, its modes, its empty folders, its
// holes, and the link that was still there left a link.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "TestSupport.h"
#include "TestTree.h"
#include "automation/ExecuteBackup.h"
#include "platform/Volumes.h"
#include "restore/job/RestoreJob.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::Link;
using test::MakeTree;
using test::Mode;
using test::ReadTree;
using test::TReadOptions;
using test::TTree;
using test::WriteBytes;

constexpr int64_t kSparseSize = 4 << 20;
constexpr int64_t kSparseData[] = {0, 1 << 20, kSparseSize - 4096};  // 4 KiB each

// The user's folder: private modes, an empty folder, odd names, names that differ only in
// case, an old file, a file kept unchanged (a restore proves a typed key on it) and a link.
const TTree kOriginal{
    {"docs/", {}, Mode(0755)},
    {"docs/readme.txt", "read me", Mode(0644)},
    {"docs/keep.txt", "unchanged since the backup", Mode(0644)},
    {"private/", {}, Mode(0700)},
    {"private/key.pem", "-----BEGIN PRIVATE KEY-----", Mode(0600)},
    {"empty/", {}, Mode(0750)},
    {"empty/inner/", {}, Mode(0700)},
    {"odd/", {}, Mode(0755)},
    {"odd/日本語 名前.txt", "にほんご", Mode(0644)},
    {"odd/back\\slash.txt", "backslash", Mode(0644)},
    {"odd/Case.txt", "upper", Mode(0644)},
    {"odd/case.txt", "lower", Mode(0644)},
    {"old.txt", "from 1990", Mode(0640)},
    {"link-to-readme", Link("docs/readme.txt")},
};

struct TFormCase {
  const char* Title;
  std::function<void(TBackupInfo&)> Set;
  bool IsMemorySaving = false;
  bool IsTwoRuns = false;  // a second run after a change: history or an increment
};

class RoundTripTest : public ::testing::TestWithParam<TFormCase> {
 protected:
  RoundTripTest()
      : FRoot(fs::canonical(FTemp.Path()).string()),
        FVolumes(FRoot + "/mountinfo", FRoot + "/labels", {FRoot + "/media"}) {
    WriteBytes(FRoot + "/mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    fs::create_directories(FRoot + "/work");
    FEnviron.IsLogWrite = false;
  }

  std::string Source() const { return FRoot + "/user"; }

  void MakeOriginal() {
    MakeTree(Source(), kOriginal);
    test::SetMTime(Source() + "/old.txt", 631152000);  // 1990-01-01
    const std::string image = Source() + "/disk.img";
    WriteBytes(image, "");
    fs::resize_file(image, kSparseSize);
    for (const int64_t offset : kSparseData) {
      std::FILE* file = std::fopen(image.c_str(), "r+b");
      ASSERT_NE(file, nullptr);
      std::fseek(file, static_cast<long>(offset), SEEK_SET);
      const std::string data(4096, static_cast<char>('A' + offset % 23));
      std::fwrite(data.data(), 1, data.size(), file);
      std::fclose(file);
    }
    ::chmod(image.c_str(), 0600);
  }

  void RunBackup(bool isMemorySaving) {
    TRunOptions options;
    options.WorkDir = FRoot + "/work";
    TBackupRunner runner(FEntries, FEnviron, TFileSystem::Default(), FVolumes);
    runner.SetOptions(options);
    TRunSwitches switches;
    switches.IsMemorySaving = isMemorySaving;
    const TRunResult result = runner.ExecuteBackup(switches);
    ASSERT_TRUE(result.IsSuccess()) << (result.Messages.empty() ? "" : result.Messages[0]);
  }

  // Everything gone but "docs" (a file there proves a typed key; the link points there).
  void Damage() {
    for (const auto& item : fs::directory_iterator(Source())) {
      const std::string name = item.path().filename().string();
      if (name != "docs" && name != "link-to-readme") fs::remove_all(item.path());
    }
  }

  // The tree below the source without the sparse image, which is compared on its own
  // (4 MiB of bytes in a failure message would hide everything else).
  TTree ReadSource(const TReadOptions& options) const {
    std::vector<test::TTreeItem> items;
    for (auto& item : ReadTree(Source(), options).Items()) {
      if (item.Path != "disk.img") items.push_back(std::move(item));
    }
    return TTree(std::move(items));
  }

  test::TTempDir FTemp;
  std::string FRoot;
  TLinuxVolumes FVolumes;
  TEnvironData FEnviron;
  TBackupInfoList FEntries;
};

TEST_P(RoundTripTest, WhatComesBackIsWhatWasBackedUp) {
  const TFormCase& form = GetParam();
  MakeOriginal();
  auto entry = std::make_unique<TBackupInfo>();
  entry->Title = form.Title;
  entry->InputSourceFolder = Source();
  entry->InputDestFolder = FRoot + "/backup";
  form.Set(*entry);
  FEntries.Add(std::move(entry));
  const TReadOptions all{.IsModes = true, .IsAllFolders = true};

  if (form.IsTwoRuns) {
    // The first run sees an older state of one file; the second the final one.
    WriteBytes(Source() + "/docs/readme.txt", "an older read me");
    RunBackup(form.IsMemorySaving);
    WriteBytes(Source() + "/docs/readme.txt", "read me");
    test::SetMTime(Source() + "/docs/readme.txt", 1700000000);
  }
  RunBackup(form.IsMemorySaving);
  const TTree expected = ReadSource(all);
  const TTree expectedTimes = ReadTree(Source(), {.IsTimes = true, .IsFilesOnly = true});
  const std::string image = test::ReadBytes(Source() + "/disk.img");

  Damage();
  TRestoreJob job(TFileSystem::Default(), FVolumes);
  job.SetWorkDir(FRoot + "/work");
  job.SetHomeFolder(FRoot + "/home");
  const TRestoreResult result = job.RestoreEntries(FEntries);
  EXPECT_TRUE(result.IsSuccess()) << (result.Messages.empty() ? "" : result.Messages[0])
                                  << (result.ErrorFiles.empty() ? "" : result.ErrorFiles[0]);

  EXPECT_EQ(ReadSource(all), expected);
  EXPECT_TRUE(test::ReadBytes(Source() + "/disk.img") == image);
  EXPECT_EQ(test::ModeOf(Source() + "/disk.img") & 07777, 0600u);
  // Times: encrypted copies and zip members keep 2-second packed times.
  for (const auto& item : ReadTree(Source(), {.IsTimes = true, .IsFilesOnly = true}).Items()) {
    const auto* before = expectedTimes.Find(item.Path);
    ASSERT_NE(before, nullptr) << item.Path;
    EXPECT_NEAR(static_cast<double>(item.Meta.MTime->Seconds),
                static_cast<double>(before->Meta.MTime->Seconds), 2.0)
        << item.Path;
  }
  // The holes stay holes: three 4 KiB blocks of data, not 4 MiB.
  struct stat st {};
  ASSERT_EQ(::stat((Source() + "/disk.img").c_str(), &st), 0);
  EXPECT_LT(st.st_blocks * 512, 256 << 10);
  // Nothing of the restore stays in the work folder.
  EXPECT_EQ(ReadTree(FRoot + "/work"), TTree{});
}

INSTANTIATE_TEST_SUITE_P(
    EveryForm, RoundTripTest,
    ::testing::Values(
        TFormCase{.Title = "plain", .Set = [](TBackupInfo&) {}},
        TFormCase{.Title = "mirroring with history",
                  .Set =
                      [](TBackupInfo& info) {
                        info.BackupCondition.IsMirroring = true;
                        info.IsOverrideHistory = true;
                      },
                  .IsTwoRuns = true},
        TFormCase{.Title = "encrypted",
                  .Set =
                      [](TBackupInfo& info) {
                        info.IsCipher = true;
                        info.CipherKey = "鍵key";
                      }},
        TFormCase{.Title = "zip full",
                  .Set =
                      [](TBackupInfo& info) {
                        info.IsArchiver = true;
                        info.ArchiverFileName = "backup.zip";
                      }},
        TFormCase{.Title = "zip incremental",
                  .Set =
                      [](TBackupInfo& info) {
                        info.IsArchiver = true;
                        info.ArchiverFileName = "backup.zip";
                        info.ArchiverMode = amIncrement;
                      },
                  .IsTwoRuns = true},
        TFormCase{.Title = "zip encrypted",
                  .Set =
                      [](TBackupInfo& info) {
                        info.IsArchiver = true;
                        info.ArchiverFileName = "backup.zip";
                        info.IsCipher = true;
                        info.CipherKey = "zipkey";
                      }},
        TFormCase{.Title = "memory-saving", .Set = [](TBackupInfo&) {}, .IsMemorySaving = true}),
    [](const ::testing::TestParamInfo<TFormCase>& info) {
      std::string name;
      for (const char c : std::string(info.param.Title)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace
}  // namespace kiv
