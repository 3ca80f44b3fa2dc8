#include "velmo/app/desktop/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace velmo {

bool NotifyDesktop(const QString& summary, const QString& body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the server's)
  call << QStringLiteral("Velmo") << uint(0) << QStringLiteral("velmo") << summary << body << QStringList()
       << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("velmo")}} << int(-1);
  // The reply is not waited for: a run's end must not hang on a slow or absent service.
  return bus.send(call);
}

}  // namespace velmo
