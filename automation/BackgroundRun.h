#pragma once
// A run started from a window: the run procedure works on a thread of its own, on copies
// of the entries and the environment taken at the start, so the window stays responsive
// and nothing it does can change what the run reads. The window polls Snapshot() from a
// timer; no callback ever reaches the window from the working thread. Questions a run
// would ask do not arise: the run is silent (its checks end the entry or the run and go
// into the result and the log).

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "automation/ExecuteBackup.h"
#include "engine/records/PolledProgress.h"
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
  // The progress the window polls (stop, pause, what "コピー中" shows); null before Start.
  TPolledProgress* Progress() const { return FProgress.get(); }
  // Asks the run to stop at its next check; it then records what it did so far.
  void RequestStop();
  // After Snapshot().IsDone: waits for the thread and gives the result. An error that
  // ended the run is in the result (beBackupFailed and its message).
  TRunResult Finish();

 private:
  // One per run: a stop asked of one run never reaches the next.
  std::unique_ptr<TPolledProgress> FProgress;
  std::unique_ptr<TBackupInfoList> FEntries;
  std::unique_ptr<TEnvironData> FEnviron;
  TRunResult FResult;
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

}  // namespace kiv
