// Visible runs over real folders: a failed check ends the run with its message and no
// record, the key is asked once, the overwrite answers, and stop and pause acting while a
// run prepares, copies or waits for an answer.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "automation/BackgroundRun.h"
#include "automation/ExecuteBackup.h"
#include "automation/RunInteraction.h"
#include "automation/RunOutcome.h"
#include "crypto/SuiteCipher.h"
#include "log/MemorySavingLog.h"
#include "platform/ErrorCode.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadBytes;
using test::WriteBytes;

// Answers as a person would, and remembers what was asked.
class TScriptedInteraction : public TRunInteraction {
 public:
  void ShowError(const std::string& message) override { Errors.push_back(message); }
  std::optional<std::string> AskCipherKey() override {
    ++KeyQuestions;
    return Key;
  }
  TOverwriteAnswer AskOverwrite(const TOverwriteQuestion& question) override {
    Asked.push_back(fs::path(question.DestPath).filename().string());
    return Asked.size() <= Answers.size() ? Answers[Asked.size() - 1] : TOverwriteAnswer::oaYes;
  }

  std::vector<std::string> Errors;
  int KeyQuestions = 0;
  std::optional<std::string> Key = "secret";
  std::vector<TOverwriteAnswer> Answers;
  std::vector<std::string> Asked;  // file names
};

// A progress that acts once the first chunk of a big file has been copied: the copy is
// then in the middle of that file.
class TChunkProgress : public TProgress {
 public:
  enum TAction { paStop, paPause };
  explicit TChunkProgress(TAction action) : FAction(action) {}
  void AddFileSize(int64_t bytes) override {
    if (bytes < (1 << 20) || IsInFile.exchange(true)) return;
    if (FAction == paStop) {
      RequestStop();
    } else {
      SetPaused(true);
    }
  }
  std::atomic<bool> IsInFile{false};

 private:
  TAction FAction;
};

