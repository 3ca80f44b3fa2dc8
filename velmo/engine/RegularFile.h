#pragma once
// Whether a path names a regular file, found out without opening it: opening a FIFO for reading
// blocks until a writer comes, and a device may do anything. Symbolic links are followed.

#include "velmo/diagnostics/Result.h"

#include <QString>

namespace velmo {

// Holds for a regular file (or a link to one). Otherwise fails with a reason naming the path and
// what it is: "/music/p.wav: not a regular file (a FIFO)", or the system's reason why it cannot be
// looked at ("/music/x.wav: No such file or directory").
Result<> IsRegularFile(const QString& path);

// What a file of this st_mode is, for reports: "a FIFO", "a socket", "a device", "a folder".
QString FileKindText(unsigned mode);

// A descriptor open for reading (blocking reads, close-on-exec) on the regular file at path, the
// caller's to close. Opened without blocking first, so a FIFO put at the name is refused rather
// than waited on. Fails with the system's reason or "not a regular file (a FIFO)", without the path.
Result<int> OpenRegularFile(const QString& path);

}  // namespace velmo
