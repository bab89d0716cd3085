/*
 * Answers whether a descriptor is a terminal and how many columns it has, and writes text to a
 * descriptor until all of it is written or a write fails.
 */
#include "platform/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace kiv {

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

int TerminalColumns(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void WriteToDescriptor(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A partial write drops only the bytes already sent, so the loop resends the remainder.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace kiv
