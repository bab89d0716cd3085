/*
 * Runs one backup on FWork's thread. Start's prepare step makes the outcome (copies of the
 * inputs), a fresh mailbox and, for a visible run, an interaction on that mailbox. The thread's
 * body drives a TBackupRunner from those copies and stores its result in the outcome. Finish and
 * TakeOutcome wait for the thread before they touch FOutcome.
 */
#include "automation/BackgroundRun.h"

namespace kiv {

// Gives Mailbox() an object before the first Start, bound to the worker's current progress.
TBackgroundRun::TBackgroundRun() : FMailbox(std::make_unique<TRunMailbox>(FWork.Progress())) {}

// The work's thread ends (asked to stop) before the mailbox and the outcome it uses go.
TBackgroundRun::~TBackgroundRun() {
  FWork.RequestStop();
  FWork.Finish();
}

void TBackgroundRun::Start(const TBackupInfoList& entries, const TEnvironData& environ,
                           const std::string& settingsFileName, const TRunOptions& options,
                           const TRunSwitches& switches) {
  // Captures Start's arguments by reference, so it has to run while they still exist.
  const auto prepare = [&](TPolledProgress& progress) {
    FOutcome = std::make_unique<TRunOutcome>(entries, environ, settingsFileName);
    FMailbox = std::make_unique<TRunMailbox>(progress);
    FInteraction.reset();
    if (!switches.IsSilent) {
      FInteraction = std::make_unique<TMailboxInteraction>(*FMailbox);
      FInteraction->SetIsPreviewShown(FIsPreviewShown);
    }
  };
  FWork.Start(
      [this, options, switches](TPolledProgress& progress) {
        // Options and switches are captured by value because the body can run after Start's
        // parameters are gone.
        TRunOutcome& outcome = *FOutcome;
        try {
          TBackupRunner runner(outcome.Entries(), outcome.Environ());
          runner.SetSettingsFileName(outcome.SettingsFileName());
          runner.SetOptions(options);
          runner.SetProgress(&progress);
          runner.SetInteraction(FInteraction.get());
          runner.SetOutcome(&outcome);
          outcome.Result() = runner.ExecuteBackup(switches);
        } catch (const std::exception& error) {
          // The runner records its own failures; this is what escaped it (memory, a bug).
          outcome.Result().ErrorNo = beBackupFailed;
          outcome.Result().Messages.emplace_back(error.what());
        }
        return outcome.Result();
      },
      prepare);
}

TRunResult TBackgroundRun::Finish() {
  FWork.Finish();
  return FOutcome ? FOutcome->Result() : TRunResult();
}

std::unique_ptr<TRunOutcome> TBackgroundRun::TakeOutcome() {
  FWork.Finish();
  return std::move(FOutcome);
}

}  // namespace kiv
