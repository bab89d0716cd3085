#pragma once
// A run started from a window: the run procedure works on a thread of its own, on copies
// of the entries and the environment taken at the start (held by the run's TRunOutcome),
// so the window stays responsive and nothing it does can change what the run reads. The
// window polls Snapshot() and Mailbox() from a timer; no callback ever reaches the window
// from the working thread. A silent run asks nothing (its checks end the entry or the run
// and go into the result and the log); a visible one asks through Mailbox(): a failed
// check, the cipher key, the overwrite question. The thread, stop, pause and the snapshot
// are those of every window's work (engine/records/BackgroundWork); this class adds what
// only a backup run has: its copies, its outcome and its question mailbox.

#include <memory>
#include <string>

#include "automation/ExecuteBackup.h"
#include "automation/RunInteraction.h"
#include "automation/RunOutcome.h"
#include "engine/records/BackgroundWork.h"
#include "engine/records/PolledProgress.h"
#include "settings/BackupInfoList.h"
#include "settings/EnvironData.h"

namespace kiv {

class TBackgroundRun {
 public:
  // What the window shows while it waits.
  using TSnapshot = TWorkSnapshot;

  TBackgroundRun();
  // Waits for the working thread (after asking it to stop).
  ~TBackgroundRun();
  TBackgroundRun(const TBackgroundRun&) = delete;
  TBackgroundRun& operator=(const TBackgroundRun&) = delete;

  // Starts a run of copies of Entries with a copy of Environ. At most one run at a time:
  // starting while one works throws TKivError. A visible run (Switches.IsSilent false)
  // asks its questions through Mailbox().
  void Start(const TBackupInfoList& entries, const TEnvironData& environ,
             const std::string& settingsFileName, const TRunOptions& options,
             const TRunSwitches& switches);
  bool IsRunning() const { return FWork.IsRunning(); }
  TSnapshot Snapshot() const { return FWork.Snapshot(); }
  // The progress the window polls (stop, pause, what "コピー中" shows); a new one per run,
  // valid from Start until the next Start.
  TPolledProgress& Progress() { return FWork.Progress(); }
  // Asks the run to stop at its next check; it then records what it did so far. Also
  // ends a pause and closes an open question.
  void RequestStop() { FWork.RequestStop(); }
  // Holds the run at its next check (between files, inside a file's copy) until resumed
  // or stopped: the destination stops growing meanwhile.
  void SetPaused(bool paused) { FWork.SetPaused(paused); }
  bool IsPaused() const { return FWork.IsPaused(); }
  // The questions of the running visible run; valid from Start until the next Start.
  TRunMailbox& Mailbox() { return *FMailbox; }
  // Whether a visible run shows its preview through the mailbox (default off: the preview
  // hook goes straight on). Takes effect at the next Start.
  void SetIsPreviewShown(bool value) { FIsPreviewShown = value; }
  // After Snapshot().IsDone: waits for the thread and gives the result. An error that
  // ended the run is in the result (beBackupFailed and its message). The log record and
  // the database were written before IsDone became true.
  TRunResult Finish();
  // After Finish: hands over everything the run left (entries, result, file lists) to
  // the result display; null when there is no finished run or it was taken already.
  std::unique_ptr<TRunOutcome> TakeOutcome();

 private:
  TBackgroundWork<TRunResult> FWork{"バックアップを実行中です"};
  // One per run, made at its start: nothing of one run reaches the next.
  std::unique_ptr<TRunMailbox> FMailbox;
  std::unique_ptr<TMailboxInteraction> FInteraction;
  std::unique_ptr<TRunOutcome> FOutcome;
  bool FIsPreviewShown = false;
};

}  // namespace kiv
