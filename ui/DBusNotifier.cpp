/*
 * Sends completion notices as Notify calls to the freedesktop notification service on the session
 * bus and routes clicks back. The first Notify subscribes to the service's ActionInvoked and
 * NotificationClosed signals. Each asynchronous reply's notice id becomes the key for the click
 * handler in FClicks, and a click or close on that id removes it.
 */
#include "ui/DBusNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "ui/app/MessageBox.h"

namespace kiv {

namespace {

const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";

}  // namespace

TDBusNotifier::TDBusNotifier(QObject* parent) : QObject(parent) {}

void TDBusNotifier::Notify(const TCompletionNotice& notice, std::function<void()> onClick) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus the notice is dropped and no handler is stored.
  if (!bus.isConnected()) return;
  // The signal subscriptions are made once per notifier, not once per notice.
  if (!FIsConnected) {
    bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                QStringLiteral("ActionInvoked"), this,
                SLOT(OnActionInvoked(uint, QString)));
    bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                QStringLiteral("NotificationClosed"), this, SLOT(OnClosed(uint, uint)));
    FIsConnected = true;
  }
  // Notify arguments in order: application name, replaces-id 0 (a new notice), icon, summary,
  // body, actions as key/label pairs (one pair: key "default", label ログを開く), hints, and an expire
  // timeout of -1 (the server's default).
  QDBusMessage call = QDBusMessage::createMethodCall(
      QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
      QStringLiteral("Notify"));
  // "default" is the action of a click on the notice itself.
  call << QStringLiteral("KivBackup") << uint(0) << QStringLiteral("kivbackup")
       << QString::fromStdString(notice.Title) << MessageText(notice.Text)
       << QStringList{QStringLiteral("default"), QStringLiteral("ログを開く")}
       << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("kivbackup")}}
       << int(-1);
  // Asynchronous: a slow or missing service never holds the window.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, onClick = std::move(onClick)](QDBusPendingCallWatcher* finished) {
            QDBusPendingReply<uint> reply = *finished;
            // A failed call or an empty OnClick stores nothing; the watcher deletes itself either
            // way.
            if (reply.isValid() && onClick) FClicks[reply.value()] = onClick;
            finished->deleteLater();
          });
}

void TDBusNotifier::OnActionInvoked(uint id, const QString& actionKey) {
  const auto found = FClicks.find(id);
  // Actions other than "default", and ids from other programs' notices, are ignored.
  if (found == FClicks.end() || actionKey != QLatin1String("default")) return;
  // The handler is copied and erased before it runs, so it may call Notify again without touching
  // the entry it came from.
  const std::function<void()> onClick = found->second;
  FClicks.erase(found);
  onClick();
}

// A closed notice can no longer be clicked, so its handler goes; the close reason is not used.
void TDBusNotifier::OnClosed(uint id, uint) { FClicks.erase(id); }

}  // namespace kiv
