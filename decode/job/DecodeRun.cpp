/*
 * Runs one TDecodeJob on a worker thread and shares its progress through a polled object. Max and
 * Position are atomics, the text sits behind a mutex, and FDone is set last. Finish joins the
 * thread before FResult and FError are read, and the destructor asks the job to stop and then
 * joins.
 */
#include "decode/job/DecodeRun.h"

#include <exception>

#include "platform/KivError.h"

namespace kiv::decode {

void TDecodeRun::TPolledProgress::SetText(const std::string& text) {
  const std::lock_guard lock(FMutex);
  FText = text;
}

std::string TDecodeRun::TPolledProgress::Text() const {
  const std::lock_guard lock(FMutex);
  return FText;
}

TDecodeRun::~TDecodeRun() {
  if (FThread.joinable()) {
    FProgress->RequestStop();
    FThread.join();
  }
}

void TDecodeRun::Start(const TDecodeSettings& settings, const std::vector<std::string>& paths,
                       TFileSystem& fileSystem) {
  if (FThread.joinable()) throw TKivError("復号中です");
  FProgress = std::make_unique<TPolledProgress>();
  FResult = TDecodeResult();
  FError.clear();
  FDone = false;
  // Settings and paths are copied into the thread, but fileSystem is held by reference and so must
  // outlive it.
  FThread = std::thread([this, settings, paths, &fileSystem] {
    try {
      FResult = TDecodeJob(settings, FProgress.get(), fileSystem).Run(paths);
    } catch (const std::exception& error) {
      FError = error.what();
    }
    FDone = true;
  });
}

TDecodeRun::TSnapshot TDecodeRun::Snapshot() const {
  TSnapshot snapshot;
  if (!FProgress) return snapshot;
  snapshot.IsDone = FDone.load();
  snapshot.Max = FProgress->Max;
  snapshot.Position = FProgress->Position;
  snapshot.Text = FProgress->Text();
  return snapshot;
}

void TDecodeRun::RequestStop() {
  if (FProgress) FProgress->RequestStop();
}

TDecodeResult TDecodeRun::Finish(std::string* error) {
  // Joining first makes the thread's FResult and FError visible here and leaves IsActive false, so
  // Start may run again.
  if (FThread.joinable()) FThread.join();
  if (error != nullptr) *error = FError;
  return std::move(FResult);
}

}  // namespace kiv::decode
