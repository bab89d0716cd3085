#pragma once
// A run started from a window: the run procedure works on a thread of its own, on copies
// of the entries and the environment taken at the start, so the window stays responsive
// and nothing it does can change what the run reads. The window polls Snapshot() from a
// timer; no callback ever reaches the window from the working thread. Questions a run
// would ask do not arise: the run is silent (its checks end the entry or the run and go
// into the result and the log).

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "automation/ExecuteBackup.h"
#include "engine/records/Progress.h"
#include "settings/BackupInfoList.h"
#include "settings/EnvironData.h"

namespace kiv {

class TBackgroundRun {
 public:
  // What the window shows while it waits.
  struct TSnapshot {
    bool IsDone = false;
    int64_t Max = 0;
    int64_t Position = 0;
    std::string Caption;  // the stage ("スキャン中", ...)
    std::string Text;     // the file being copied
  };

  TBackgroundRun() = default;
  // Waits for the working thread (after asking it to stop).
  ~TBackgroundRun();
  TBackgroundRun(const TBackgroundRun&) = delete;
  TBackgroundRun& operator=(const TBackgroundRun&) = delete;

  // Starts a run of copies of Entries with a copy of Environ. At most one run at a time:
  // starting while one works throws TKivError.
  void Start(const TBackupInfoList& entries, const TEnvironData& environ,
             const std::string& settingsFileName, const TRunOptions& options,
             const TRunSwitches& switches);
  bool IsRunning() const { return FThread.joinable() && !FDone.load(); }
  TSnapshot Snapshot() const;
  // Asks the run to stop at its next check; it then records what it did so far.
  void RequestStop();
  // The plan of a run with IsPreview that waits for its preview, else null. While it is
  // not null the run does nothing and the window may read and change the plan; then
  // AnswerPreview lets the run go on (true) or cancels it (false). A stop request also
  // ends the wait, as a cancel.
  TBackupPlan* PendingPreview() const;
  void AnswerPreview(bool isGoOn);
  // The copies of the entries the run works on (records point to these), in the order
  // given to Start.
  const TBackupInfoList* Entries() const { return FEntries.get(); }
  // After Snapshot().IsDone: waits for the thread and gives the result. An error that
  // ended the run is in the result (beBackupFailed and its message).
  TRunResult Finish();

 private:
  class TPolledProgress : public TProgress {
   public:
    void SetMax(int64_t max) override { FMax = max; }
    void SetPosition(int64_t position) override { FPosition = position; }
    void SetCaption(const std::string& caption) override;
    void SetText(const std::string& text) override;

    std::atomic<int64_t> FMax{0};
    std::atomic<int64_t> FPosition{0};
    mutable std::mutex FMutex;
    std::string FCaption;
    std::string FText;
  };

  // One per run: a stop asked of one run never reaches the next.
  std::unique_ptr<TPolledProgress> FProgress;
  std::unique_ptr<TBackupInfoList> FEntries;
  std::unique_ptr<TEnvironData> FEnviron;
  TRunResult FResult;
  std::atomic<bool> FDone{false};
  // The preview mailbox: the plan the run waits with, and the window's answer.
  mutable std::mutex FPreviewMutex;
  std::condition_variable FPreviewAnswered;
  TBackupPlan* FPreviewPlan = nullptr;
  int FPreviewAnswer = -1;  // -1 none yet, 0 cancel, 1 go on
  std::thread FThread;
};

}  // namespace kiv
