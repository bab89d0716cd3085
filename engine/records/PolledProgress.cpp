/*
 * Implements the polled progress. Each setter swaps the new value into its atomic and bumps the
 * generation only when the old value differed, so repeated identical calls cost a poller nothing.
 * Texts are compared and replaced under FTextMutex, and Changed runs after the lock is released.
 * State copies every field into one snapshot for the window.
 */
#include "engine/records/PolledProgress.h"

#include <algorithm>

namespace kiv {

// For example, max 200, position 150 and fileBytes 49 give 199 / 200 * 100 = 99.5, which becomes
// 99.
int ProgressPercent(int64_t max, int64_t position, int64_t fileBytes) {
  if (max <= 0) return 0;
  // In floating point: bytes * 100 overflows 64 bits beyond 92 PB, a double never does.
  const double percent = (static_cast<double>(position) + static_cast<double>(fileBytes)) /
                         static_cast<double>(max) * 100.0;
  // The clamp catches a position past max or a negative one. The cast then drops the fraction.
  return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

void TPolledProgress::SetMax(int64_t max) {
  if (FMax.exchange(max) != max) Changed();
}

void TPolledProgress::SetPosition(int64_t position) {
  const bool moved = FPosition.exchange(position) != position;
  // The exchange sits left of || so it always runs: the current file's bytes are reset even when
  // the position did not move.
  if ((FFileBytes.exchange(0) != 0) || moved) Changed();
}

void TPolledProgress::AddFileSize(int64_t bytes) {
  // Stores Bytes as the current file's count so far, replacing the previous value rather than
  // adding to it.
  if (FFileBytes.exchange(bytes) != bytes) Changed();
}

void TPolledProgress::SetMarquee(bool marquee) {
  if (FIsMarquee.exchange(marquee) != marquee) Changed();
}

void TPolledProgress::SetStopEnabled(bool enabled) {
  if (FIsStopEnabled.exchange(enabled) != enabled) Changed();
}

void TPolledProgress::SetFileMax(int64_t files) {
  if (FFileMax.exchange(files) != files) Changed();
}

void TPolledProgress::SetFilePosition(int64_t files) {
  if (FFilePosition.exchange(files) != files) Changed();
}

void TPolledProgress::SetCaption(const std::string& caption) {
  {
    std::lock_guard lock(FTextMutex);
    if (FCaption == caption) return;
    FCaption = caption;
  }
  Changed();
}

void TPolledProgress::SetText(const std::string& text) {
  {
    std::lock_guard lock(FTextMutex);
    if (FText == text) return;
    FText = text;
  }
  Changed();
}

TPolledProgress::TState TPolledProgress::State() const {
  TState state;
  // The counter first: a change racing with this read bumps it again, so the next poll
  // reads once more rather than missing it.
  state.Generation = Generation();
  state.Max = FMax.load();
  state.Position = FPosition.load();
  state.FileBytes = FFileBytes.load();
  state.FileMax = FFileMax.load();
  state.FilePosition = FFilePosition.load();
  state.IsMarquee = FIsMarquee.load();
  state.IsStopEnabled = FIsStopEnabled.load();
  // Taken under the setters' lock, so Caption and Text are copied whole and never while being
  // assigned.
  std::lock_guard lock(FTextMutex);
  state.Caption = FCaption;
  state.Text = FText;
  return state;
}

}  // namespace kiv
