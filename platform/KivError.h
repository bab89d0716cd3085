#pragma once
// Errors of user commands and run-level failures travel as exceptions whose text is the
// message the user sees; per-file failures never throw, they become error records.

#include <stdexcept>
#include <string>

namespace kiv {

// A failure of a user command, carrying the (Japanese) message shown to the user.
class TKivError : public std::runtime_error {
 public:
  explicit TKivError(const std::string& message) : std::runtime_error(message) {}
};

// A failure of an operating-system call, carrying the Windows-numbered code
// (see ErrorCode.h) so that logs and results use one set of numbers.
class TSystemError : public TKivError {
 public:
  TSystemError(const std::string& message, int code) : TKivError(message), FCode(code) {}
  int Code() const { return FCode; }

 private:
  int FCode;
};

}  // namespace kiv
