/*
 * Copies one State() reading of the progress into the snapshot a window shows; the pause and stop
 * flags are read from the progress itself, after that copy.
 */
#include "engine/records/BackgroundWork.h"

namespace kiv {

TWorkSnapshot SnapshotOf(const TPolledProgress& progress, bool isDone) {
  const TPolledProgress::TState state = progress.State();
  TWorkSnapshot snapshot;
  snapshot.IsDone = isDone;
  snapshot.Max = state.Max;
  snapshot.Position = state.Position;
  // Adds the current file's bytes to the finished files: Position 1000 with FileBytes 250 gives
  // 1250.
  snapshot.BytesDone = state.Position + state.FileBytes;
  snapshot.Percent = state.Percent();
  snapshot.FilesDone = state.FilePosition;
  snapshot.FilesTotal = state.FileMax;
  snapshot.Caption = state.Caption;
  snapshot.Text = state.Text;
  snapshot.IsMarquee = state.IsMarquee;
  snapshot.IsStopEnabled = state.IsStopEnabled;
  snapshot.IsPaused = progress.IsPaused();
  snapshot.IsStopRequested = progress.IsStop();
  return snapshot;
}

}  // namespace kiv
