#pragma once
// What an OK check of a dialog reports: the control that holds the offending value (its
// object name, so the window can focus it) and the message the error box shows.

#include <string>
#include <vector>

namespace kiv {

struct TFieldMessage {
  std::string Field;    // control name ("TitleEdit", "OverrideHistoryEdit", ...)
  std::string Message;  // the Japanese text, CR LF between lines

  bool operator==(const TFieldMessage&) const = default;
};

using TFieldMessages = std::vector<TFieldMessage>;

}  // namespace kiv
