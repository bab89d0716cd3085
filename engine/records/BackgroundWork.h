#pragma once
// Work started from a window: it runs on a thread of its own and the window polls
// Snapshot() from a timer; nothing ever calls into the window from that thread. Every
// program's windows use this one class over their result (a backup run, a restore, a
// decode), so stop, pause and what the window shows behave the same everywhere. Each
// start gets a fresh TPolledProgress: a stop asked of one work never reaches the next.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "engine/records/PolledProgress.h"
#include "platform/KivError.h"

namespace kiv {

// What a window shows while it waits, read from the work's progress.
struct TWorkSnapshot {
  bool IsDone = false;
  int64_t Max = 0;       // bytes planned
  int64_t Position = 0;  // bytes of the files before the current one
  int64_t BytesDone = 0;  // Position + bytes of the current file
  // The bar: BytesDone / Max as a whole percentage, the fraction dropped (99.9 shows 99);
  // 0 while Max is 0.
  int Percent = 0;
  int64_t FilesDone = 0;   // files done so far
  int64_t FilesTotal = 0;  // files planned
  std::string Caption;     // the stage ("スキャン中", ...)
  std::string Text;        // the state line: the file at work
  bool IsMarquee = false;  // no measurable progress (preparing)
  bool IsStopEnabled = true;
  bool IsPaused = false;
  bool IsStopRequested = false;
};

// The snapshot of Progress; IsDone as given.
TWorkSnapshot SnapshotOf(const TPolledProgress& progress, bool isDone);

template <class TResult>
class TBackgroundWork {
 public:
  using TWork = std::function<TResult(TPolledProgress& progress)>;
  // Called on the starting thread with the new progress before the work starts: what the
  // window reaches while the work runs (a run's question mailbox) is made here.
  using TPrepare = std::function<void(TPolledProgress& progress)>;

  // BusyMessage: what a second start while one works throws ("リストア中です").
  explicit TBackgroundWork(std::string busyMessage)
      : FBusyMessage(std::move(busyMessage)), FProgress(std::make_unique<TPolledProgress>()) {}
  // Asks working work to stop and waits for its thread.
  ~TBackgroundWork() {
    if (FThread.joinable()) {
      FProgress->RequestStop();
      FThread.join();
    }
  }
  TBackgroundWork(const TBackgroundWork&) = delete;
  TBackgroundWork& operator=(const TBackgroundWork&) = delete;

  // Runs Work on the working thread with a fresh progress. One at a time: starting while
  // one works throws TKivError with the busy message; a result not taken is dropped.
  void Start(TWork work, const TPrepare& prepare = {}) {
    if (IsRunning()) throw TKivError(FBusyMessage);
    if (FThread.joinable()) FThread.join();
    FProgress = std::make_unique<TPolledProgress>();
    FResult = TResult();
    FError.clear();
    FDone = false;
    if (prepare) prepare(*FProgress);
    FThread = std::thread([this, work = std::move(work)] {
      try {
        FResult = work(*FProgress);
      } catch (const std::exception& error) {
        // The work records its own failures; this is what escaped it.
        FError = error.what();
      }
      FDone.store(true, std::memory_order_release);
    });
  }

  // Working now.
  bool IsRunning() const { return FThread.joinable() && !FDone.load(std::memory_order_acquire); }
  // Started and its result not yet taken by Finish (a window that queues work waits for
  // this, so that no result goes untold).
  bool IsActive() const { return FThread.joinable(); }
  TWorkSnapshot Snapshot() const {
    return SnapshotOf(*FProgress, FDone.load(std::memory_order_acquire));
  }
  // The progress the window polls (stop, pause, what the progress window shows); valid
  // from Start until the next Start.
  TPolledProgress& Progress() { return *FProgress; }

  // Stop at the next check; also ends a pause.
  void RequestStop() { FProgress->RequestStop(); }
  // Holds the work at its next check until resumed or stopped.
  void SetPaused(bool paused) { FProgress->SetPaused(paused); }
  bool IsPaused() const { return FProgress->IsPaused(); }

  // Waits for the thread and gives the result; Error (when given) receives the message
  // of an error that ended the work, else empty.
  TResult Finish(std::string* error = nullptr) {
    if (FThread.joinable()) FThread.join();
    if (error != nullptr) *error = FError;
    return std::move(FResult);
  }

 private:
  std::string FBusyMessage;
  std::unique_ptr<TPolledProgress> FProgress;
  TResult FResult{};
  std::string FError;
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

}  // namespace kiv
