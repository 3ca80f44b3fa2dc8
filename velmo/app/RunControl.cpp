// Starting and stopping runs, the actions' idle and running states, and the job-taking step the
// encoder thread has the main thread run for it.
#include "velmo/app/AutoEncode.h"
#include "velmo/app/Main.h"
#include "velmo/app/RunFormat.h"
#include "velmo/diagnostics/Debug.h"
#include "velmo/wma/wmaexmain.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sndfile.h>

namespace velmo {
namespace {

const QString kDisabledable = QStringLiteral("Disabledable");

bool IsExistingFile(const QString& path) { return QFileInfo(path).isFile(); }

}  // namespace

// PCM bytes a run will read from a source: frames x channels x 2 for the 16-bit samples.
static uint64_t ExpectedPcmBytes(const QString& source, bool wmaSupported) {
  if (IsWmaPath(source) && wmaSupported) return GetWmaPcmSize(source);
  SF_INFO info{};
  errno = 0;
  SNDFILE* file = sf_open(QFile::encodeName(source).constData(), SFM_READ, &info);
  if (!file) {
    ReportException(QStringLiteral("EncodeExecuteAction: ") + SndFileOpenFailureText(errno));
    return 0;
  }
  sf_close(file);
  if (info.frames <= 0 || info.channels <= 0) return 0;
  return uint64_t(info.frames) * uint64_t(info.channels) * 2;
}

void TVelmoMain::EncodeActionExecute() {
  // Off from the first moment: a second start would take the lists from under the first run.
  if (RunGoingOn() || !EncodeAction->isEnabled()) return;
  DisableActions();
  try {
    NextRowIndex = 0;
    OverallPosition = 0;
    TotalBytes = 0;
    SetProgress64(*ProgressBar, 0, 0);
    SourceList.clear();
    DestList.clear();
    RunRows.clear();
    RunJobBytes.clear();
    RunJobsRequested = jobList_->rowCount();

    for (int row = 0; row < jobList_->rowCount(); ++row) {
      while (row < jobList_->rowCount() && !IsExistingFile(jobList_->SourcePath(row)))
        jobList_->removeRows(row, 1);
      if (row >= jobList_->rowCount()) break;

      jobList_->SetCell(row, ProgressColumn, QStringLiteral("0%"));
      jobList_->SetCell(row, BytesColumn, QString());
      bool isNumber = false;
      const uint sampleRate = jobList_->Cell(row, BpsColumn).toUInt(&isNumber, 10);
      jobList_->Settings(row).dwSampleRate = isNumber ? sampleRate : 44100;

      const QString source = jobList_->SourcePath(row);
      SourceList << source;
      DestList << jobList_->Cell(row, ResultPathColumn);
      RunRows << QPersistentModelIndex(jobList_->index(row, 0));
      const uint64_t bytes = ExpectedPcmBytes(source, WmaSupported);
      RunJobBytes << bytes;
      TotalBytes += bytes;
    }
    SetProgress64(*ProgressBar, TotalBytes, 0);

    auto* thread = new TMP3EncodeThread(*this, *this, SourceList.size() > 1);
    const QPointer<TMP3EncodeThread> finished(thread);
    connect(thread, &QThread::finished, this, [this, finished] {
      if (finished) EncodeThreadFinished(finished.data());
    });
    EncodeThread = thread;
    thread->start(QThread::NormalPriority);
  } catch (...) {
    EnableActions();
    throw;
  }
}

void TVelmoMain::AutoEncodeFromEnvironment() {
  const QStringList files = AutoEncodeFiles();
  if (files.isEmpty()) return;
  for (const QString& file : files) AddJobRow(file);
  EncodeActionExecute();
}

void TVelmoMain::StopEncodingExecute() {
  if (EncodeThread) EncodeThread->requestInterruption();
}

// Every "Disabledable" action available when idle, Stop Encoding only while a run goes on.
static void SwitchActions(const QList<QAction*>& actions, QAction& stopEncoding, bool idle) {
  for (QAction* action : actions)
    if (action->property("category").toString() == kDisabledable) action->setEnabled(idle);
  stopEncoding.setEnabled(!idle);
}

void TVelmoMain::DisableActions() { SwitchActions(ActionList, *StopEncoding, false); }

void TVelmoMain::EnableActions() { SwitchActions(ActionList, *StopEncoding, true); }

bool TVelmoMain::TakeNextJob(TMP3EncodeThread& thread, EncodeJob& job) {
  while (!SourceList.isEmpty()) {
    const QString source = SourceList.takeFirst();
    const QString dest = DestList.takeFirst();
    const int position = NextRowIndex++;
    if (!IsExistingFile(source)) continue;  // gone since the run started
    // Rows are found by identity, so a sort during the run cannot send a job to another row.
    const QPersistentModelIndex row = RunRows.value(position);
    if (!row.isValid()) continue;
    thread.SourcePath = source;
    thread.DestPath = dest;
    thread.RowIndex = position;
    job.Settings = jobList_->Settings(row.row());
    job.ExpectedBytes = RunJobBytes.value(position);
    job.DeleteSource = DeleteSourceFlag;
    return true;
  }
  return false;
}

void TVelmoMain::EncodeThreadFinished(TMP3EncodeThread* thread) {
  const bool everyJobCompleted =
      !thread->isInterruptionRequested() && thread->JobsCompleted == RunJobsRequested;
  if (EncodeThread == thread) EncodeThread = nullptr;
  RunRows.clear();
  if (!destroying_) emit RunEnded(everyJobCompleted);
}

void TVelmoMain::StopAndWaitForEncodeThread() {
  QPointer<TMP3EncodeThread> thread = EncodeThread;
  if (!thread) return;
  thread->requestInterruption();
  // The thread waits for the main thread at every display and prompt, so serve those until it ends.
  while (thread && !thread->wait(QDeadlineTimer(10)))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  delete thread.data();
  EncodeThread = nullptr;
}

}  // namespace velmo