class VisibleRunTest : public ::testing::Test {
 protected:
  VisibleRunTest() : FRoot(fs::canonical(FTemp.Path()).string()) {
    fs::create_directories(FRoot + "/src");
    WriteBytes(FRoot + "/mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    FEnviron.IsLogWrite = true;
    FEnviron.LogFileName = LogFile();
  }

  std::string LogFile() const { return FRoot + "/Log.txt"; }

  TBackupInfo& Add(const std::string& dest) {
    auto info = std::make_unique<TBackupInfo>();
    info->Title = "entry" + std::to_string(FEntries.Count() + 1);
    info->InputSourceFolder = FRoot + "/src";
    info->InputDestFolder = dest;
    TBackupInfo& added = *info;
    FEntries.Add(std::move(info));
    return added;
  }

  TRunResult Run(TProgress* progress = nullptr, bool isPreview = false) {
    TLinuxVolumes volumes(FRoot + "/mountinfo", FRoot + "/labels", {FRoot + "/media"});
    TBackupRunner runner(FEntries, FEnviron, TFileSystem::Default(), volumes);
    runner.SetInteraction(&FInteraction);
    runner.SetProgress(progress);
    TInDirectContext context;
    context.Volumes = &volumes;
    runner.SetInDirectContext(context);
    TRunSwitches switches;
    switches.IsSilent = false;
    switches.IsPreview = isPreview;
    return runner.ExecuteBackup(switches);
  }

  // The records of the log; 0 when there is no log file.
  int LogRecords() {
    if (!fs::exists(LogFile())) return 0;
    TMemorySavingLog log;
    log.SetLogFileName(LogFile());
    return log.GetLogDataCount();
  }

  // Every file below Folder (relative names), temporaries included.
  std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
      if (item.is_regular_file()) names.push_back(fs::relative(item.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TTempDir FTemp;
  std::string FRoot;
  TEnvironData FEnviron;
  TBackupInfoList FEntries;
  TScriptedInteraction FInteraction;
};

// Two destinations that one FAT or NTFS drive would hold as one folder: the person sees
// why, and nothing is copied or recorded.
TEST_F(VisibleRunTest, CaseTwinDestinationsStopTheRunBeforeAnythingIsCopied) {
  WriteBytes(FRoot + "/src/a.txt", "a");
  Add(FRoot + "/x/A");
  Add(FRoot + "/x/a");
  const TRunResult result = Run();
  ASSERT_EQ(FInteraction.Errors.size(), 1u);
  EXPECT_EQ(FInteraction.Errors[0].rfind("バックアップ先フォルダが重なっています", 0), 0u)
      << FInteraction.Errors[0];
  EXPECT_EQ(result.ErrorNo, beDuplicateDestFolder);
  EXPECT_FALSE(result.IsRun);
  EXPECT_TRUE(FilesIn(FRoot + "/x").empty());
  EXPECT_EQ(LogRecords(), 0);
}

// A visible run leaves no entry out: the first entry that fails its checks ends the run,
// and the entries that would have passed are not run either.
TEST_F(VisibleRunTest, AFailedEntryEndsTheWholeRun) {
  WriteBytes(FRoot + "/src/a.txt", "a");
  Add(FRoot + "/dst1");
  Add(FRoot + "/dst2").InputSourceFolder = FRoot + "/missing";
  const TRunResult result = Run();
  ASSERT_EQ(FInteraction.Errors.size(), 1u);
  EXPECT_EQ(FInteraction.Errors[0], "バックアップ元フォルダが存在しません\r\n[" + FRoot + "/missing]");
  EXPECT_EQ(result.ErrorNo, beNotSourceFolder);
  EXPECT_TRUE(FilesIn(FRoot + "/dst1").empty());
  EXPECT_EQ(LogRecords(), 0);
}

// Two encrypted entries without a stored key share the one key typed for the run;
// cancelling the question ends the run with its message before anything is written.
TEST_F(VisibleRunTest, TheKeyIsAskedOnceForTwoEncryptedEntries) {
  WriteBytes(FRoot + "/src/a.txt", "plain text");
  for (const char* dest : {"/dst1", "/dst2"}) Add(FRoot + dest).IsCipher = true;
  const TRunResult result = Run();
  EXPECT_TRUE(FInteraction.Errors.empty());
  EXPECT_EQ(FInteraction.KeyQuestions, 1);
  EXPECT_EQ(result.CopyCount, 2);
  for (const char* dest : {"/dst1/a.txt", "/dst2/a.txt"}) {
    SCOPED_TRACE(dest);
    EXPECT_NE(ReadBytes(FRoot + dest), "plain text");
    CipherDecodeFile(FRoot + dest, FRoot + "/plain", "secret");
    EXPECT_EQ(ReadBytes(FRoot + "/plain"), "plain text");
  }
  EXPECT_EQ(LogRecords(), 1);

  fs::remove_all(FRoot + "/dst1");
  fs::remove_all(FRoot + "/dst2");
  FInteraction = TScriptedInteraction();
  FInteraction.Key = std::nullopt;
  const TRunResult cancelled = Run();
  EXPECT_EQ(FInteraction.KeyQuestions, 1);
  EXPECT_EQ(FInteraction.Errors, std::vector<std::string>{"暗号キーを入力してください"});
  EXPECT_FALSE(cancelled.IsRun);
  EXPECT_FALSE(fs::exists(FRoot + "/dst1"));
  EXPECT_EQ(LogRecords(), 1);

  // A typed key CP932 cannot hold would encrypt under "?ódź鍵?": refused as a stored one.
  FInteraction = TScriptedInteraction();
  FInteraction.Key = "Łódź鍵🔑";
  const TRunResult refused = Run();
  EXPECT_EQ(FInteraction.Errors, std::vector<std::string>{kKeyNotCp932Message});
  EXPECT_FALSE(refused.IsRun);
  EXPECT_FALSE(fs::exists(FRoot + "/dst1"));
}

struct TOverwriteCase {
  const char* Title;
  std::vector<TOverwriteAnswer> Answers;  // to the questions in the order asked
  size_t AskedCount;
  // The three existing files afterwards, N new or O old: first those asked about, in the
  // order asked, then the others.
  std::string Contents;
  bool IsStop = false;
};

// Each answer of the overwrite question, and a stop given as the answer: a file that did
// not exist is copied without a question (unless the stop came before its turn), and the
// "to all" answers end the questions.
TEST_F(VisibleRunTest, OverwriteAnswers) {
  using enum TOverwriteAnswer;
  const TOverwriteCase cases[] = {
      {"yes, no, yes", {oaYes, oaNo, oaYes}, 3, "NON"},
      {"no to all", {oaNoToAll}, 1, "OOO"},
      {"no, then yes to all", {oaNo, oaYesToAll}, 2, "ONN"},
      {"stop", {oaStop}, 1, "OOO", true},
  };
  const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
  for (const TOverwriteCase& c : cases) {
    SCOPED_TRACE(c.Title);
    FEntries.Clear();
    fs::remove_all(FRoot + "/dst");
    fs::create_directories(FRoot + "/dst");
    for (const std::string& name : names) {
      WriteBytes(FRoot + "/src/" + name, "new " + name);
      WriteBytes(FRoot + "/dst/" + name, "old");
      test::SetMTime(FRoot + "/dst/" + name, 1000000000);
    }
    WriteBytes(FRoot + "/src/new.txt", "new");
    Add(FRoot + "/dst").IsOverrideWarning = true;
    FInteraction = TScriptedInteraction();
    FInteraction.Answers = c.Answers;
    const int recordsBefore = LogRecords();
    const TRunResult result = Run();
    ASSERT_EQ(FInteraction.Asked.size(), c.AskedCount);
    std::vector<std::string> order = FInteraction.Asked;
    for (const std::string& name : names) {
      if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
    }
    std::string contents;
    for (const std::string& name : order) {
      contents += ReadBytes(FRoot + "/dst/" + name) == "old" ? 'O' : 'N';
    }
    EXPECT_EQ(contents, c.Contents);
    EXPECT_EQ(result.IsStop, c.IsStop);
    if (!c.IsStop) {
      EXPECT_EQ(ReadBytes(FRoot + "/dst/new.txt"), "new");
    }
    std::vector<std::string> left = FilesIn(FRoot + "/dst");
    std::erase(left, "new.txt");
    EXPECT_EQ(left, names);  // no temporary stays
    // A stop while copying still records what was done.
    EXPECT_EQ(LogRecords(), recordsBefore + 1);
  }
}

// A stop in the middle of a file ends the run at once: the file and those after it are
// not written, no temporary stays, and the record says what happened.
TEST_F(VisibleRunTest, StopWhileCopyingLeavesNoPartialFileAndWritesTheRecord) {
  WriteBytes(FRoot + "/src/a_big.bin", std::string(20 << 20, 'x'));  // several copy chunks
  WriteBytes(FRoot + "/src/b_small.txt", "small");
  Add(FRoot + "/dst");
  TChunkProgress progress(TChunkProgress::paStop);
  const TRunResult result = Run(&progress);
  EXPECT_TRUE(result.IsStop);
  // The small file was copied only if it came first.
  const std::vector<std::string> written = FilesIn(FRoot + "/dst");
  EXPECT_TRUE(written.empty() || written == std::vector<std::string>{"b_small.txt"});
  EXPECT_EQ(result.CopyCount, static_cast<int>(written.size()));
  ASSERT_EQ(LogRecords(), 1);
  TMemorySavingLog log;
  log.SetLogFileName(LogFile());
  TFileInfoList copied, failed, deleted;
  log.SetCopyFileList(&copied);
  log.SetErrorFileList(&failed);
  log.SetMirroringFileList(&deleted);
  log.Read(0, "");
  ASSERT_EQ(failed.Count(), 1);
  EXPECT_EQ(failed[0].Name(), "a_big.bin");
  EXPECT_EQ(failed[0].Attr, kErrorCancelled);
}

// Paused in the middle of a file, the run writes nothing more until it is resumed; then
// the file is finished whole.
TEST_F(VisibleRunTest, WhilePausedTheDestinationStopsGrowing) {
  const std::string big(24 << 20, 'y');
  WriteBytes(FRoot + "/src/big.bin", big);
  Add(FRoot + "/dst");
  TChunkProgress progress(TChunkProgress::paPause);
  TRunResult result;
  std::thread worker([&] { result = Run(&progress); });
  const auto written = [&] {
    uintmax_t bytes = 0;
    for (const std::string& name : FilesIn(FRoot + "/dst")) bytes += fs::file_size(FRoot + "/dst/" + name);
    return bytes;
  };
  // The pause has taken hold once the copying thread waits in it, part of the file written.
  EXPECT_TRUE(test::WaitUntil([&] { return progress.HeldCount() >= 1; }));
  const uintmax_t before = written();
  EXPECT_LT(before, big.size());
  progress.SetPaused(false);
  worker.join();
  EXPECT_EQ(result.CopyCount, 1);
  EXPECT_EQ(ReadBytes(FRoot + "/dst/big.bin"), big);
  EXPECT_EQ(FilesIn(FRoot + "/dst"), std::vector<std::string>{"big.bin"});
}

// A stop given while the run is held by a pause during preparation ends it before
// anything is written, with no log record.
TEST_F(VisibleRunTest, StopWhilePausedInPreparationLeavesNoRecord) {
  WriteBytes(FRoot + "/src/a.txt", "a");
  Add(FRoot + "/dst");
  TProgress progress;
  progress.SetPaused(true);
  TRunResult result;
  std::thread worker([&] { result = Run(&progress); });
  EXPECT_TRUE(test::WaitUntil([&] { return progress.HeldCount() >= 1; }));
  progress.RequestStop();
  worker.join();
  EXPECT_TRUE(result.IsStop);
  EXPECT_TRUE(FilesIn(FRoot + "/dst").empty());
  EXPECT_EQ(LogRecords(), 0);
}

// --- The mailbox between the run's thread and the window's ---

// The window's side of a test: polls the mailbox as a timer would and answers with Answer.
template <typename TAnswer>
std::thread Window(TRunMailbox& mailbox, std::atomic<bool>& isEnd, TAnswer answer) {
  return std::thread([&mailbox, &isEnd, answer] {
    while (!isEnd.load()) {
      if (const std::shared_ptr<TRunQuestion> question = mailbox.Take()) {
        answer(*question);
        mailbox.Answer(question);
      }
      std::this_thread::sleep_for(2ms);
    }
  });
}

TEST(RunMailboxTest, QuestionsReachTheWindowAndTheAnswersComeBack) {
  TProgress progress;
  TRunMailbox mailbox(progress);
  TMailboxInteraction interaction(mailbox);
  std::atomic<bool> isEnd{false};
  std::vector<TRunQuestion::TKind> kinds;
  std::thread window = Window(mailbox, isEnd, [&](TRunQuestion& question) {
    kinds.push_back(question.Kind);
    question.IsAccepted = true;
    question.Key = "typed";
    question.OverwriteAnswer =
        question.Overwrite.DestPath == "/d/a" ? TOverwriteAnswer::oaNoToAll : TOverwriteAnswer::oaYes;
  });
  interaction.ShowError("message");
  EXPECT_EQ(interaction.AskCipherKey(), std::optional<std::string>("typed"));
  TOverwriteQuestion question;
  question.DestPath = "/d/a";
  EXPECT_EQ(interaction.AskOverwrite(question), TOverwriteAnswer::oaNoToAll);
  isEnd = true;
  window.join();
  EXPECT_EQ(kinds, (std::vector{TRunQuestion::rqError, TRunQuestion::rqCipherKey,
                                TRunQuestion::rqOverwrite}));
  EXPECT_FALSE(mailbox.HasOpenQuestion());
  EXPECT_EQ(mailbox.Take(), nullptr);
}

// A stop while the question is shown wakes the run at once: the key counts as not given,
// the overwrite question as a stop, and the window's late answer changes nothing.
TEST(RunMailboxTest, AStopWhileAQuestionIsOpenWakesTheRun) {
  for (const TRunQuestion::TKind kind : {TRunQuestion::rqCipherKey, TRunQuestion::rqOverwrite}) {
    SCOPED_TRACE(kind);
    TProgress progress;
    TRunMailbox mailbox(progress);
    TMailboxInteraction interaction(mailbox);
    std::optional<std::string> key = "unchanged";
    TOverwriteAnswer answer = TOverwriteAnswer::oaYes;
    std::thread worker([&] {
      if (kind == TRunQuestion::rqCipherKey) {
        key = interaction.AskCipherKey();
      } else {
        answer = interaction.AskOverwrite(TOverwriteQuestion());
      }
    });
    std::shared_ptr<TRunQuestion> shown;
    while (!(shown = mailbox.Take())) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(mailbox.HasOpenQuestion());
    EXPECT_FALSE(shown->IsClosed());
    progress.RequestStop();
    worker.join();
    EXPECT_TRUE(shown->IsClosed());
    EXPECT_FALSE(mailbox.HasOpenQuestion());
    shown->IsAccepted = true;
    shown->Key = "late";
    mailbox.Answer(shown);  // ignored
    EXPECT_EQ(key, kind == TRunQuestion::rqCipherKey ? std::nullopt : std::optional<std::string>("unchanged"));
    EXPECT_EQ(answer, kind == TRunQuestion::rqOverwrite ? TOverwriteAnswer::oaStop : TOverwriteAnswer::oaYes);
  }
}

// --- A visible run from a window ---

// The window's run: the overwrite question comes through the mailbox, a stop while it is
// open ends the run with the old file in place, and the record and the lists are there
// before the run says it is done, owned by the outcome after the window's list is gone.
TEST_F(VisibleRunTest, BackgroundRunAsksThroughTheMailboxAndKeepsItsOutcome) {
  fs::create_directories(FRoot + "/dst");
  WriteBytes(FRoot + "/src/a.txt", "new a");
  WriteBytes(FRoot + "/dst/a.txt", "old");
  test::SetMTime(FRoot + "/dst/a.txt", 1000000000);
  WriteBytes(FRoot + "/dst/gone.txt", "mirrored away");
  {
    TBackupInfo& info = Add(FRoot + "/dst");
    info.IsOverrideWarning = true;
    info.BackupCondition.IsMirroring = true;
  }
  TBackgroundRun run;
  TRunSwitches switches;
  switches.IsSilent = false;
  run.Start(FEntries, FEnviron, FRoot + "/a.lbk", TRunOptions(), switches);
  FEntries.Clear();  // the window's list may change at once: the run has its own
  std::shared_ptr<TRunQuestion> question;
  while (!(question = run.Mailbox().Take())) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(question->Kind, TRunQuestion::rqOverwrite);
  EXPECT_EQ(question->Overwrite.DestPath, FRoot + "/dst/a.txt");
  run.RequestStop();
  while (!run.Snapshot().IsDone) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(LogRecords(), 1);  // before the window learns that the run is done
  const TRunResult result = run.Finish();
  EXPECT_TRUE(result.IsStop);
  EXPECT_EQ(ReadBytes(FRoot + "/dst/a.txt"), "old");
  std::unique_ptr<TRunOutcome> outcome = run.TakeOutcome();
  ASSERT_NE(outcome, nullptr);
  ASSERT_EQ(outcome->DeletedFiles().Count(), 1);
  EXPECT_EQ(outcome->DeletedFiles()[0].Name(), "gone.txt");
  EXPECT_EQ(outcome->DeletedFiles()[0].BackupInfo, &outcome->Entries()[0]);
  EXPECT_EQ(outcome->CopiedFiles().Count(), 0);
  EXPECT_EQ(run.TakeOutcome(), nullptr);
}

// What "コピー中" shows, taken from a run that copies: the bar's whole percentage, and the
// files and bytes done of the planned total at the end.
TEST_F(VisibleRunTest, SnapshotShowsTheCopyStepsTotals) {
  WriteBytes(FRoot + "/src/a.txt", std::string(300, 'a'));
  WriteBytes(FRoot + "/src/b.txt", std::string(700, 'b'));
  Add(FRoot + "/dst");
  TBackgroundRun run;
  TRunSwitches switches;
  switches.IsSilent = false;
  switches.IsResultView = true;
  run.Start(FEntries, FEnviron, FRoot + "/a.lbk", TRunOptions(), switches);
  while (!run.Snapshot().IsDone) std::this_thread::sleep_for(2ms);
  const TBackgroundRun::TSnapshot snapshot = run.Snapshot();
  EXPECT_EQ(snapshot.Max, 1000);
  EXPECT_EQ(snapshot.FilesTotal, 2);
  EXPECT_EQ(snapshot.FilesDone, 2);
  EXPECT_EQ(snapshot.BytesDone, 1000);
  EXPECT_EQ(snapshot.Percent, 100);
  EXPECT_EQ(run.Finish().CopyCount, 2);
  const std::unique_ptr<TRunOutcome> outcome = run.TakeOutcome();
  ASSERT_EQ(outcome->CopiedFiles().Count(), 2);
  EXPECT_EQ(ResultDisplayOf(switches, false, outcome->FailedFiles().Count() > 0),
            TResultDisplay::rdResultWindow);
}

struct TDisplayCase {
  const char* Title;
  TRunSwitches Switches;
  bool IsSimpleResult = false;
  bool HasFailedFiles = false;
  TResultDisplay Display;
};

TEST(ResultDisplayTest, HowAVisibleRunEnds) {
  const TDisplayCase cases[] = {
      {"no result view", {.IsSilent = false}, false, true, TResultDisplay::rdNone},
      {"result view", {.IsSilent = false, .IsResultView = true}, false, false,
       TResultDisplay::rdResultWindow},
      {"simple result", {.IsSilent = false, .IsResultView = true}, true, true, TResultDisplay::rdSimple},
      {"memory-saving", {.IsMemorySaving = true, .IsSilent = false, .IsResultView = true}, false,
       false, TResultDisplay::rdSimple},
      {"preview without failures", {.IsPreview = true, .IsSilent = false, .IsResultView = true},
       false, false, TResultDisplay::rdNone},
      {"preview with failures", {.IsPreview = true, .IsSilent = false, .IsResultView = true}, false,
       true, TResultDisplay::rdResultWindow},
  };
  for (const TDisplayCase& c : cases) {
    SCOPED_TRACE(c.Title);
    EXPECT_EQ(ResultDisplayOf(c.Switches, c.IsSimpleResult, c.HasFailedFiles), c.Display);
  }
}

}  // namespace
}  // namespace kiv
