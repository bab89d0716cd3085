#include "automation/BackgroundRun.h"

#include "platform/KivError.h"

namespace kiv {

void TBackgroundRun::TPolledProgress::SetCaption(const std::string& caption) {
  std::lock_guard lock(FMutex);
  FCaption = caption;
}

void TBackgroundRun::TPolledProgress::SetText(const std::string& text) {
  std::lock_guard lock(FMutex);
  FText = text;
}

TBackgroundRun::~TBackgroundRun() {
  if (FThread.joinable()) {
    RequestStop();
    FThread.join();
  }
}

void TBackgroundRun::Start(const TBackupInfoList& entries, const TEnvironData& environ,
                           const std::string& settingsFileName, const TRunOptions& options,
                           const TRunSwitches& switches) {
  if (FThread.joinable()) throw TKivError("バックアップを実行中です");
  FEntries = std::make_unique<TBackupInfoList>();
  for (int i = 0; i < entries.Count(); ++i) {
    auto copy = std::make_unique<TBackupInfo>();
    copy->Assign(entries[i]);
    FEntries->Add(std::move(copy));
  }
  FEnviron = std::make_unique<TEnvironData>(environ);
  FProgress = std::make_unique<TPolledProgress>();
  FResult = TRunResult();
  FDone = false;
  FThread = std::thread([this, settingsFileName, options, switches] {
    try {
      TBackupRunner runner(*FEntries, *FEnviron);
      runner.SetSettingsFileName(settingsFileName);
      runner.SetOptions(options);
      runner.SetProgress(FProgress.get());
      runner.SetPreview([this](TBackupPlan& plan) {
        std::unique_lock lock(FPreviewMutex);
        FPreviewPlan = &plan;
        FPreviewAnswer = -1;
        // A stop asked meanwhile counts as a cancel; the flag is polled because the
        // progress object has no way to wake this wait.
        while (FPreviewAnswer < 0 && !FProgress->IsStop()) {
          FPreviewAnswered.wait_for(lock, std::chrono::milliseconds(100));
        }
        FPreviewPlan = nullptr;
        return FPreviewAnswer == 1;
      });
      FResult = runner.ExecuteBackup(switches);
    } catch (const std::exception& error) {
      // The runner records its own failures; this is what escaped it (memory, a bug).
      FResult.ErrorNo = beBackupFailed;
      FResult.Messages.emplace_back(error.what());
    }
    FDone = true;
  });
}

TBackgroundRun::TSnapshot TBackgroundRun::Snapshot() const {
  TSnapshot snapshot;
  snapshot.IsDone = FDone.load();
  if (!FProgress) return snapshot;
  snapshot.Max = FProgress->FMax.load();
  snapshot.Position = FProgress->FPosition.load();
  std::lock_guard lock(FProgress->FMutex);
  snapshot.Caption = FProgress->FCaption;
  snapshot.Text = FProgress->FText;
  return snapshot;
}

void TBackgroundRun::RequestStop() {
  if (FProgress) FProgress->RequestStop();
  FPreviewAnswered.notify_all();
}

TBackupPlan* TBackgroundRun::PendingPreview() const {
  std::lock_guard lock(FPreviewMutex);
  return FPreviewAnswer < 0 ? FPreviewPlan : nullptr;
}

void TBackgroundRun::AnswerPreview(bool isGoOn) {
  {
    std::lock_guard lock(FPreviewMutex);
    if (FPreviewPlan == nullptr) return;
    FPreviewAnswer = isGoOn ? 1 : 0;
  }
  FPreviewAnswered.notify_all();
}

TRunResult TBackgroundRun::Finish() {
  if (FThread.joinable()) FThread.join();
  return FResult;
}

}  // namespace kiv
