#pragma once
// Whether a job can be left out because its MP3 is there already: a stat of the two files, nothing
// opened or decoded, so a re-run over an untouched library costs one pass of stats.

#include <QString>

namespace velmo {

// True when destination is a regular file whose modification time is not older than source's
// (to the nanosecond). A destination or source that cannot be stated is not up to date: the job
// runs and reports what is wrong.
bool IsUpToDate(const QString& source, const QString& destination);

}  // namespace velmo
