/*
 * Tests the shared scan driver TBasisFolderInfo through a subclass whose CollectFiles walks a
 * counted list of made-up names. GetInfo is the entry point: it rejects an empty Name before any
 * collecting, shows a checking caption and text unless IsSilent is set, restarts the progress-text
 * counter, and then calls CollectFiles. A stop can come from the Progress object or from Terminate
 * on another thread, and either way Terminated stays true after the scan. The error and
 * skipped-folder helpers write only when their target lists are set, and they stamp each entry
 * with BackupInfo.
 */
#include "engine/scan/BasisFolderInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/KivError.h"
#include "settings/BackupInfo.h"

namespace kiv {
namespace {

// Keeps every caption and text the scanner sends, in order, so tests can compare exact sequences.
class TRecordingProgress : public TProgress {
 public:
  void SetCaption(const std::string& caption) override { Captions.push_back(caption); }
  void SetText(const std::string& text) override { Texts.push_back(text); }
  std::vector<std::string> Captions;
  std::vector<std::string> Texts;
};

// A scanner over a fixed list of names: one CheckStop per entry, one DisplayProgress per file,
// as the real scanners do.
class TListScanner : public TBasisFolderInfo {
 public:
  explicit TListScanner(int files) : FFiles(files) {}
  int Collected = 0;
  // StopAt holds the index at which a stop is requested from this progress. With its default of -1
  // no index matches, so no stop is requested.
  TProgress* StopAfterFiles = nullptr;
  int StopAt = -1;

 protected:
  void CollectFiles() override {
    for (int i = 0; i < FFiles; ++i) {
      // The request comes before CheckStop for the same entry. With StopAt 4, entries 0 to 3 are
      // collected and the fifth is not, so Collected ends at 4.
      if (i == StopAt && StopAfterFiles != nullptr) {
        StopAfterFiles->RequestStop();
      }
      if (CheckStop()) {
        return;
      }
      DisplayProgress("f" + std::to_string(i + 1));
      ++Collected;
    }
  }

 private:
  int FFiles;
};

TEST(BasisFolderInfo, EmptyNameThrowsBeforeScanning) {
  TListScanner scanner(3);
  try {
    scanner.GetInfo();
    FAIL() << "no error";
  } catch (const TKivError& error) {
    // The message is compared byte for byte, so any change to the engine's text must also be made
    // here.
    EXPECT_STREQ(error.what(), "フォルダ名が設定されていません");
  }
  // Zero collections show that the name check runs before CollectFiles is called.
  EXPECT_EQ(scanner.Collected, 0);
}

TEST(BasisFolderInfo, ShowsCheckingCaptionUnlessSilent) {
  TRecordingProgress progress;
  // With zero files the only progress output comes from GetInfo itself, not from DisplayProgress.
  TListScanner scanner(0);
  scanner.Name = "/src";
  scanner.Progress = &progress;
  scanner.GetInfo();
  EXPECT_EQ(progress.Captions, std::vector<std::string>{"チェック中..."});
  EXPECT_EQ(progress.Texts, std::vector<std::string>{"バックアップ先のファイルをチェックしています"});

  TRecordingProgress silentProgress;
  TListScanner silent(0);
  silent.Name = "/src";
  silent.IsSilent = true;
  silent.Progress = &silentProgress;
  silent.GetInfo();
  EXPECT_TRUE(silentProgress.Captions.empty());
  EXPECT_TRUE(silentProgress.Texts.empty());
}

struct TFrequencyCase {
  int Frequency;
  int Files;
  std::vector<std::string> Shown;
};

class DisplayFrequency : public ::testing::TestWithParam<TFrequencyCase> {};

// With frequency 30 the text changes on the 31st file and every 30 files after it.
TEST_P(DisplayFrequency, ShowsEveryFrequencyThFileAfterTheFirst) {
  const TFrequencyCase& c = GetParam();
  TRecordingProgress progress;
  TListScanner scanner(c.Files);
  scanner.Name = "/src";
  scanner.IsSilent = true;
  scanner.Progress = &progress;
  scanner.ProgressTextFrequency = c.Frequency;
  scanner.ProgressTextCount = 17;  // GetInfo starts counting afresh
  scanner.GetInfo();
  EXPECT_EQ(progress.Texts, c.Shown);
  EXPECT_EQ(scanner.Collected, c.Files);
}

// With frequency 1 over 3 files only f2 and f3 are shown, so even the first file is skipped. With
// 30 over 30 files the 31st is never reached and nothing is shown.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayFrequency,
                         ::testing::Values(TFrequencyCase{30, 100, {"f31", "f61", "f91"}},
                                           TFrequencyCase{1, 3, {"f2", "f3"}},
                                           TFrequencyCase{30, 30, {}}));

TEST(BasisFolderInfo, StopFromTheProgressEndsTheScanAndStays) {
  TProgress progress;
  TListScanner scanner(10);
  scanner.Name = "/src";
  scanner.Progress = &progress;
  scanner.StopAfterFiles = &progress;
  scanner.StopAt = 4;
  // A fresh scanner starts out not terminated.
  EXPECT_FALSE(scanner.Terminated());
  scanner.GetInfo();
  EXPECT_EQ(scanner.Collected, 4);
  // GetInfo does not clear the stop once it returns; the flag stays recorded.
  EXPECT_TRUE(scanner.Terminated());
}

TEST(BasisFolderInfo, TerminateFromAnotherThread) {
  TListScanner scanner(5);
  scanner.Name = "/src";
  // Terminate runs and finishes before GetInfo starts, and the scan still sees the flag, so no
  // file is collected.
  std::thread other([&] { scanner.Terminate(); });
  other.join();
  scanner.GetInfo();
  EXPECT_EQ(scanner.Collected, 0);
  EXPECT_TRUE(scanner.Terminated());
}

TEST(BasisFolderInfo, ErrorRecordsAndSkippedFolders) {
  TBackupInfo info;
  TListScanner scanner(0);
  scanner.BackupInfo = &info;
  // Without lists nothing is recorded and nothing fails.
  scanner.AddErrorRecord(MakeFolder("/src/", "a"), "x", 5);
  scanner.AddSkippedFolder("a");

  TFileInfoList errors;
  TFolderList skipped;
  scanner.ErrorList = &errors;
  scanner.SkippedFolders = &skipped;
  // An empty second argument still produces a full record, with the third argument stored as Attr.
  scanner.AddErrorRecord(MakeFolder("/src/", "locked"), "", 5);
  scanner.AddSkippedFolder("locked");
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors[0].Attr, 5);
  EXPECT_EQ(errors[0].Path(), "/src/locked");
  EXPECT_EQ(errors[0].BackupInfo, &info);
  ASSERT_EQ(skipped.Count(), 1);
  EXPECT_EQ(skipped[0].Line, "locked");
  EXPECT_EQ(skipped[0].BackupInfo, &info);
}

}  // namespace
}  // namespace kiv
