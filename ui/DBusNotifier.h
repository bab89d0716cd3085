#pragma once
// Completion notices through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). Without a session bus or service
// the notice is dropped in silence: a finished backup is no reason for an error box.

#include <QObject>
#include <functional>
#include <map>

#include "ui/DesktopNotifier.h"

namespace kiv {

class TDBusNotifier : public QObject, public TDesktopNotifier {
  Q_OBJECT

 public:
  explicit TDBusNotifier(QObject* parent = nullptr);

  void Notify(const TCompletionNotice& notice, std::function<void()> onClick) override;

 private slots:
  void OnActionInvoked(uint id, const QString& actionKey);
  void OnClosed(uint id, uint reason);

 private:
  // Click handlers by notice id, until the notice is clicked or closed.
  std::map<uint, std::function<void()>> FClicks;
  bool FIsConnected = false;
};

}  // namespace kiv
