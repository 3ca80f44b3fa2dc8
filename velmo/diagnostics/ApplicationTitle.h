#pragma once
// The application title (the task-bar text, "Velmo" or "Velmo 12.50% done"), the caption of the
// program's message boxes. Kept apart from QGuiApplication::applicationDisplayName, which Qt would
// append to every window's title.
#include <QString>

namespace velmo {

// Callable from any thread.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

}  // namespace velmo
