#pragma once
// A decode started from the window: the job works on a thread of its own; the window
// polls Snapshot() from a timer and nothing ever calls into the window from that thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decode/job/DecodeJob.h"
#include "engine/records/Progress.h"

namespace kiv::decode {

class TDecodeRun {
 public:
  struct TSnapshot {
    bool IsDone = false;
    int64_t Max = 0;
    int64_t Position = 0;
    std::string Text;  // the file being decoded
  };

  TDecodeRun() = default;
  // Asks a working decode to stop and waits for it.
  ~TDecodeRun();
  TDecodeRun(const TDecodeRun&) = delete;
  TDecodeRun& operator=(const TDecodeRun&) = delete;

  // Starts decoding Paths with Settings. One decode at a time: throws TKivError while
  // one works or its result has not been taken with Finish.
  void Start(const TDecodeSettings& settings, const std::vector<std::string>& paths,
             TFileSystem& fileSystem = TFileSystem::Default());
  // Started and not yet finished.
  bool IsActive() const { return FThread.joinable(); }
  TSnapshot Snapshot() const;
  void RequestStop();
  // After Snapshot().IsDone: waits for the thread and gives the result. Error: the
  // message of what kept the decode from starting (no destination folder), else empty.
  TDecodeResult Finish(std::string* error = nullptr);

 private:
  class TPolledProgress : public TProgress {
   public:
    void SetMax(int64_t max) override { Max = max; }
    void SetPosition(int64_t position) override { Position = position; }
    void SetText(const std::string& text) override;
    std::string Text() const;

    std::atomic<int64_t> Max{0};
    std::atomic<int64_t> Position{0};

   private:
    mutable std::mutex FMutex;
    std::string FText;
  };

  std::unique_ptr<TPolledProgress> FProgress;
  TDecodeResult FResult;
  std::string FError;
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

}  // namespace kiv::decode
