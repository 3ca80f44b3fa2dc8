#pragma once
// What a run does with each of its jobs before any is taken: the name of its MP3 (by the records
// in a mirror, else by the names alone) and whether it is encoded or skipped, and why. The run
// follows the plan; a dry run only tells it.

#include "velmo/run/JobRecord.h"
#include "velmo/run/RunLine.h"

#include <QList>

namespace velmo {

enum class PlannedStep {
  Encode,
  Repeat,          // the source is listed again: encoded once
  UpToDate,        // its MP3 is up to date (with SkipUpToDate)
  KeptUnrecorded,  // an MP3 without Velmo's record holds its name and is kept (no Overwrite)
  KeptShrunken,    // its MP3 was made from a longer source, which was cut since: kept (no Overwrite)
  LossyLeftOut,    // a lossy source, and lossy sources are left out
};

// Sets each job's Destination (and in a run with a destination folder its record's fields, see
// ClaimRecordedDestination) and gives its step, one per job. Reads the tree, writes nothing.
// A job whose status already ended (refused at the start) keeps its end; its step says nothing.
QList<PlannedStep> PlanJobs(QList<JobRecord>& jobs, const RunOptions& options);

// A dry run's line of a planned job: "encode SOURCE -> MP3", "skip SOURCE: MP3 is up to date", …
QString PlanLineText(const RunLineTexts& texts, const JobRecord& job, PlannedStep step);

}  // namespace velmo
