#pragma once
// The terminal a command-line program may be attached to: whether a descriptor is one, how
// wide it is, and writing a text to it. A program that runs from cron, a systemd timer or
// with its output in a file sees no terminal and keeps its output as it always was.

#include <string_view>

namespace kiv {

// True when Fd (2: standard error) is open on a terminal.
bool IsTerminal(int fd);

// The width of the terminal on Fd in columns; 0 when Fd is no terminal or it does not say.
int TerminalColumns(int fd);

// Writes all of Text to Fd, retrying after interruptions. Best effort: a descriptor that
// refuses (closed, a pipe whose reader left) loses the text and nothing is reported.
void WriteToDescriptor(int fd, std::string_view text);

}  // namespace kiv
