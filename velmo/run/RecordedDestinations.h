#pragma once
// How a run with a destination folder gives each job its MP3's name by the records already in the
// tree (MirrorRecord): a source finds its own MP3 again, takes the next free name past other
// sources' MP3s, and keeps its hands off MP3s Velmo did not record. Also the rule the job's commit
// follows when another process took its name meanwhile.

#include "velmo/engine/OutputFile.h"
#include "velmo/run/JobRecord.h"

#include <QSet>
#include <QStringList>

namespace velmo {

// The names a run's jobs ask for and those its jobs have claimed so far.
class DestinationClaims {
 public:
  explicit DestinationClaims(const QStringList& askedNames);
  // Taken by an earlier job of the run, or (for a numbered name) asked for by one.
  bool unavailable(const QString& candidate, const QString& asked) const;
  void claim(const QString& name) { claimed_.insert(name); }

 private:
  QSet<QString> asked_;
  QSet<QString> claimed_;
};

enum class RecordedStart {
  Encode,          // encode into job.Destination
  UpToDate,        // job.Destination is this source's MP3 as the job would make it (with SkipUpToDate),
                   // or, copying MP3 sources, already a copy of the source
  KeptUnrecorded,  // an MP3 without a record holds the name and is kept (no Overwrite)
  KeptShrunken,    // this source's MP3 was made from a longer source: kept (no Overwrite)
};

// Sets the job's RecordedSource, AskedDestination (from job.Destination as the row named it),
// Destination and ReplacesUnrecorded, and claims the name.
RecordedStart ClaimRecordedDestination(JobRecord& job, DestinationClaims& claims, const RunOptions& options);

// For the commit of a job with a record: replaces only this source's MP3 (or the unrecorded one
// the run start let it replace) and moves on past others to the next name ClaimDestination gives.
OutputFile::ClashRule CommitClashRule(const JobRecord& job);

}  // namespace velmo
