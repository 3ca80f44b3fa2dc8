#pragma once
// A message of the desktop's notification service (org.freedesktop.Notifications on the session
// bus). Without a session bus, or without the service, nothing is shown and nothing waits.

#include <QString>

namespace velmo {

// True when the call was handed to the session bus.
bool NotifyDesktop(const QString& summary, const QString& body);

}  // namespace velmo
