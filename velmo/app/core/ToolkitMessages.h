#pragma once
// Standard error carries only what the program itself says: Qt's own warnings about the session it
// runs in (no XDG_RUNTIME_DIR, a platform plugin that cannot do what a window asks) say nothing to
// a user or a script and are dropped; every other message goes out as Qt would write it.

#include <QString>
#include <QtGlobal>

namespace velmo {

// Whether a message of the toolkit's own is dropped: those of the qt.qpa.* categories and the
// warnings of QStandardPaths.
bool IsToolkitNoise(QtMsgType type, const char* category, const QString& message);

// Installs the message handler that drops them. Call first in main.
void KeepToolkitNoiseOffStandardError();

}  // namespace velmo
