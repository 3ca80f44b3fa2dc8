#include "velmo/app/core/CommandLineRows.h"

#include "velmo/app/core/RowNaming.h"
#include "velmo/engine/Probe.h"
#include "velmo/engine/SourceReaders.h"
#include "velmo/options/store/SettingsStore.h"
#include "velmo/options/store/SettingsTable.h"
#include "velmo/run/DestinationPath.h"
#include "velmo/run/TrackTags.h"

namespace velmo {

void ApplyCommandLineToRows(JobListModel& list, int first, const CommandLineSource& source,
                            const CommandLine& commandLine) {
  const CommandLineRun& run = commandLine.run;
  NamingChoices naming;
  naming.destinationFolder = run.outputDir;
  naming.keepTree = true;  // only rows with a root (a folder named here) have a tree to keep
  naming.namePattern = run.namePattern.value_or(QString());
  naming.safeNames = run.safeNames || ReadFlagSetting(settings::SafeNames);
  naming.asciiNames = run.asciiNames;
  const bool renames = !naming.destinationFolder.isEmpty() || !naming.namePattern.isEmpty() ||
                       naming.safeNames || naming.asciiNames;
  for (int row = first; row < list.rowCount(); ++row) {
    // A root given here wins over the one a row was added with; a folder's own is only a default.
    const QString root = source.rowsRoot();
    if (!root.isEmpty() && (!source.root.isEmpty() || list.RootFolder(row).isEmpty())) list.SetRootFolder(row, root);
    if (commandLine.encoder.any()) {
      ApplyCommandLineEncoder(commandLine.encoder, list.Settings(row));
      list.SettingsChanged(row);
    }
    if (renames) NameRow(list, row, naming);
  }
}

LameDefaults LameDefaultsToApply(const CommandLineEncoder& encoder) {
  LameDefaults defaults;
  defaults.mode = !encoder.mode && !ReadSetting(settings::SMode);
  defaults.quality = !encoder.quality && !ReadSetting(settings::Quality);
  return defaults;
}

void ApplyLameDefaults(const LameDefaults& defaults, JobListModel& list, int first) {
  if (!defaults.mode && !defaults.quality) return;
  for (int row = first; row < list.rowCount(); ++row) {
    EncoderSettings& settings = list.Settings(row);
    if (defaults.quality) settings.nPreset = LQP_NOPRESET;
    if (defaults.mode) {
      // A source that does not open keeps joint stereo; its job reports it. Most rows learnt their
      // channels when they were added; only the others open their source again.
      const QString path = list.SourcePath(row);
      const bool mono = list.SourceChannels(row) > 0 ? list.SourceChannels(row) == 1 : [&] {
        const SourceReaderKind kind = ChooseSourceReader(path, false);
        if (kind == SourceReaderKind::Wma) return false;
        const Result<std::unique_ptr<PcmSource>> source = OpenPcmSource(path, kind);
        return source && (*source)->channels() == 1;
      }();
      settings.nMode = mono ? BE_MP3_MODE_MONO : BE_MP3_MODE_JSTEREO;
    }
    list.SettingsChanged(row);
  }
}

}  // namespace velmo
