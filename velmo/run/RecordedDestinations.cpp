/*
 * Settles which file name a job writes to, and whether it needs to write at all. The jobs of a run
 * share one DestinationClaims: ClaimRecordedDestination asks it which candidates are out of reach
 * and enters the name it ends up with, so the result for a job depends on the jobs claimed before
 * it. CommitClashRule later turns the fields left in the job by that claim into two callbacks,
 * which look at the files afresh and not at the claims.
 */
#include "velmo/run/RecordedDestinations.h"

#include "velmo/engine/FileCopy.h"
#include "velmo/run/MirrorRecord.h"

#include <QDir>

namespace velmo {

DestinationClaims::DestinationClaims(const QStringList& askedNames) {
  asked_.reserve(askedNames.size());
  // Cleaned like the asked name of each job below, so that "a//b.mp3" and "a/b.mp3" compare equal.
  for (const QString& name : askedNames) asked_.insert(QDir::cleanPath(name));
}

bool DestinationClaims::unavailable(const QString& candidate, const QString& asked) const {
  // A job's own asked name is in asked_ too, hence the exception: it may take that name, while a
  // job pushed on from another name may not.
  return claimed_.contains(candidate) || (candidate != asked && asked_.contains(candidate));
}

RecordedStart ClaimRecordedDestination(JobRecord& job, DestinationClaims& claims, const RunOptions& options) {
  // Destination is overwritten below, so the name first asked for is kept apart and a repeated
  // claim starts from it again.
  job.AskedDestination = QDir::cleanPath(job.AskedDestination.isEmpty() ? job.Destination : job.AskedDestination);
  job.RecordedSource = RecordedSourceName(job.Source, job.RootFolder);
  const QString& asked = job.AskedDestination;
  std::optional<SourceRecord> found;  // the record of the name that holds this source, read once
  const ClaimedName claimed = ClaimDestination(
      asked, [&](const QString& candidate) { return claims.unavailable(candidate, asked); },
      [&](const QString& candidate) {
        const NameHolder holder = HolderOfFile(candidate, job.RecordedSource, job.Source);
        // While found stays empty, neither test on it below can hold, and a job whose own MP3 has
        // the name goes on to Encode.
        if (holder == NameHolder::ThisSource) found = ReadSourceRecord(candidate);
        return holder;
      });
  job.Destination = claimed.path;
  // Claimed before the outcome is known: a job that is skipped still has its file under this name.
  claims.claim(claimed.path);
  // An MP3 source's copy carries no record: the name that holds the source's very bytes is its copy.
  if (claimed.holder == NameHolder::Unrecorded && options.Lossy == LossySources::Copy &&
      job.Coding == SourceCoding::Mp3File && SameFileBytes(claimed.path, job.Source))
    return RecordedStart::UpToDate;
  job.ReplacesUnrecorded = claimed.holder == NameHolder::Unrecorded && options.Overwrite;
  if (claimed.holder == NameHolder::Unrecorded && !options.Overwrite) return RecordedStart::KeptUnrecorded;
  // Tested before the up-to-date check, so without Overwrite a shrunken source gives KeptShrunken
  // whatever SkipUpToDate says.
  if (claimed.holder == NameHolder::ThisSource && !options.Overwrite && found &&
      RecordedSourceShrank(*found, job.Source))
    return RecordedStart::KeptShrunken;
  if (claimed.holder == NameHolder::ThisSource && options.SkipUpToDate && found &&
      RecordUpToDate(*found, claimed.path, job.Source, job.RecordedSource,
                     SettingsDigest(job.Settings, options.ReplayGain)))
    return RecordedStart::UpToDate;
  return RecordedStart::Encode;
}

OutputFile::ClashRule CommitClashRule(const JobRecord& job) {
  // The callbacks capture copies of these strings, so they stay valid if the job record changes or
  // goes away.
  const QString asked = job.AskedDestination;
  const QString recorded = job.RecordedSource;
  const QString source = job.Source;
  const QString unrecordedToReplace = job.ReplacesUnrecorded ? job.Destination : QString();
  OutputFile::ClashRule rule;
  // An unrecorded file may be replaced only under the exact name settled at the claim; once the
  // commit has moved on to another name, an unrecorded file there is left alone.
  rule.mayReplace = [recorded, source, unrecordedToReplace](const QString& held) {
    const NameHolder holder = HolderOfFile(held, recorded, source);
    return holder == NameHolder::ThisSource || (holder == NameHolder::Unrecorded && held == unrecordedToReplace);
  };
  rule.nextName = [asked, recorded, source](const QString& held) {
    // Past the name just found held: another process's MP3 came there since the run started.
    const auto unavailable = [&](const QString& candidate) {
      // Without the second test, a search past a later name could come back to the asked one,
      // since ClaimDestination can settle on a name held by an unrecorded file.
      return candidate == held || (candidate == asked && HolderOfFile(candidate, recorded, source) == NameHolder::Unrecorded);
    };
    const ClaimedName next = ClaimDestination(
        asked, unavailable,
        [&](const QString& candidate) { return HolderOfFile(candidate, recorded, source); });
    return next.path;
  };
  return rule;
}

}  // namespace velmo
