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

// How a copy ended: at the end of what it read, cancelled by the progress call, or at a read or a
// write that failed (error: its errno), for each caller to say in its own words.
struct CopyEnd {
  enum Kind { Completed, Stopped, ReadFailed, WriteFailed };
  Kind kind = Completed;
  int error = 0;
};

// Copies what is left of `from` (read to its end) to `to`, an OutputFile's descriptor.
CopyEnd CopyBytes(int from, int to, const CopyProgress& progress = {});

// The same for a job that copies its source: Stopped when the progress call cancels; Failed, with
// the system's reason, when a read or a write fails.
EncodeOutcome CopyFileBytes(int from, int to, const CopyProgress& progress);

// Whether the two files hold the same bytes (false when either cannot be read).
bool SameFileBytes(const QString& a, const QString& b);

}  // namespace velmo
