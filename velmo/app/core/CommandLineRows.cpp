#include "velmo/app/core/CommandLineRows.h"

#include "velmo/run/DestinationPath.h"
#include "velmo/tags/ReadTags.h"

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
    if (!source.root.isEmpty())
      list.SetRootFolder(row, source.root);
    else if (list.RootFolder(row).isEmpty() && source.folder)
      list.SetRootFolder(row, source.path);
    if (commandLine.encoder.any()) {
      ApplyCommandLineEncoder(commandLine.encoder, list.Settings(row));
      list.SettingsChanged(row);
    }
    if (!renames) continue;
    const QString path = list.SourcePath(row);
    const QString root = list.RootFolder(row);
    list.SetCell(row, ResultPathColumn, ResultPath(path, root, naming, readsTags ? ReadSourceTags(path) : SourceTags{}));
  }
}

}  // namespace velmo
