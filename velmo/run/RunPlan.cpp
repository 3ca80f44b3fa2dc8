#include "velmo/run/RunPlan.h"

#include "velmo/run/DestinationNames.h"
#include "velmo/run/RecordedDestinations.h"
#include "velmo/run/UpToDate.h"

namespace velmo {

QList<PlannedStep> PlanJobs(QList<JobRecord>& jobs, const RunOptions& options) {
  // Two sources of this run that would write one file get a file each; one source listed twice
  // is encoded once.
  QStringList sources, destinations;
  sources.reserve(jobs.size());
  destinations.reserve(jobs.size());
  for (const JobRecord& job : std::as_const(jobs)) {
    // The tracks of one image are sources of their own: two that a pattern names alike get a file each.
    sources << (job.Track ? job.Source + QStringLiteral("\ntrack %1").arg(job.Track->number) : job.Source);
    destinations << job.Destination;
  }
  const DistinctDestinationList distinct = DistinctDestinations(sources, destinations);
  DestinationClaims claims(destinations);
  QList<PlannedStep> steps;
  steps.reserve(jobs.size());
  for (qsizetype position = 0; position < jobs.size(); ++position) {
    JobRecord& job = jobs[position];
    job.Destination = distinct.destinations[position];
    if (options.Lossy == LossySources::Skip && job.Status.end == JobStatus::Waiting &&
        job.Coding != SourceCoding::Lossless) {
      steps << PlannedStep::LossyLeftOut;
    } else if (distinct.repeatOf[position] >= 0) {
      steps << PlannedStep::Repeat;
    } else if (!options.DestinationFolder.isEmpty()) {
      // In a mirror the MP3s' records decide, not the times alone; the claim starts from the name
      // the row asked for.
      job.Destination = destinations[position];
      const RecordedStart recorded = ClaimRecordedDestination(job, claims, options);
      steps << (recorded == RecordedStart::Encode         ? PlannedStep::Encode
                : recorded == RecordedStart::UpToDate     ? PlannedStep::UpToDate
                : recorded == RecordedStart::KeptShrunken ? PlannedStep::KeptShrunken
                                                          : PlannedStep::KeptUnrecorded);
    } else {
      const bool upToDate =
          options.SkipUpToDate && job.Status.end == JobStatus::Waiting && IsUpToDate(job.Source, job.Destination);
      steps << (upToDate ? PlannedStep::UpToDate : PlannedStep::Encode);
    }
  }
  return steps;
}

QString PlanLineText(const RunLineTexts& texts, const JobRecord& job, PlannedStep step) {
  switch (step) {
    case PlannedStep::Encode: return QString(texts.planEncode).arg(job.Source, job.Destination);
    case PlannedStep::Repeat: return QString(texts.planRepeat).arg(job.Source);
    case PlannedStep::UpToDate: return QString(texts.planUpToDate).arg(job.Source, job.Destination);
    case PlannedStep::KeptUnrecorded: return QString(texts.planKept).arg(job.Source, job.Destination);
    case PlannedStep::KeptShrunken: return QString(texts.planShrunken).arg(job.Source, job.Destination);
    case PlannedStep::LossyLeftOut: return QString(texts.planLossy).arg(job.Source);
  }
  return QString();
}

}  // namespace velmo
