#pragma once
// What KivDecode's window does with paths dropped on it or opened, without the window:
// a decode runs one at a time, paths given meanwhile wait their turn in the order they
// came, the key is asked before the first decode that needs it (a cancelled key decodes
// nothing), and when a decode ends its failures, and the files it left alone for want of
// a proven key, are told before the next one starts.
// Questions go through TAsker; the window starts each decode this gives it on its
// working thread and reports its end.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "decode/job/DecodeJob.h"
#include "decode/model/DecodeFormModel.h"
#include "ui/model/Asker.h"

namespace kiv::decode {

// One decode to start: the settings it runs with and its paths.
struct TDecodeOrder {
  TDecodeSettings Settings;
  std::vector<std::string> Paths;
};

class TDecodeQueue {
 public:
  TDecodeQueue(TDecodeFormModel& model, TAsker& asker);

  // Paths to decode. While a decode works they wait; otherwise the key is asked first
  // when none is known. Gives the decode to start now, or nothing (waiting, no paths, or
  // the key was not typed). A decode given counts as working until Finished.
  std::optional<TDecodeOrder> Add(const std::vector<std::string>& paths);

  // The decode ended; Error: what kept it from starting, else empty. Tells the error or
  // the failures, sets StatusText to the line of the status bar and gives the next decode
  // to start, if any paths wait.
  std::optional<TDecodeOrder> Finished(const TDecodeResult& result, const std::string& error,
                                       std::string& statusText);

  bool IsWorking() const { return FIsWorking; }
  std::size_t WaitingCount() const { return FWaiting.size(); }

 private:
  // The decode of Paths if it may start now (key known or typed).
  std::optional<TDecodeOrder> StartNow(const std::vector<std::string>& paths);

  TDecodeFormModel& FModel;
  TAsker& FAsker;
  bool FIsWorking = false;
  std::deque<std::vector<std::string>> FWaiting;
};

}  // namespace kiv::decode
