#include "automation/TerminalProgress.h"

#include <cstdio>

#include "platform/Terminal.h"

namespace kiv {
namespace {

constexpr int kStandardError = 2;

// "999 B", "1.5 KB", "12.3 MB", "1.0 GB", ...: three significant places are enough for a
// line that changes five times a second.
std::string SizeText(double bytes) {
  static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 5) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

std::string DurationText(double seconds) {
  const auto total = static_cast<long long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

// The terminal columns of the UTF-8 character starting at Text[At], and its byte length.
// CJK and other wide characters take two columns; that covers the texts of this suite.
int CharColumns(const std::string& text, size_t at, size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (at + length > text.size()) length = text.size() - at;
  if (lead < 0x80) return 1;
  char32_t code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < length; ++k) code = (code << 6) | (text[at + k] & 0x3F);
  return code >= 0x1100 ? 2 : 1;
}

// Text cut to Columns terminal columns, never inside a character.
std::string CutToColumns(const std::string& text, int columns) {
  int used = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t length = 0;
    const int width = CharColumns(text, at, length);
    if (used + width > columns) break;
    used += width;
    at += length;
  }
  return text.substr(0, at);
}

}  // namespace

std::string TerminalProgressLine(const std::string& stage, const TTerminalCounts& counts,
                                 int columns) {
  std::string line = stage;
  if (counts.FilesTotal > 0 || counts.BytesTotal > 0) {
    if (!line.empty()) line += "  ";
    line += std::to_string(counts.FilesDone) + "/" + std::to_string(counts.FilesTotal) +
            " ファイル  " + SizeText(static_cast<double>(counts.BytesDone)) + "/" +
            SizeText(static_cast<double>(counts.BytesTotal));
    if (counts.BytesPerSecond > 0) {
      const double left = static_cast<double>(std::max<int64_t>(counts.BytesTotal - counts.BytesDone, 0));
      line += "  " + SizeText(counts.BytesPerSecond) + "/s  残り " +
              DurationText(left / counts.BytesPerSecond);
    }
  }
  // The last column stays free: a line that fills the terminal wraps on some of them.
  if (columns > 1) line = CutToColumns(line, columns - 1);
  return line;
}

TTerminalProgress::TTerminalProgress(TWrite write, TNow now, int columns)
    : FWrite(std::move(write)), FNow(std::move(now)), FColumns(columns) {}

TTerminalProgress::~TTerminalProgress() { Finish(); }

void TTerminalProgress::SetMax(int64_t max) {
  {
    std::lock_guard lock(FDrawMutex);
    FStart = FNow();  // the rate counts from the start of the copying
  }
  FMax = max;
  Draw(false);
}

void TTerminalProgress::SetPosition(int64_t position) {
  FFileBytes = 0;
  FPosition = position;
  Draw(false);
}

void TTerminalProgress::AddFileSize(int64_t bytes) {
  FFileBytes = bytes;
  Draw(false);
}

void TTerminalProgress::SetFileMax(int64_t files) {
  FFileMax = files;
  Draw(false);
}

void TTerminalProgress::SetFilePosition(int64_t files) {
  FFilePosition = files;
  Draw(false);
}

void TTerminalProgress::SetCaption(const std::string& caption) {
  {
    std::lock_guard lock(FDrawMutex);
    FStage = caption;
  }
  Draw(false);
}

TTerminalCounts TTerminalProgress::Counts() const {
  TTerminalCounts counts;
  counts.FilesDone = FFilePosition.load();
  counts.FilesTotal = FFileMax.load();
  counts.BytesTotal = FMax.load();
  counts.BytesDone = std::min(FPosition.load() + FFileBytes.load(), counts.BytesTotal);
  return counts;
}

void TTerminalProgress::Draw(bool force) {
  // Several copying threads report at once: one draws, the others go on copying.
  std::unique_lock lock(FDrawMutex, std::try_to_lock);
  if (!lock.owns_lock() && force) lock.lock();
  if (!lock.owns_lock() || FIsFinished) return;
  const auto now = FNow();
  if (!force && FIsDrawn && now - FLastDraw < kInterval) return;
  TTerminalCounts counts = Counts();
  const double seconds = std::chrono::duration<double>(now - FStart).count();
  // Half a second of copying before a rate is worth showing.
  if (counts.BytesTotal > 0 && seconds >= 0.5) counts.BytesPerSecond = counts.BytesDone / seconds;
  FWrite("\r" + TerminalProgressLine(FStage, counts, FColumns) + "\x1b[K");
  FLastDraw = now;
  FIsDrawn = true;
}

void TTerminalProgress::Finish() {
  std::lock_guard lock(FDrawMutex);
  if (FIsFinished) return;
  FIsFinished = true;
  if (!FIsDrawn) return;
  TTerminalCounts counts = Counts();
  const double seconds = std::chrono::duration<double>(FNow() - FStart).count();
  if (counts.BytesTotal > 0 && seconds >= 0.5) counts.BytesPerSecond = counts.BytesDone / seconds;
  FWrite("\r" + TerminalProgressLine(FStage, counts, FColumns) + "\x1b[K\n");
}

std::unique_ptr<TTerminalProgress> MakeTerminalProgress() {
  if (!IsTerminal(kStandardError)) return nullptr;
  return std::make_unique<TTerminalProgress>(
      [](std::string_view text) { WriteToDescriptor(kStandardError, text); },
      [] { return std::chrono::steady_clock::now(); }, TerminalColumns(kStandardError));
}

}  // namespace kiv
