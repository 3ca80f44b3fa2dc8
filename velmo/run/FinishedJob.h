#pragma once
// What one job of a run came to, as the report and the terminal tell it.

#include <QString>
#include <cstdint>

namespace velmo {

enum class JobOutcome {
  Encoded,  // produced its MP3 to the end
  Skipped,  // its MP3 was up to date, nothing was encoded
  Failed,   // ended without its MP3
  Stopped,  // cut short, or never started, because the run was stopped
  Copied,   // its MP3 source was copied as it is, not encoded again
  Removed,  // a mirror's MP3 whose source is gone, removed after the run (no job of it)
};

// The report's word for an outcome: "encoded", "skipped", "failed", "stopped", "copied", "removed".
const char* JobOutcomeName(JobOutcome outcome);

// Named as the JobRecord it ends.
struct FinishedJob {
  QString Source;
  QString Destination;
  JobOutcome Outcome = JobOutcome::Encoded;
  QString Reason;         // why it failed or was left out, as the run reported it; empty otherwise
  double Seconds = 0;     // wall time the job took
  uint64_t Bytes = 0;     // size of the MP3 it wrote; 0 when it wrote none
};

}  // namespace velmo
