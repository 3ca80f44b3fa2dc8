#pragma once
// What a run did, told after it: "5 encoded, 1 failed, 1 stopped".

#include <QString>

namespace velmo {

struct RunCounts {
  int encoded = 0;  // produced their MP3 to the end
  int failed = 0;   // ended without it
  int stopped = 0;  // cut short or never started because the run was stopped
  int skipped = 0;  // needed no encode
};

// The counts of a run of `jobs` jobs, of which `taken` were started, `completed` encoded to the end
// and `cutShort` stopped in the middle. A job started and neither completed nor cut short failed;
// a job never started counts as stopped when the run was stopped, and as failed otherwise (its
// source went away during the run).
RunCounts CountRun(int jobs, int taken, int completed, int cutShort, bool stopRequested);

// format: "%1 encoded, %2 failed, %3 stopped" or its translation.
QString RunSummaryText(const QString& format, const RunCounts& counts);

}  // namespace velmo
