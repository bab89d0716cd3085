#pragma once
// A progress object that a window reads instead of being called: the engine's worker sets
// numbers and texts (atomics, texts under a small lock), and the window polls State() on
// its timer. Every change bumps a counter, so a poll that finds the counter unchanged has
// nothing to draw and a window repaints only what moved, never once per file.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/records/Progress.h"

namespace kiv {

// The bar's whole percentage: (position + bytes of the current file) of max, the fraction
// dropped (99.9 gives 99); 0 when max is not positive; never outside 0..100.
int ProgressPercent(int64_t max, int64_t position, int64_t fileBytes = 0);

class TPolledProgress : public TProgress {
 public:
  struct TState {
    uint64_t Generation = 0;  // changes whenever anything below changed
    int64_t Max = 0;
    int64_t Position = 0;   // bytes done before the current file
    int64_t FileBytes = 0;  // bytes of the current file done so far
    int64_t FileMax = 0;       // files the copy step plans
    int64_t FilePosition = 0;  // files of the copy step done
    bool IsMarquee = false;
    bool IsStopEnabled = true;
    std::string Caption;  // the stage ("コピー中", "世代管理", ...)
    std::string Text;     // the state line (file being copied, "世代管理中...")

    int Percent() const { return ProgressPercent(Max, Position, FileBytes); }
  };

  void SetMax(int64_t max) override;
  // A new position starts a new file: the bytes of the current file go back to 0.
  void SetPosition(int64_t position) override;
  void AddFileSize(int64_t bytes) override;
  void SetMarquee(bool marquee) override;
  void SetCaption(const std::string& caption) override;
  void SetText(const std::string& text) override;
  void SetStopEnabled(bool enabled) override;
  void SetFileMax(int64_t files) override;
  void SetFilePosition(int64_t files) override;

  // Cheap: only the counter. Compare with the last State().Generation before reading all.
  uint64_t Generation() const { return FGeneration.load(std::memory_order_acquire); }
  TState State() const;

 private:
  void Changed() { FGeneration.fetch_add(1, std::memory_order_release); }

  std::atomic<uint64_t> FGeneration{0};
  std::atomic<int64_t> FMax{0};
  std::atomic<int64_t> FPosition{0};
  std::atomic<int64_t> FFileBytes{0};
  std::atomic<int64_t> FFileMax{0};
  std::atomic<int64_t> FFilePosition{0};
  std::atomic<bool> FIsMarquee{false};
  std::atomic<bool> FIsStopEnabled{true};
  mutable std::mutex FTextMutex;
  std::string FCaption;
  std::string FText;
};

}  // namespace kiv
