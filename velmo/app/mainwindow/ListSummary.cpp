// The list in short while no run goes on: its job count and the size of its sources, in the
// status band beside the last run's summary.
#include "velmo/app/mainwindow/Main.h"
#include "velmo/diagnostics/PathFiles.h"
#include "velmo/app/mainwindow/RunFormat.h"

#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QTimer>

namespace velmo {

QString ListSummaryText(const QString& pattern, int jobs, int64_t sourceBytes) {
  return pattern.arg(jobs).arg(QLocale().formattedDataSize(sourceBytes));
}

void TVelmoMain::ScheduleListSummary() {
  // Rows come in bursts (a scan, a drop): one count after the burst rather than one per row.
  if (listSummaryPending_) return;
  listSummaryPending_ = true;
  QTimer::singleShot(0, this, [this] {
    listSummaryPending_ = false;
    ShowListSummary();
  });
}

void TVelmoMain::ShowListSummary() {
  if (shownRun_.shown) return;  // the run's own figures are shown meanwhile
  int64_t bytes = 0;
  for (int row = 0; row < jobList_->rowCount(); ++row) bytes += SizeAt(jobList_->SourcePath(row));
  QString text = ListSummaryText(JobListSummaryText, jobList_->rowCount(), bytes);
  if (ScanNotAudio > 0) text += QStringLiteral(" \u2013 ") + ScanNotAudioText.arg(QLocale().toString(ScanNotAudio));
  if (ScanMp3LeftOut > 0)
    text += QStringLiteral(" \u2013 ") + ScanMp3LeftOutText.arg(QLocale().toString(ScanMp3LeftOut));
  ListSummaryLabel->setText(text);
  ListSummaryLabel->show();
}

}  // namespace velmo
