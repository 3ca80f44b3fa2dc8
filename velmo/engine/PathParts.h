#pragma once
// The folder and the name of a path, split at its last slash. One rule for every layer, so the
// folder an MP3 is written to is the one its name was made in.

#include <QString>

namespace velmo {

// The folder part, as a folder the system can open: "." for a bare name, "/" for a file in the
// root folder, otherwise the path up to its last slash.
QString FolderOf(const QString& path);

// What follows the last slash: the whole path when it has none.
QString FileNameOf(const QString& path);

// The longest name of one folder or file, in bytes of UTF-8 (NAME_MAX).
inline constexpr int kMaxNameBytes = 255;

// A name cut to at most maxBytes of its bytes (UTF-8, an escaped byte one), never in the middle of a
// character.
QString CutToBytes(const QString& name, int maxBytes);

}  // namespace velmo
