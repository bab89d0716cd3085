#include "decode/model/DecodeQueue.h"

namespace kiv::decode {

TDecodeQueue::TDecodeQueue(TDecodeFormModel& model, TAsker& asker) : FModel(model), FAsker(asker) {}

std::optional<TDecodeOrder> TDecodeQueue::Add(const std::vector<std::string>& paths) {
  if (paths.empty()) return std::nullopt;
  if (FIsWorking) {
    FWaiting.push_back(paths);
    return std::nullopt;
  }
  return StartNow(paths);
}

std::optional<TDecodeOrder> TDecodeQueue::StartNow(const std::vector<std::string>& paths) {
  if (!FModel.HasKey()) {
    // Without a key nothing is decoded: an empty key is typed as an empty field and OK.
    const std::optional<std::string> key = FAsker.AskCipherKey();
    if (!key) return std::nullopt;
    // The dialog refuses such a key already; a refusal here is told all the same.
    if (const std::string refusal = FModel.SetSessionKey(*key); !refusal.empty()) {
      FAsker.ShowError(refusal);
      return std::nullopt;
    }
  }
  FIsWorking = true;
  return TDecodeOrder{FModel.DecodeSettings(), paths};
}

std::optional<TDecodeOrder> TDecodeQueue::Finished(const TDecodeResult& result,
                                                   const std::string& error,
                                                   std::string& statusText) {
  FIsWorking = false;
  statusText = error.empty() ? TDecodeFormModel::SummaryText(result) : error;
  if (!error.empty()) {
    FAsker.ShowError(error);
  } else if (!result.Failures.empty()) {
    FAsker.ShowError(TDecodeFormModel::FailureText(result));
  }
  // Existing files a decode left alone because nothing proved the key are a warning.
  if (error.empty() && !result.KeptFiles.empty()) FAsker.ShowWarning(TDecodeFormModel::KeptText(result));
  // Paths that waited run in turn; one whose key was not typed gives way to the next, so
  // nothing waits for an end that never comes.
  while (!FWaiting.empty()) {
    const std::vector<std::string> paths = std::move(FWaiting.front());
    FWaiting.pop_front();
    if (std::optional<TDecodeOrder> order = StartNow(paths)) return order;
  }
  return std::nullopt;
}

}  // namespace kiv::decode
