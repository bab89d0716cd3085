#include "automation/BackgroundRun.h"

#include "platform/KivError.h"

namespace kiv {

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
  const TPolledProgress::TState state = FProgress->State();
  snapshot.Max = state.Max;
  snapshot.Position = state.Position;
  snapshot.BytesDone = state.Position + state.FileBytes;
  snapshot.Percent = state.Percent();
  snapshot.FilesDone = state.FilePosition;
  snapshot.FilesTotal = state.FileMax;
  snapshot.IsMarquee = state.IsMarquee;
  snapshot.IsStopEnabled = state.IsStopEnabled;
  snapshot.IsPaused = FProgress->IsPaused();
  snapshot.IsStopRequested = FProgress->IsStop();
  snapshot.Caption = state.Caption;
  snapshot.Text = state.Text;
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
