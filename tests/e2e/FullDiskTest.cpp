// A destination disk that runs full in the middle of a run: the files that do not fit are
// reported with the disk-full code, everything the destination held before stays whole,
// no temporary file is left on the full disk, and the run ends with a failure status.
//
// The disk is a real 2 MiB memory file system when this process may mount one (the tests
// run as root in CI); elsewhere the fault library makes writes below the destination fail
// with ENOSPC after as many bytes as the small disk would take.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include "FaultRunSupport.h"
#include "archive/ZipArchive.h"
#include "log/MemorySavingLog.h"
#include "platform/ErrorCode.h"

namespace kiv {
namespace {

using namespace e2e;

constexpr int64_t kDiskSize = 2 << 20;

// Text that deflate cannot shrink much, so that archives need about as much room as files.
std::string Noise(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state);
  }
  return bytes;
}

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDisk = FDir / "disk";
    fs::create_directories(FDisk);
    FIsMounted = ::geteuid() == 0 &&
                 ::mount("tmpfs", FDisk.c_str(), "tmpfs", 0,
                         ("size=" + std::to_string(kDiskSize)).c_str()) == 0;
    if (!FIsMounted && FaultShimPath().empty()) {
      GTEST_SKIP() << "neither a small file system nor the fault library is available";
    }
    FSource = FDir / "src";
    FDest = FDisk + "/dst";
    WriteEnvFile(FDir / "run.env", FDir / "Log.txt", 5);
  }
  void TearDown() override {
    if (FIsMounted) {
      // Lazily, so that a failed test still gets its folder back.
      ::umount2(FDisk.c_str(), MNT_DETACH);
    }
  }

  TRunResult Run() {
    TEnvVars vars;
    if (!FIsMounted) {
      // What the small disk has left once the first run's files are on it.
      vars = {{"KIV_FAULT_ENOSPC_UNDER", FDisk},
              {"KIV_FAULT_ENOSPC_AFTER", std::to_string(kDiskSize - Used())}};
    }
    return RunKivBackup(FDir / "run.lbk", FDir / "run.env", FDir / "run", vars, !FIsMounted);
  }
  int64_t Used() {
    int64_t used = 0;
    for (const TTreeItem& item : ReadTree(FDisk, kFilesOnly).Items()) {
      used += static_cast<int64_t>(item.Content.Bytes.size());
    }
    return used;
  }

  TScratchDir FDir;
  std::string FDisk, FSource, FDest;
  bool FIsMounted = false;
};

TEST_F(FullDiskTest, FilesThatDoNotFitFailWithDiskFullAndNothingEarlierIsHarmed) {
  struct Case {
    const char* name;
    bool isHistory;
    bool isZip;
  };
  const Case cases[] = {
      {"plain copy with mirroring", false, false},
      {"history replaces and restores old versions", true, false},
      {"zip archive rewritten beside the old one", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code error;
    fs::remove_all(FSource, error);
    fs::remove_all(FDest, error);
    fs::remove(FDir / "Log.txt", error);
    auto info = MakeEntry("full", FSource, FDest);
    info->BackupCondition.IsMirroring = true;
    info->IsOverrideHistory = c.isHistory;
    info->IsArchiver = c.isZip;
    info->ArchiverMode = amIncrement;
    TBackupInfoList list;
    list.Add(std::move(info));
    WriteSettingsFile(FDir / "run.lbk", list);

    // First run: twenty files of 40 KiB fit easily.
    std::vector<TTreeItem> firstFiles;
    for (int i = 0; i < 20; ++i) {
      firstFiles.emplace_back("part" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".bin",
                              Noise(40 << 10, static_cast<unsigned>(i)), test::At(1600000000));
    }
    MakeTree(FSource, TTree(std::move(firstFiles)));
    const TTree first = ReadTree(FSource, kFilesOnly);
    const TRunResult filled = Run();
    ASSERT_EQ(filled.ExitCode, 0) << filled.Out << filled.Err;
    const TTree before = ReadTree(FDest, kFilesOnly);

    // Second run: every file changes and three files of 700 KiB arrive: more than is left.
    std::vector<TTreeItem> secondFiles;
    for (const TTreeItem& item : first.Items()) {
      secondFiles.emplace_back(item.Path, Noise(40 << 10, 1000 + item.Path.size()), test::At(1600010000));
    }
    for (int i = 0; i < 3; ++i) {
      secondFiles.emplace_back("big/b" + std::to_string(i) + ".bin", Noise(700 << 10, 77u + i),
                               test::At(1600010000));
    }
    fs::remove_all(FSource);
    MakeTree(FSource, TTree(std::move(secondFiles)));
    const TTree second = ReadTree(FSource, kFilesOnly);
    const TRunResult full = Run();

    EXPECT_EQ(full.ExitCode, 1) << full.Out << full.Err;
    EXPECT_NE(full.Err.find("ERR\t112\t"), std::string::npos) << full.Err;
    EXPECT_EQ(Join(TemporaryFiles(FDisk)), "") << "temporaries left on the full disk";
    if (c.isZip) {
      // The archive is the old one, or a whole new one with whole members.
      TZipArchive zip;
      ASSERT_NO_THROW(zip.OpenRead(FDest + "/Backup.zip"));
      for (int index = 0; index < static_cast<int>(zip.Members().size()); ++index) {
        const std::string& name = zip.Members()[static_cast<size_t>(index)].Name;
        if (name.ends_with('/')) continue;  // a folder member holds no file
        std::string bytes;
        ASSERT_NO_THROW(bytes = zip.ReadMember(index)) << name;
        EXPECT_TRUE(Holds(first, name, bytes) || Holds(second, name, bytes)) << name;
      }
    } else {
      const TTree after = ReadTree(FDest, kFilesOnly);
      for (const TTreeItem& item : before.Items()) {
        const TTreeItem* now = after.Find(item.Path);
        ASSERT_NE(now, nullptr) << "lost: " << item.Path;
        EXPECT_TRUE(now->Content.Bytes == item.Content.Bytes || Holds(second, item.Path, now->Content.Bytes))
            << "harmed: " << item.Path;
      }
      for (const TTreeItem& item : after.Items()) {
        if (before.Find(item.Path) != nullptr || item.Path.find("世代 ") != std::string::npos) continue;
        EXPECT_TRUE(Holds(second, item.Path, item.Content.Bytes)) << "partly written: " << item.Path;
      }
    }

    // The log's record names the files that failed, each with the disk-full code.
    TLogReader log(FDir / "Log.txt");
    ASSERT_NO_THROW(log.ReadLast());
    const TFileInfoList& failed = log.Failed;
    ASSERT_GT(failed.Count(), 0);
    for (const auto& record : failed) {
      EXPECT_EQ(record->Attr, kErrorDiskFull) << record->FileName();
    }
    EXPECT_NE(full.Out.find("エラーファイル数： " + std::to_string(failed.Count())), std::string::npos)
        << full.Out;
  }
}

}  // namespace
}  // namespace kiv
