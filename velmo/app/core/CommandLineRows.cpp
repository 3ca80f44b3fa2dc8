#include "velmo/app/core/CommandLineRows.h"

#include "velmo/options/store/SettingsStore.h"
#include "velmo/app/core/RowNaming.h"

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
    if (list.RootFolder(row).isEmpty()) list.SetRootFolder(row, source.folder ? source.path : source.root);
    if (commandLine.encoder.any()) {
      ApplyCommandLineEncoder(commandLine.encoder, list.Settings(row));
      list.SettingsChanged(row);
    }
    if (renames) NameRow(list, row, naming);
  }
}

}  // namespace velmo
