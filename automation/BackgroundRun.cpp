#include "automation/BackgroundRun.h"

#include "platform/KivError.h"

namespace kiv {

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
  const TPolledProgress::TState state = FProgress->State();
  snapshot.Max = state.Max;
  snapshot.Position = state.Position;
  snapshot.Caption = state.Caption;
  snapshot.Text = state.Text;
  return snapshot;
}

void TBackgroundRun::RequestStop() {
  if (FProgress) FProgress->RequestStop();
}

TRunResult TBackgroundRun::Finish() {
  if (FThread.joinable()) FThread.join();
  return FResult;
}

}  // namespace kiv
