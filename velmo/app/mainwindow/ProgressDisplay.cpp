// The displays of the run on the main thread (run start, progress, albums being written, run end) and
// the elapsed-time timer. Each stays short: the thread waits while it runs.
#include "velmo/app/core/CommandLineRunOutput.h"
#include "velmo/app/mainwindow/Main.h"
#include "velmo/app/mainwindow/RunFormat.h"
#include "velmo/app/core/RunRows.h"
#include "velmo/diagnostics/ApplicationTitle.h"
#include "velmo/diagnostics/Prompts.h"
#include "velmo/diagnostics/TickCount.h"
#include "velmo/run/MirrorClean.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cmath>

namespace velmo {

void TVelmoMain::ShowRunStart(bool manyFiles) {
  StatusBand->show();
  StatisticsBand->show();
  StatisticsPanelItem->setVisible(true);
  // A single job shows only the current-job bar.
  ProgressBar->setVisible(manyFiles);
  Splitter->setVisible(manyFiles);
  StatusPanelItem->setVisible(true);
  ListSummaryLabel->hide();
  shownRun_.shown = true;
  StatusBand->repaint();
  StatisticsBand->repaint();
  DisableActions();
  shownRun_.RunStartTime.start();
  Timer->start();
  if (runOutput_) runOutput_->RunStarted(Run->Jobs(), Texts.runLines);
}

void TVelmoMain::ShowProgress(const RunProgress& progress) {
  const int job = progress.RowIndex;
  if (job >= 0 && job < shownRun_.rows.size() && job < Run->Jobs().size())
    ShowJobInRow(*jobList_, shownRun_.rows[job], Run->Jobs()[job], {Texts.jobFailed, Texts.jobStopped, Texts.jobSkipped, Texts.jobCopied, Texts.jobKeptUnchecked});
  if (runOutput_ && job >= 0 && job < Run->Jobs().size()) runOutput_->JobChanged(progress.Worker, job, Run->Jobs()[job]);
  const uint64_t total = progress.TotalBytes;
  const uint64_t position = progress.OverallPosition;
  // With several jobs at once the bar follows the running job that started first.
  if (progress.BytesDone < progress.BytesTotal && progress.LeadingJob)
    SetProgress64(*CurrentProgressBar, progress.BytesTotal, progress.BytesDone);
  SetProgress64(*ProgressBar, total, position);
  const float overallFraction = total == 0 ? 0.0f : float(position) / float(total);

  const uint64_t now = GetTickCount();
  const float speed = now > progress.StartTick ? float(position) / float(now - progress.StartTick) : 0.0f;
  SpeedLabel->setText(SpeedText + QStringLiteral(": ") +
                      QString::asprintf("%3.2f", double(speed * 1000 / 1024)) + QStringLiteral("Kb/s"));
  if (speed == 0) return;

  // Nearest integer, an exact half to the even one (the default rounding mode).
  const double remaining = std::nearbyint(double(total - position) / double(speed));
  const int64_t remainingMs = int64_t(std::min(remaining, 1e15));  // over 30,000 years is enough
  EstimatedTimeLabel->setText(EstimatedText + QStringLiteral(": ") + FormatDuration(remainingMs));
  const double percent = double(100 * overallFraction);
  setWindowTitle(QString::asprintf("CV MP3 Encoder v%s %3.2f%% done", qUtf8Printable(ProgramVersion), percent));
  SetApplicationTitle(QString::asprintf("Velmo %3.2f%% done", percent));
}

// Until the run-end display: the band says why the run goes on with every job ended.
void TVelmoMain::ShowAlbumsBeingWritten() {
  RunSummaryLabel->setText(Texts.albumsBeingWritten);
  RunSummaryLabel->setToolTip(Texts.albumsBeingWritten);
}

void TVelmoMain::ShowRunEnd() {
  if (runOutput_) runOutput_->RunEnded(Run->Jobs(), Run->StopRequested());
  // A stopped run leaves its mirror as it is: its jobs did not all look at their sources.
  if (Run->Options().MirrorClean && !Run->StopRequested()) {
    const Result<> cleaned = CleanMirror(Run->Options(), [this](const GoneSourceMp3& mp3) {
      if (runOutput_) runOutput_->TellRemoved(mp3.source, mp3.mp3);
    });
    if (!cleaned) CurrentPrompts().showMessage(cleaned.reason(), QStringLiteral("Velmo"));
  }
  Timer->stop();
  // A stopped run's speed and estimate are no longer true of anything.
  if (Run->StopRequested()) {
    SpeedLabel->clear();
    EstimatedTimeLabel->clear();
  }
  StatisticsPanelItem->setVisible(false);
  EnableActions();
  setWindowTitle(QStringLiteral("CV MP3 Encoder v%1").arg(ProgramVersion));
  QCoreApplication::processEvents();
  SetApplicationTitle(QStringLiteral("Velmo"));
  shownRun_.shown = false;
  if (!destroying_) {
    ShowRunEndNotice(Run->Counts());
    ScheduleListSummary();
  }
}

void TVelmoMain::TimerTimer() {
  ElapsedTimeLabel->setText(ElapsedText + QStringLiteral(": ") + FormatDuration(shownRun_.RunStartTime.elapsed()));
}

}  // namespace velmo
