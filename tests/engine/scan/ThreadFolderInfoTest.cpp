/*
 * Tests TThreadFolderInfo, which scans a source folder on its own thread without a separate start
 * call and fills the file, folder and error lists it is given. WaitFor returns an exit value
 * telling how the scan ended, while ErrorText, Code and Terminated give the details. Wrapped
 * directory walkers either break every sub-folder open or hold the scan inside a read, so that
 * Terminate can be called at a known point.
 */
#include "engine/scan/ThreadFolderInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/EngineTestSupport.h"
#include "platform/ErrorCode.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

using test::SortedRelativeNames;

namespace fs = std::filesystem;
using test::TTempDir;
using test::WriteBytes;

class ThreadFolderInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One file in the root and one in a give two folders and two files.
    fs::create_directories(FDir.Path() / "a");
    WriteBytes(FDir / "top", "1");
    WriteBytes(FDir / "a/inner", "22");
  }

  TTempDir FDir;
  TBackupInfo FInfo;
  TFileInfoList FFiles;
  TFileInfoList FErrors;
  TFolderList FFolders;
  TFolderList FSkipped;
};

TEST_F(ThreadFolderInfoTest, ScansTheSourceOnItsOwnThread) {
  TThreadFolderInfo thread(FDir.Path().string(), &FFiles, true, false, nullptr, &FInfo, &FFolders,
                           false, {.ErrorList = &FErrors, .SkippedFolders = &FSkipped});
  // Nothing but construction starts the scan, so WaitFor alone waits for it to end.
  EXPECT_EQ(thread.WaitFor(), TThreadFolderInfo::kScanDone);
  EXPECT_EQ(thread.WaitFor(), TThreadFolderInfo::kScanDone);  // a second wait returns at once
  EXPECT_EQ(thread.ErrorText(), "");
  EXPECT_EQ(thread.Code(), kWalkNoMoreEntries);
  EXPECT_FALSE(thread.Terminated());
  EXPECT_EQ(SortedRelativeNames(FFiles), (std::vector<std::string>{"a/inner", "top"}));
  // Each record points back to the backup entry passed in.
  EXPECT_EQ(FFiles[0].BackupInfo, &FInfo);
  EXPECT_EQ(FFolders.Count(), 2);  // "" and "a"
  EXPECT_EQ(FErrors.Count(), 0);
}

TEST_F(ThreadFolderInfoTest, EmptyFolderNameEndsWithExitValueOne) {
  TThreadFolderInfo thread("", &FFiles, true, false, nullptr, &FInfo, &FFolders, false);
  // Without a folder name nothing is scanned and the file list stays empty.
  EXPECT_EQ(thread.WaitFor(), TThreadFolderInfo::kNoFolderName);
  EXPECT_EQ(FFiles.Count(), 0);
}

// Opening any sub-folder fails as on a broken disk.
class TBrokenWalker : public TDirectoryWalkerWrapper {
 public:
  TBrokenWalker() : TDirectoryWalkerWrapper(TDirectoryWalker::Default()) {}
  int OpenSubFolder(TDirectoryHandle&, std::string_view, std::unique_ptr<TDirectoryHandle>&) override {
    // Every open fails, so the first sub-folder met, a, ends the scan.
    return kErrorFileCorrupt;
  }
};

TEST_F(ThreadFolderInfoTest, BrokenMediumEndsWithExitValueTwoAndTheSourceMessage) {
  TBrokenWalker walker;
  TThreadFolderInfo thread(FDir.Path().string(), &FFiles, true, false, nullptr, &FInfo, &FFolders,
                           false, {.ErrorList = &FErrors, .SkippedFolders = &FSkipped, .Walker = &walker});
  EXPECT_EQ(thread.WaitFor(), TThreadFolderInfo::kScanFailed);
  // The text names the failing folder by its full path with a trailing slash.
  EXPECT_EQ(thread.ErrorText(),
            "バックアップ元のフォルダのチェックに失敗しました[1392]\r\n"
            "フォルダが壊れている可能性があります\r\n" +
                FDir.Path().string() + "/a/");
  EXPECT_EQ(thread.Code(), kErrorFileCorrupt);
}

// Holds the scan inside its second read until the test lets it go.
class TGateWalker : public TDirectoryWalkerWrapper {
 public:
  TGateWalker() : TDirectoryWalkerWrapper(TDirectoryWalker::Default()) {}
  int ReadEntry(TDirectoryHandle& folder, TWalkEntry& entry) override {
    // FReads counts reads across all folders and is touched only by the scanning thread; only the
    // second read waits.
    if (++FReads == 2) {
      std::unique_lock<std::mutex> lock(FMutex);
      FReached = true;
      FChanged.notify_all();
      // Wakes the test through FReached, then waits for FReleased; the wait gives up FMutex so
      // Release can take it.
      FChanged.wait(lock, [this] { return FReleased; });
    }
    return Target().ReadEntry(folder, entry);
  }
  void WaitUntilReached() {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return FReached; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(FMutex);
    FReleased = true;
    FChanged.notify_all();
  }

 private:
  int FReads = 0;
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FReached = false;
  bool FReleased = false;
};

TEST_F(ThreadFolderInfoTest, TerminateStopsQuietlyWithTheRecordsSoFar) {
  // Ten more root files leave entries unread after the second read, so stopping early can be seen.
  for (int i = 0; i < 10; ++i) WriteBytes(FDir / ("more" + std::to_string(i)), "x");
  TGateWalker walker;
  TThreadFolderInfo thread(FDir.Path().string(), &FFiles, true, false, nullptr, &FInfo, &FFolders,
                           false, {.ErrorList = &FErrors, .SkippedFolders = &FSkipped, .Walker = &walker});
  // Terminate is called while the scan is held inside its second read, and only then is the read
  // let go.
  walker.WaitUntilReached();
  thread.Terminate();
  walker.Release();
  // A terminated scan still ends as done, with no error text.
  EXPECT_EQ(thread.WaitFor(), TThreadFolderInfo::kScanDone);
  EXPECT_TRUE(thread.Terminated());
  EXPECT_EQ(thread.ErrorText(), "");
  // The second read still completes; every later entry is left alone.
  EXPECT_GE(FFiles.Count(), 1);
  EXPECT_LE(FFiles.Count(), 2);
}

}  // namespace
}  // namespace kiv
