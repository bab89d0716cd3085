#pragma once
// Progress of a command-line run on the terminal: one line on standard error, rewritten in
// place ("\r", then clear to the end of the line) at most five times a second, with the
// files and bytes done of the planned total, the rate and the time still to go; a final
// newline when the run ends. Only when standard error is a terminal: from cron, a systemd
// timer or with the output in a file, MakeTerminalProgress gives null and the output stays
// exactly as it was. Shared by the command lines of the backup, restore and decode tools.
//
// The display hooks may be called from several threads at once (the copy step copies on
// several): the counts are atomics and one thread draws at a time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/records/Progress.h"

namespace kiv {

// What the line shows.
struct TTerminalCounts {
  int64_t FilesDone = 0;
  int64_t FilesTotal = 0;  // 0: not known yet (the run is still preparing)
  int64_t BytesDone = 0;
  int64_t BytesTotal = 0;
  double BytesPerSecond = 0;  // 0: not known yet
};

// The text of the line, without "\r" and the clearing: the stage, then once totals are
// known "12/345 ファイル  1.2 MB/3.4 GB  45.6 MB/s  残り 0:01:23" (rate and time left
// only when a rate is known). Columns > 0 cuts it to fit that many terminal columns (wide
// characters take two), so the line never wraps and "\r" always reaches its start.
std::string TerminalProgressLine(const std::string& stage, const TTerminalCounts& counts,
                                 int columns = 0);

class TTerminalProgress : public TProgress {
 public:
  using TWrite = std::function<void(std::string_view)>;
  using TNow = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::chrono::milliseconds kInterval{200};  // five lines a second at most

  // Writes through Write (the whole line each time), at most once per kInterval by Now,
  // the line cut to Columns (0: not cut).
  TTerminalProgress(TWrite write, TNow now, int columns = 0);
  // Ends the line (Finish).
  ~TTerminalProgress() override;
  TTerminalProgress(const TTerminalProgress&) = delete;
  TTerminalProgress& operator=(const TTerminalProgress&) = delete;

  void SetMax(int64_t max) override;
  void SetPosition(int64_t position) override;
  void AddFileSize(int64_t bytes) override;
  void SetFileMax(int64_t files) override;
  void SetFilePosition(int64_t files) override;
  void SetCaption(const std::string& caption) override;

  // The counts as the line would show them now.
  TTerminalCounts Counts() const;
  // Draws the line once more with the final counts (whatever the interval) and ends it
  // with a newline, when anything was drawn; afterwards nothing more is written.
  void Finish();

 private:
  // Draws when kInterval has passed since the last line (or Force).
  void Draw(bool force);

  TWrite FWrite;
  TNow FNow;
  int FColumns = 0;
  std::atomic<int64_t> FMax{0};
  std::atomic<int64_t> FPosition{0};
  std::atomic<int64_t> FFileBytes{0};
  std::atomic<int64_t> FFileMax{0};
  std::atomic<int64_t> FFilePosition{0};
  std::mutex FDrawMutex;  // guards the fields below
  std::string FStage;
  std::chrono::steady_clock::time_point FStart{};  // when the byte total became known
  std::chrono::steady_clock::time_point FLastDraw{};
  bool FIsDrawn = false;
  bool FIsFinished = false;
};

// The progress line for a command-line run when standard error is a terminal; null when it
// is not, so the caller passes no progress at all and the run's output stays as it was.
std::unique_ptr<TTerminalProgress> MakeTerminalProgress();

}  // namespace kiv
