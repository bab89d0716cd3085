#include "restore/job/BackgroundRestore.h"

#include <algorithm>

#include "platform/KivError.h"

namespace kiv {

void TBackgroundRestore::TPolled::SetCaption(const std::string& caption) {
  std::lock_guard<std::mutex> lock(FMutex);
  FCaption = caption;
}

void TBackgroundRestore::TPolled::SetText(const std::string& text) {
  std::lock_guard<std::mutex> lock(FMutex);
  FText = text;
}

TBackgroundRestore::~TBackgroundRestore() {
  if (FThread.joinable()) {
    FProgress->RequestStop();
    FThread.join();
  }
}

void TBackgroundRestore::Start(TWork work) {
  if (IsRunning()) throw TKivError("リストア中です");
  if (FThread.joinable()) FThread.join();
  FProgress = std::make_unique<TPolled>();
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
  const int64_t max = FProgress->FMax.load();
  const int64_t done = FProgress->FPosition.load() + FProgress->FFileBytes.load();
  if (FProgress->FIsMarquee.load() || max <= 0) {
    snapshot.Percent = FProgress->FIsMarquee.load() ? -1 : 0;
  } else {
    snapshot.Percent = static_cast<int>(std::clamp<int64_t>(done * 100 / max, 0, 100));
  }
  std::lock_guard<std::mutex> lock(FProgress->FMutex);
  snapshot.Caption = FProgress->FCaption;
  snapshot.Text = FProgress->FText;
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
