#include "velmo/app/core/RunStart.h"

#include "velmo/engine/PathParts.h"
#include "velmo/options/store/SettingsStore.h"
#include "velmo/run/CompanionFiles.h"
#include "velmo/run/DestinationPath.h"

#include <QSet>

#include <QDir>
#include <algorithm>

namespace velmo {
namespace {

std::optional<bool> Chosen(const StoredSetting& setting, const QList<FlagChoice>& choices) {
  for (const FlagChoice& choice : choices)
    if (choice.setting == &setting) return choice.on;
  return std::nullopt;
}

// A stored flag of this start: the window's item showing it, else the command line's choice,
// else the stored value. The store is read only when it decides.
bool Flag(const StoredSetting& setting, const WindowRunChoices& window, const QList<FlagChoice>& commandLine) {
  if (const std::optional<bool> shown = Chosen(setting, window.flags)) return *shown;
  if (const std::optional<bool> given = Chosen(setting, commandLine)) return *given;
  return ReadFlagSetting(setting);
}

bool IsInside(const QString& folder, const QString& outer) {
  const QString top = QDir::cleanPath(outer);
  const QString inner = QDir::cleanPath(folder);
  return inner == top || inner.startsWith(top == u'/' ? top : top + u'/');
}

// Whether jobs[position] is kept by the CUE sheets' rule. With sheets used, an image some track of
// the run is in is not also encoded whole; without, a track's job encodes its image whole, once,
// and the image's own job (if listed) is that one.
// trackImages: the images some track of the run is in.
bool KeptBySheets(QList<JobRecord>& jobs, qsizetype position, bool useCueSheets, const QSet<QString>& trackImages,
                  QSet<QString>& wholeImages) {
  JobRecord& job = jobs[position];
  if (useCueSheets) return job.Track || !trackImages.contains(job.Source);
  if (wholeImages.contains(job.Source)) return false;
  wholeImages.insert(job.Source);
  if (job.Track) {
    job.Track.reset();
    // Where the track's MP3 was to go, under the image's name.
    NamingChoices naming;
    naming.destinationFolder = FolderOf(job.Destination);
    job.Destination = ResultPath(job.Source, {}, naming, {});
  }
  return true;
}

void ApplyCueSheets(RunStartRows& start, bool useCueSheets) {
  QSet<QString> trackImages, wholeImages;
  for (const JobRecord& job : std::as_const(start.jobs))
    if (job.Track) trackImages.insert(job.Source);
  RunStartRows kept{{}, {}, start.dropped};
  for (qsizetype position = 0; position < start.jobs.size(); ++position) {
    if (!KeptBySheets(start.jobs, position, useCueSheets, trackImages, wholeImages)) continue;
    kept.jobs << start.jobs[position];
    kept.rows << start.rows[position];
  }
  start = std::move(kept);
}

// The folders this run's sources came from: the rows' roots, and the folders the command line
// named even when they hold no source now (a disk not mounted), so that the clean-up refuses them.
QStringList MirrorRoots(const JobListModel& list, const CommandLine& commandLine) {
  QStringList roots;
  for (int row = 0; row < list.rowCount(); ++row)
    if (!list.RootFolder(row).isEmpty()) roots << QDir::cleanPath(list.RootFolder(row));
  for (const CommandLineSource& source : commandLine.sources)
    if (const QString root = source.rowsRoot(); !root.isEmpty()) roots << QDir::cleanPath(root);
  roots.removeDuplicates();
  return roots;
}

}  // namespace

bool WritesIntoSourceFolders(const QList<JobRecord>& jobs, const QString& destinationFolder) {
  return std::any_of(jobs.cbegin(), jobs.cend(), [&](const JobRecord& job) {
    const QString folder = FolderOf(job.Destination);
    if (destinationFolder.isEmpty() && folder == FolderOf(job.Source)) return false;  // beside it, as always
    return IsInside(folder, job.RootFolder.isEmpty() ? FolderOf(job.Source) : job.RootFolder);
  });
}

QList<FlagChoice> CommandLineFlags(const CommandLine& commandLine) {
  QList<FlagChoice> flags;
  if (commandLine.run.replayGain) flags.append({&settings::ReplayGain, true});
  if (commandLine.run.skipExisting) flags.append({&settings::SkipUpToDate, true});
  if (commandLine.run.noSplit) flags.append({&settings::SplitLong, false});
  if (commandLine.run.noCue) flags.append({&settings::UseCueSheets, false});
  if (commandLine.run.mirror) flags.append({&settings::MirrorClean, true});
  return flags;
}

RunStart PrepareRunStart(JobListModel& list, const CommandLine& commandLine, bool wmaSupported,
                         const WindowRunChoices& window) {
  RunStart start{PrepareRunRows(list), {}};
  const CommandLineRun& run = commandLine.run;
  const QList<FlagChoice> given = CommandLineFlags(commandLine);
  RunOptions& options = start.options;
  options.JobsAtOnce = window.jobsAtOnce ? *window.jobsAtOnce
                                         : std::min(commandLine.jobs.value_or(int(*ReadSetting(settings::Jobs))),
                                                    kMaxJobsAtOnce);
  options.WmaSupported = wmaSupported;
  options.CopyTags = Flag(settings::CopyTags, window, given);
  options.ReplayGain = Flag(settings::ReplayGain, window, given);
  options.DeleteSource = window.deleteSource.value_or(run.deleteSource);
  options.SkipUpToDate = Flag(settings::SkipUpToDate, window, given);
  // The folders a kept tree or a pattern puts below the chosen destination are made by the run.
  options.DestinationFolder = !run.outputDir.isEmpty() ? run.outputDir : window.destinationFolder;
  options.Overwrite = run.overwrite;
  options.FollowLinks = commandLine.followLinks;
  options.SplitLong = Flag(settings::SplitLong, window, given);
  options.UseCueSheets = Flag(settings::UseCueSheets, window, given);
  ApplyCueSheets(start, options.UseCueSheets);
  // A library copied to a destination gets the covers its folders hold, unless told otherwise.
  options.CoverMaxPixels = run.coverMax.value_or(int(*ReadSetting(settings::CoverMax)));
  options.CopyFiles = CopyGlobs(run.copyFiles ? *run.copyFiles : ReadTextSetting(settings::CopyFiles).value_or(QString()));
  const std::optional<quint32> storedCovers = ReadSetting(settings::FolderCovers);
  options.FolderCovers = run.folderCovers.value_or(storedCovers ? *storedCovers != 0 : !options.DestinationFolder.isEmpty());
  const bool namesMade = ReadFlagSetting(settings::KeepTree) || !run.namePattern.value_or(QString()).isEmpty() ||
                         !ReadTextSetting(settings::NamePattern).value_or(QString()).isEmpty();
  start.intoSourceFolders = namesMade && WritesIntoSourceFolders(start.jobs, options.DestinationFolder);
  // The options dialog stores its choice at once, so the stored value is what the window shows.
  options.Lossy = run.lossy.value_or(LossySources(*ReadSetting(settings::LossySources)));
  options.MirrorClean = !options.DestinationFolder.isEmpty() && Flag(settings::MirrorClean, window, given);
  options.Force = run.force;
  options.MirrorRoots = MirrorRoots(list, commandLine);
  return start;
}

}  // namespace velmo
