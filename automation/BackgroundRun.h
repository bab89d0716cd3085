#pragma once
// A run started from a window: the run procedure works on a thread of its own, on copies
// of the entries and the environment taken at the start (held by the run's TRunOutcome),
// so the window stays responsive and nothing it does can change what the run reads. The
// window polls Snapshot() and Mailbox() from a timer; no callback ever reaches the window
// from the working thread. A silent run asks nothing (its checks end the entry or the run
// and go into the result and the log); a visible one asks through Mailbox(): a failed
// check, the cipher key, the overwrite question.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "automation/ExecuteBackup.h"
#include "automation/RunInteraction.h"
#include "automation/RunOutcome.h"
#include "engine/records/Progress.h"
#include "settings/BackupInfoList.h"
#include "settings/EnvironData.h"

namespace kiv {

class TBackgroundRun {
 public:
  // What the window shows while it waits.
  struct TSnapshot {
    bool IsDone = false;
    int64_t Max = 0;       // bytes planned (the whole copy step)
    int64_t Position = 0;  // bytes of the files before the current one
    std::string Caption;   // the stage ("スキャン中", ...)
    std::string Text;      // the state line: the file being copied, the folder scanned
    // The bar: (Position + bytes of the current file) / Max as a whole percentage, the
    // fraction dropped (99.9 shows 99); 0 while Max is 0.
    int Percent = 0;
    int64_t BytesDone = 0;   // Position + bytes of the current file
    int64_t FilesDone = 0;   // files of the copy step done so far
    int64_t FilesTotal = 0;  // files the copy step plans
    bool IsMarquee = false;  // no measurable progress (preparing)
    bool IsStopEnabled = true;
    bool IsPaused = false;
    bool IsStopRequested = false;
  };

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
  bool IsRunning() const { return FThread.joinable() && !FDone.load(); }
  TSnapshot Snapshot() const;
  // Asks the run to stop at its next check; it then records what it did so far. Also
  // ends a pause and closes an open question.
  void RequestStop();
  // Holds the run at its next check (between files, inside a file's copy) until resumed
  // or stopped: the destination stops growing meanwhile.
  void SetPaused(bool paused);
  bool IsPaused() const;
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
  class TPolledProgress : public TProgress {
   public:
    void SetMax(int64_t max) override { FMax = max; }
    void SetPosition(int64_t position) override;
    void AddFileSize(int64_t bytes) override { FFileBytes = bytes; }
    void SetMarquee(bool marquee) override { FIsMarquee = marquee; }
    void SetStopEnabled(bool enabled) override { FIsStopEnabled = enabled; }
    void SetFileMax(int64_t files) override { FFileMax = files; }
    void SetFilePosition(int64_t files) override { FFilePosition = files; }
    void SetCaption(const std::string& caption) override;
    void SetText(const std::string& text) override;

    std::atomic<int64_t> FMax{0};
    std::atomic<int64_t> FPosition{0};
    std::atomic<int64_t> FFileBytes{0};  // of the current file
    std::atomic<int64_t> FFileMax{0};
    std::atomic<int64_t> FFilePosition{0};
    std::atomic<bool> FIsMarquee{false};
    std::atomic<bool> FIsStopEnabled{true};
    mutable std::mutex FMutex;
    std::string FCaption;
    std::string FText;
  };

  // One per run: a stop asked of one run never reaches the next.
  std::unique_ptr<TPolledProgress> FProgress;
  std::unique_ptr<TRunMailbox> FMailbox;
  std::unique_ptr<TMailboxInteraction> FInteraction;
  std::unique_ptr<TRunOutcome> FOutcome;
  bool FIsPreviewShown = false;
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

}  // namespace kiv
