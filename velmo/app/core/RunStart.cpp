#include "velmo/app/core/RunStart.h"

#include "velmo/options/store/SettingsStore.h"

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

// The folders this run's sources came from: the rows' roots, and the folders the command line
// named even when they hold no source now (a disk not mounted), so that the clean-up refuses them.
QStringList MirrorRoots(const JobListModel& list, const CommandLine& commandLine) {
  QStringList roots;
  for (int row = 0; row < list.rowCount(); ++row)
    if (!list.RootFolder(row).isEmpty()) roots << QDir::cleanPath(list.RootFolder(row));
  for (const CommandLineSource& source : commandLine.sources) {
    const QString root = !source.root.isEmpty() ? source.root : source.folder ? source.path : QString();
    if (!root.isEmpty()) roots << QDir::cleanPath(root);
  }
  roots.removeDuplicates();
  return roots;
}

}  // namespace

QList<FlagChoice> CommandLineFlags(const CommandLine& commandLine) {
  QList<FlagChoice> flags;
  if (commandLine.run.replayGain) flags.append({&settings::ReplayGain, true});
  if (commandLine.run.skipExisting) flags.append({&settings::SkipUpToDate, true});
  if (commandLine.run.noSplit) flags.append({&settings::SplitLong, false});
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
  options.SplitLong = Flag(settings::SplitLong, window, given);
  options.MirrorClean = !options.DestinationFolder.isEmpty() && Flag(settings::MirrorClean, window, given);
  options.Force = run.force;
  options.MirrorRoots = MirrorRoots(list, commandLine);
  return start;
}

}  // namespace velmo
