// Adding what the command line and drops name, and the "Add folder…" action: files become rows as
// the open dialog adds them, folders are scanned as the directory panel scans them.
#include "velmo/app/core/CommandLineRows.h"
#include "velmo/app/core/RowNaming.h"
#include "velmo/diagnostics/PathFiles.h"
#include "velmo/app/core/RunStart.h"
#include "velmo/app/joblist/JobListDrops.h"
#include "velmo/app/mainwindow/ListUpdate.h"
#include "velmo/app/mainwindow/Main.h"
#include "velmo/app/mainwindow/OptionChecks.h"
#include "velmo/diagnostics/Prompts.h"
#include "velmo/options/store/SettingsStore.h"

#include <QAction>
#include <QFileInfo>
#include <QTableView>
#include <algorithm>

namespace velmo {

void TVelmoMain::ConnectDesktopHandlers() {
  connect(AddFolder, &QAction::triggered, this, [this] { Guarded([this] { AddFolderExecute(); }); });
  connect(Quit, &QAction::triggered, this, &QWidget::close);
  auto* drops = new JobListDrops(*ListView1, [this] { return AddFiles->isEnabled(); });
  connect(drops, &JobListDrops::Dropped, this,
          [this](const QStringList& paths) { Guarded([&] { ListView1DragDrop(paths); }); });
}

void TVelmoMain::UseCommandLine(const CommandLine& commandLine) {
  commandLine_ = commandLine;
  for (const FlagChoice& flag : CommandLineFlags(commandLine)) optionChecks_->SetForThisStart(*flag.setting, flag.on);
  if (commandLine.run.deleteSource) {
    // "Delete source" for this start; the choice is never stored.
    DeleteSourceAction->setChecked(true);
    DeleteSourceFlag = true;
  }
  if (!commandLine.jobs) return;
  jobsToStore_ = JobsAtOnce;
  JobsAtOnce = std::min(*commandLine.jobs, kMaxJobsAtOnce);
  ShowJobsAtOnce();
}

void TVelmoMain::AddSources(const QStringList& paths) {
  const ListUpdate update(ListView1);
  const std::optional<NamingChoices> naming = StoredRowNaming();  // read once, not once a row
  for (const QString& path : paths) {
    if (IsFolderAt(path))
      ScanFolderIntoList(path);
    else
      AddJobRow(path, naming);
  }
}

void TVelmoMain::AddCommandLineSources() {
  const ListUpdate update(ListView1);
  const std::optional<NamingChoices> naming = StoredRowNaming();  // read once, not once a row
  for (const CommandLineSource& source : commandLine_.sources) {
    const int first = JobList().rowCount();
    if (source.folder)
      ScanFolderIntoList(source.path);
    else
      AddJobRow(source.path, naming);
    // This start's choices go to the rows it added, and only to them.
    ApplyCommandLineToRows(JobList(), first, source, commandLine_);
  }
}

bool TVelmoMain::ListView1DragDrop(const QStringList& paths) {
  // The rows of a run are fixed when it starts; like Add files, a drop waits for the run's end.
  if (!AddFiles->isEnabled()) return false;
  AddSources(paths);
  return true;
}

void TVelmoMain::AddFolderExecute() {
  QString initialFolder = SelectedDirectory();
  if (initialFolder.isEmpty()) initialFolder = ReadWorkDir().value_or(QString());
  const QString chosen = CurrentPrompts().browseFolder(Texts.addFolderTitle, initialFolder);
  if (chosen.isEmpty()) return;
  const QString folder = ExactPathOfQt(chosen);
  if (!folder.isEmpty()) ScanFolderIntoList(folder);
}

}  // namespace velmo
