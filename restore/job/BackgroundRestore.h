#pragma once
// A restore started from the window: the job works on a thread of its own and the window
// polls Snapshot() from a timer; nothing reaches the window from the working thread. The
// questions of a restore (entries, keys) are asked before it starts.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/records/PolledProgress.h"
#include "restore/job/RestoreJob.h"

namespace kiv {

class TBackgroundRestore {
 public:
  struct TSnapshot {
    bool IsDone = false;
    int Percent = 0;  // of the bytes planned; -1 while nothing measurable goes on
    std::string Caption;
    std::string Text;
  };
  using TWork = std::function<TRestoreResult(TProgress& progress)>;

  TBackgroundRestore() = default;
  // Asks the work to stop and waits for the thread.
  ~TBackgroundRestore();
  TBackgroundRestore(const TBackgroundRestore&) = delete;
  TBackgroundRestore& operator=(const TBackgroundRestore&) = delete;

  // Runs Work on the working thread. One at a time: starting while one works throws
  // TKivError.
  void Start(TWork work);
  bool IsRunning() const { return FThread.joinable() && !FDone.load(); }
  TSnapshot Snapshot() const;
  void RequestStop();
  // The progress the progress window polls; valid from Start() until the next Start().
  TPolledProgress* Progress() const { return FProgress.get(); }
  // After Snapshot().IsDone: waits for the thread; gives the result, and in Error the
  // message of an error that ended the work (empty when none).
  TRestoreResult Finish(std::string& error);

 private:
  // One per restore: a stop asked of one never reaches the next.
  std::unique_ptr<TPolledProgress> FProgress;
  TRestoreResult FResult;
  std::string FError;
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

}  // namespace kiv
