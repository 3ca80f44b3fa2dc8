// The three displays the encoder thread has the main thread run (run start, progress, run end) and
// the elapsed-time timer. Each stays short: the thread waits while it runs.
#include "velmo/app/Main.h"
#include "velmo/app/RunFormat.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cmath>

namespace velmo {

void TVelmoMain::ShowRunStart(TMP3EncodeThread& thread) {
  StatusBand->show();
  StatisticsBand->show();
  StatisticsPanelItem->setVisible(true);
  // A single job shows only the current-job bar.
  ProgressBar->setVisible(thread.ManyFiles);
  Splitter->setVisible(thread.ManyFiles);
  StatusPanelItem->setVisible(true);
  StatusBand->repaint();
  StatisticsBand->repaint();
  DisableActions();
  RunStartTime.start();
  Timer->start();
}

void TVelmoMain::ShowProgress(TMP3EncodeThread& thread) {
  const QPersistentModelIndex row = RunRows.value(thread.RowIndex);
  if (row.isValid()) {
    if (thread.BytesTotal != 0 && thread.BytesDone != 0) {
      const float jobFraction = float(thread.BytesDone) / float(thread.BytesTotal);
      jobList_->SetCell(row.row(), ProgressColumn,
                        QString::asprintf("%3.2f%%", double(100 * jobFraction)));
    }
    jobList_->SetCell(row.row(), BytesColumn,
                      QStringLiteral("%1/%2").arg(thread.BytesDone).arg(thread.BytesTotal));
  }

  // The overall position stays within 0 and TotalBytes, as a bar's position does.
  const auto advance = [this](uint64_t to, uint64_t from) {
    const int64_t moved = int64_t(OverallPosition) + int64_t(to) - int64_t(from);
    OverallPosition = uint64_t(std::clamp<int64_t>(moved, 0, int64_t(TotalBytes)));
  };
  if (thread.BytesDone < thread.BytesTotal) {
    advance(thread.BytesDone, thread.LastBytesDone);
    SetProgress64(*CurrentProgressBar, thread.BytesTotal, thread.BytesDone);
    thread.LastBytesDone = thread.BytesDone;
  } else {
    advance(thread.BytesTotal, thread.LastBytesDone);
    thread.LastBytesDone = 0;
  }
  SetProgress64(*ProgressBar, TotalBytes, OverallPosition);
  const float overallFraction = TotalBytes == 0 ? 0.0f : float(OverallPosition) / float(TotalBytes);

  const uint64_t now = GetTickCount();
  const float speed = now > thread.StartTick ? float(OverallPosition) / float(now - thread.StartTick) : 0.0f;
  SpeedLabel->setText(SpeedText + QStringLiteral(": ") +
                      QString::asprintf("%3.2f", double(speed * 1000 / 1024)) + QStringLiteral("Kb/s"));
  if (speed == 0) return;

  // Nearest integer, an exact half to the even one (the default rounding mode).
  const double remaining = std::nearbyint(double(TotalBytes - OverallPosition) / double(speed));
  const int64_t remainingMs = int64_t(std::min(remaining, 1e15));  // over 30,000 years is enough
  EstimatedTimeLabel->setText(EstimatedText + QStringLiteral(": ") + FormatDuration(remainingMs));
  const double percent = double(100 * overallFraction);
  setWindowTitle(QString::asprintf("CV MP3 Encoder v%s %3.2f%% done", qUtf8Printable(ProgramVersion), percent));
  QGuiApplication::setApplicationDisplayName(QString::asprintf("Velmo %3.2f%% done", percent));
}

void TVelmoMain::ShowRunEnd(TMP3EncodeThread&) {
  Timer->stop();
  StatisticsPanelItem->setVisible(false);
  EnableActions();
  setWindowTitle(QStringLiteral("CV MP3 Encoder v%1").arg(ProgramVersion));
  QCoreApplication::processEvents();
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmo"));
}

void TVelmoMain::TimerTimer() {
  ElapsedTimeLabel->setText(ElapsedText + QStringLiteral(": ") + FormatDuration(RunStartTime.elapsed()));
}

}  // namespace velmo
