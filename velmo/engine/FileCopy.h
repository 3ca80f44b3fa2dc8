#pragma once
// A source copied as it is into an output file, for a run that copies MP3 sources rather than
// encode them again.

#include "velmo/engine/EncodeOutcome.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace velmo {

// Told the bytes copied so far; sets cancel to stop the copy.
using CopyProgress = std::function<void(uint64_t copied, bool& cancel)>;

// Copies what is left of `from` (read to its end) to `to`. Stopped when the progress call cancels;
// Failed, with the system's reason, when a read or a write fails.
EncodeOutcome CopyFileBytes(int from, int to, const CopyProgress& progress);

// Whether the two files hold the same bytes (false when either cannot be read).
bool SameFileBytes(const QString& a, const QString& b);

}  // namespace velmo
