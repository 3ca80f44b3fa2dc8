// Starting and stopping runs and the actions' idle and running states. The run itself is EncodeRun.
#include "velmo/app/core/AutoEncode.h"
#include "velmo/app/mainwindow/Main.h"
#include "velmo/app/mainwindow/OptionChecks.h"
#include "velmo/app/mainwindow/RunFormat.h"
#include "velmo/app/core/RowNaming.h"
#include "velmo/app/core/RunStart.h"
#include "velmo/options/PropertiesPopup.h"
#include "velmo/diagnostics/ApplicationTitle.h"
#include "velmo/diagnostics/Debug.h"
#include "velmo/diagnostics/Prompts.h"
#include "velmo/run/CompanionFiles.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>

namespace velmo {
namespace {

const QString kDisabledable = QStringLiteral("Disabledable");

}  // namespace

void TVelmoMain::EncodeActionExecute() {
  // Off from the first moment: a second start would take the lists from under the first run.
  if (RunGoingOn() || !EncodeAction->isEnabled()) return;
  DisableActions();
  try {
    SetProgress64(*ProgressBar, 0, 0);
    WindowRunChoices shown;
    shown.jobsAtOnce = JobsAtOnce;
    shown.flags = optionChecks_->Shown();  // --replaygain and --no-split show there for this start
    shown.deleteSource = DeleteSourceFlag;
    shown.destinationFolder = Properties->Choices().destinationDirectory;
    // Not shown yet in this start: the stored one, which the rows added since were named by.
    if (shown.destinationFolder.isEmpty()) shown.destinationFolder = ReadTextSetting(settings::DestFolder).value_or(QString());
    RunStart start = PrepareRunStart(*jobList_, commandLine_, WmaSupported, shown);
    if (start.intoSourceFolders && !CurrentPrompts().askYesNo(Texts.intoSourceFolders, ApplicationTitle())) {
      EnableActions();
      return;
    }
    shownRun_.rows = start.rows;
    for (const QString& failure : CopyCompanionFiles(start.jobs, start.options.CopyFiles,
                                                     start.options.DestinationFolder, start.options.WmaSupported)
                                      .failures)
      AppendLogLine(failure);
    // The last run's summary gives way to this one (its rows' percentages did in PrepareRunStart).
    RunSummaryLabel->clear();
    RunSummaryLabel->setToolTip(QString());
    Run->Start(std::move(start.jobs), start.options, start.dropped);
    ShowRunStartInRows(*jobList_, shownRun_.rows, Run->Jobs(), {Texts.jobFailed, Texts.jobStopped, Texts.jobSkipped, Texts.jobCopied, Texts.jobKeptUnchecked});
    SetProgress64(*ProgressBar, Run->TotalBytes(), 0);
    if (!RunGoingOn()) EnableActions();  // the start was answered No: nothing runs
  } catch (...) {
    EnableActions();
    throw;
  }
}

void TVelmoMain::AutoEncodeFromEnvironment() {
  const QStringList files = AutoEncodeFiles();
  if (files.isEmpty()) return;
  const std::optional<NamingChoices> naming = StoredRowNaming();  // read once, not once a row
  for (const QString& file : files) AddJobRow(file, naming);
  EncodeActionExecute();
}

void TVelmoMain::StopEncodingExecute() { Run->Stop(); }

// Every "Disabledable" action available when idle, Stop Encoding only while a run goes on.
static void SwitchActions(const QList<QAction*>& actions, QAction& stopEncoding, bool idle) {
  for (QAction* action : actions)
    if (action->property("category").toString() == kDisabledable) action->setEnabled(idle);
  stopEncoding.setEnabled(!idle);
}

void TVelmoMain::DisableActions() { SwitchActions(ActionList, *StopEncoding, false); }

void TVelmoMain::EnableActions() { SwitchActions(ActionList, *StopEncoding, true); }

}  // namespace velmo
