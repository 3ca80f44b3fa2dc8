/*
 * Sorts a run's jobs into counts and puts them into a text.
 */
#include "velmo/run/RunSummary.h"

#include <algorithm>

namespace velmo {

RunCounts CountRun(int jobs, int taken, int completed, int cutShort, bool stopRequested) {
  RunCounts counts;
  counts.encoded = completed;
  counts.stopped = cutShort;
  counts.failed = std::max(taken - completed - cutShort, 0);
  // With 7 jobs, 6 taken and 5 completed, 1 failed and 1 never started.
  const int neverStarted = std::max(jobs - taken, 0);
  (stopRequested ? counts.stopped : counts.failed) += neverStarted;
  return counts;
}

QString RunSummaryText(const QString& format, const RunCounts& counts) {
  return QString(format).arg(counts.encoded).arg(counts.failed).arg(counts.stopped);
}

}  // namespace velmo
