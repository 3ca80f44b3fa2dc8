#include "velmo/app/core/CommandLineRows.h"

#include "velmo/run/DestinationPath.h"
#include "velmo/run/SourceTagsOf.h"

namespace velmo {

void ApplyCommandLineToRows(JobListModel& list, int first, const CommandLineSource& source,
                            const CommandLine& commandLine) {
  const CommandLineRun& run = commandLine.run;
  NamingChoices naming;
  naming.destinationFolder = run.outputDir;
  naming.keepTree = true;  // only rows with a root (a folder named here) have a tree to keep
  naming.namePattern = run.namePattern.value_or(QString());
  const bool renames = !naming.destinationFolder.isEmpty() || !naming.namePattern.isEmpty();
  const bool readsTags = PatternNeedsTags(naming.namePattern);
  for (int row = first; row < list.rowCount(); ++row) {
    if (list.RootFolder(row).isEmpty()) list.SetRootFolder(row, source.folder ? source.path : source.root);
    if (commandLine.encoder.any()) {
      ApplyCommandLineEncoder(commandLine.encoder, list.Settings(row));
      list.SettingsChanged(row);
    }
    if (!renames) continue;
    const QString path = list.SourcePath(row);
    const QString root = list.RootFolder(row);
    list.SetCell(row, ResultPathColumn, ResultPath(path, root, naming, readsTags ? ReadTagsOfSource(path) : SourceTags{}));
  }
}

}  // namespace velmo
