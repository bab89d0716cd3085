#pragma once
// Where completion notices go. The window tells a notifier; the desktop's notification
// service shows the notice (TDBusNotifier), a test records it. A click on the notice
// calls back on the window's thread.

#include <functional>

#include "ui/model/ResultTexts.h"

namespace kiv {

class TDesktopNotifier {
 public:
  virtual ~TDesktopNotifier() = default;
  // Shows Notice; OnClick runs when the person clicks it (may never happen).
  virtual void Notify(const TCompletionNotice& notice, std::function<void()> onClick) = 0;
};

}  // namespace kiv
