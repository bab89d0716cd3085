#include "automation/BackgroundRun.h"

#include "platform/KivError.h"

namespace kiv {

void TBackgroundRun::TPolledProgress::SetPosition(int64_t position) {
  // A new file starts at Position: its own bytes start again from 0.
  FFileBytes = 0;
  FPosition = position;
}

void TBackgroundRun::TPolledProgress::SetCaption(const std::string& caption) {
  std::lock_guard lock(FMutex);
  FCaption = caption;
}

void TBackgroundRun::TPolledProgress::SetText(const std::string& text) {
  std::lock_guard lock(FMutex);
  FText = text;
}

TBackgroundRun::TBackgroundRun()
    : FProgress(std::make_unique<TPolledProgress>()),
      FMailbox(std::make_unique<TRunMailbox>(*FProgress)) {}

TBackgroundRun::~TBackgroundRun() {
  if (FThread.joinable()) {
    RequestStop();
    FThread.join();
  }
}

void TBackgroundRun::Start(const TBackupInfoList& entries, const TEnvironData& environ,
                           const std::string& settingsFileName, const TRunOptions& options,
                           const TRunSwitches& switches) {
  if (FThread.joinable() && !FDone.load()) throw TKivError("バックアップを実行中です");
  if (FThread.joinable()) FThread.join();
  FOutcome = std::make_unique<TRunOutcome>(entries, environ, settingsFileName);
  FProgress = std::make_unique<TPolledProgress>();
  FMailbox = std::make_unique<TRunMailbox>(*FProgress);
  FInteraction.reset();
  if (!switches.IsSilent) {
    FInteraction = std::make_unique<TMailboxInteraction>(*FMailbox);
    FInteraction->SetIsPreviewShown(FIsPreviewShown);
  }
  FDone = false;
  FThread = std::thread([this, options, switches] {
    TRunOutcome& outcome = *FOutcome;
    try {
      TBackupRunner runner(outcome.Entries(), outcome.Environ());
      runner.SetSettingsFileName(outcome.SettingsFileName());
      runner.SetOptions(options);
      runner.SetProgress(FProgress.get());
      runner.SetInteraction(FInteraction.get());
      runner.SetOutcome(&outcome);
      outcome.Result() = runner.ExecuteBackup(switches);
    } catch (const std::exception& error) {
      // The runner records its own failures; this is what escaped it (memory, a bug).
      outcome.Result().ErrorNo = beBackupFailed;
      outcome.Result().Messages.emplace_back(error.what());
    }
    FDone = true;
  });
}

TBackgroundRun::TSnapshot TBackgroundRun::Snapshot() const {
  TSnapshot snapshot;
  snapshot.IsDone = FDone.load();
  const TPolledProgress& progress = *FProgress;
  snapshot.Max = progress.FMax.load();
  snapshot.Position = progress.FPosition.load();
  snapshot.BytesDone = snapshot.Position + progress.FFileBytes.load();
  if (snapshot.Max > 0) {
    // Whole percent, the fraction dropped; a file that grew while copied stops at 100.
    const int64_t done = std::min(snapshot.BytesDone, snapshot.Max);
    snapshot.Percent = static_cast<int>(static_cast<double>(done) / snapshot.Max * 100.0);
  }
  snapshot.FilesDone = progress.FFilePosition.load();
  snapshot.FilesTotal = progress.FFileMax.load();
  snapshot.IsMarquee = progress.FIsMarquee.load();
  snapshot.IsStopEnabled = progress.FIsStopEnabled.load();
  snapshot.IsPaused = progress.IsPaused();
  snapshot.IsStopRequested = progress.IsStop();
  std::lock_guard lock(progress.FMutex);
  snapshot.Caption = progress.FCaption;
  snapshot.Text = progress.FText;
  return snapshot;
}

void TBackgroundRun::RequestStop() { FProgress->RequestStop(); }

void TBackgroundRun::SetPaused(bool paused) { FProgress->SetPaused(paused); }

bool TBackgroundRun::IsPaused() const { return FProgress->IsPaused(); }

TRunResult TBackgroundRun::Finish() {
  if (FThread.joinable()) FThread.join();
  return FOutcome ? FOutcome->Result() : TRunResult();
}

std::unique_ptr<TRunOutcome> TBackgroundRun::TakeOutcome() {
  if (FThread.joinable()) FThread.join();
  return std::move(FOutcome);
}

}  // namespace kiv
