/*
 * Runs one restore at a time on its own std::thread. Start resets the progress, result, error and
 * done flag, and then launches the work. The thread stores the work's result, or the message of a
 * std::exception, and sets FDone last. Snapshot reads the progress state for a polling timer, and
 * Finish joins the thread before handing over the result and the error.
 */
#include "restore/job/BackgroundRestore.h"

#include "platform/KivError.h"

namespace kiv {

TBackgroundRestore::~TBackgroundRestore() {
  if (FThread.joinable()) {
    FProgress->RequestStop();
    FThread.join();
  }
}

void TBackgroundRestore::Start(TWork work) {
  if (IsRunning()) throw TKivError("リストア中です");
  // A finished thread is still joinable, so it must be joined before FThread is assigned again;
  // assigning to a joinable std::thread calls std::terminate.
  if (FThread.joinable()) FThread.join();
  FProgress = std::make_unique<TPolledProgress>();
  FResult = TRestoreResult();
  FError.clear();
  FDone = false;
  FThread = std::thread([this, work = std::move(work)] {
    try {
      FResult = work(*FProgress);
    } catch (const std::exception& error) {
      FError = error.what();
    }
    FDone = true;
  });
}

TBackgroundRestore::TSnapshot TBackgroundRestore::Snapshot() const {
  TSnapshot snapshot;
  if (!FProgress) return snapshot;
  snapshot.IsDone = FDone.load();
  const TPolledProgress::TState state = FProgress->State();
  snapshot.Percent = state.IsMarquee ? -1 : state.Percent();
  snapshot.Caption = state.Caption;
  snapshot.Text = state.Text;
  return snapshot;
}

void TBackgroundRestore::RequestStop() {
  if (FProgress) FProgress->RequestStop();
}

TRestoreResult TBackgroundRestore::Finish(std::string& error) {
  if (FThread.joinable()) FThread.join();
  error = FError;
  return FResult;
}

}  // namespace kiv
