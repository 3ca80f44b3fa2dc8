#include "velmo/app/core/RunStart.h"

#include "velmo/options/store/SettingsStore.h"

#include <algorithm>

namespace velmo {
namespace {

// A stored flag of this start: the window's item showing it, else the command line's choice,
// else the stored value. The store is read only when it decides.
bool Flag(const StoredSetting& setting, const WindowRunChoices& window, std::optional<bool> commandLine) {
  for (const ShownFlag& shown : window.flags)
    if (shown.setting == &setting) return shown.on;
  return commandLine ? *commandLine : ReadFlagSetting(setting);
}

// A command-line switch that sets a flag for this start; not given: no choice.
std::optional<bool> Switch(bool given, bool value) { return given ? std::optional<bool>(value) : std::nullopt; }

}  // namespace

RunStart PrepareRunStart(JobListModel& list, const CommandLine& commandLine, bool wmaSupported,
                         const WindowRunChoices& window) {
  RunStart start{PrepareRunRows(list), {}};
  const CommandLineRun& run = commandLine.run;
  RunOptions& options = start.options;
  options.JobsAtOnce = window.jobsAtOnce ? *window.jobsAtOnce
                                         : std::min(commandLine.jobs.value_or(int(*ReadSetting(settings::Jobs))),
                                                    kMaxJobsAtOnce);
  options.WmaSupported = wmaSupported;
  options.CopyTags = Flag(settings::CopyTags, window, std::nullopt);
  options.ReplayGain = Flag(settings::ReplayGain, window, Switch(run.replayGain, true));
  options.DeleteSource = window.deleteSource.value_or(run.deleteSource);
  options.SkipUpToDate = Flag(settings::SkipUpToDate, window, Switch(run.skipExisting, true));
  // The folders a kept tree or a pattern puts below the chosen destination are made by the run.
  options.DestinationFolder = !run.outputDir.isEmpty() ? run.outputDir : window.destinationFolder;
  options.SplitLong = Flag(settings::SplitLong, window, Switch(run.noSplit, false));
  return start;
}

}  // namespace velmo
