#include "velmo/app/EncodeRun.h"

#include "velmo/app/DestinationNames.h"
#include "velmo/diagnostics/Debug.h"
#include "velmo/diagnostics/Prompts.h"
#include "velmo/engine/RegularFile.h"
#include "velmo/engine/Probe.h"
#include "velmo/engine/SoundFile.h"
#include "velmo/wma/wmaexmain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace velmo {
namespace {

const QString kRunStartPrefix = QStringLiteral("EncodeExecuteAction: ");

// Gone: the row drops out of the run, as it always did. Anything else at that path is kept.
bool IsGone(const QString& path) {
  struct stat status {};
  return ::stat(QFile::encodeName(path).constData(), &status) != 0 && errno == ENOENT;
}

// A name that was no UTF-8 reaches the program with U+FFFD in place of its bytes, and no longer
// names its file; its row is reported by its folder instead of dropping out without a word.
bool LostItsBytes(const QString& path) { return path.contains(QChar::ReplacementCharacter); }

}  // namespace

uint64_t ExpectedPcmBytes(const QString& source, bool wmaSupported) {
  if (IsWmaPath(source) && wmaSupported) {
    // A file the WMA reader cannot read is reported; the run goes on with the other rows.
    try {
      return GetWmaPcmSize(source);
    } catch (const std::exception& e) {
      ReportException(kRunStartPrefix + source + QStringLiteral(": ") + ExceptionClassName(e) +
                      QStringLiteral(": ") + ExceptionMessage(e));
      return 0;
    }
  }
  const SoundFile file(source);
  if (!file.isOpen()) {
    ReportException(kRunStartPrefix + source + QStringLiteral(": ") + file.failure());
    return 0;
  }
  return file.pcmBytes();
}

EncodeRun::EncodeRun(JobListModel& jobs, RunDisplay& display, const bool& deleteSourceFlag, QObject* parent)
    : QObject(parent), jobs_(jobs), display_(display), deleteSourceFlag_(deleteSourceFlag) {}

EncodeRun::~EncodeRun() { StopAndWait(); }

int JobsPerCore() { return std::clamp(QThread::idealThreadCount(), 1, kMaxJobsAtOnce); }

void EncodeRun::Start(bool wmaSupported, int jobsAtOnce) {
  NextRowIndex = 0;
  StartTick = UINT64_MAX;
  startsShown_ = endsShown_ = jobsCompleted_ = 0;
  stopRequested_ = false;
  jobsStopped_ = 0;
  RunJobsTaken = 0;
  Counts = {};
  jobOfThread_.clear();
  OverallPosition = 0;
  TotalBytes = 0;
  SourceList.clear();
  DestList.clear();
  RunRows.clear();
  RunJobBytes.clear();
  RunJobsRequested = jobs_.rowCount();

  for (int row = 0; row < jobs_.rowCount(); ++row) {
    while (row < jobs_.rowCount() && IsGone(jobs_.SourcePath(row)) && !LostItsBytes(jobs_.SourcePath(row)))
      jobs_.removeRows(row, 1);
    if (row >= jobs_.rowCount()) break;

    jobs_.SetCell(row, ProgressColumn, QStringLiteral("0%"));
    jobs_.SetProgressTip(row, QString());
    jobs_.SetCell(row, BytesColumn, QString());
    QString refusal;
    if (LostItsBytes(jobs_.SourcePath(row)) && IsGone(jobs_.SourcePath(row)))
      refusal = QStringLiteral("%1: a file whose name is not UTF-8 cannot be opened: %2")
                    .arg(jobs_.Cell(row, PathColumn), jobs_.Cell(row, NameColumn));
    else
      IsRegularFile(jobs_.SourcePath(row), &refusal);  // a FIFO, a folder: never opened
    if (!refusal.isEmpty()) {
      ReportException(kRunStartPrefix + refusal);
      jobs_.SetCell(row, ProgressColumn, FailedText);
      jobs_.SetProgressTip(row, refusal);
      continue;  // counted, never taken: the run does not end as a whole one
    }
    bool isNumber = false;
    const uint sampleRate = jobs_.Cell(row, BpsColumn).toUInt(&isNumber, 10);
    jobs_.Settings(row).dwSampleRate = isNumber ? sampleRate : 44100;

    const QString source = jobs_.SourcePath(row);
    SourceList << source;
    DestList << jobs_.Cell(row, ResultPathColumn);
    RunRows << QPersistentModelIndex(jobs_.index(row, 0));
    const uint64_t bytes = ExpectedPcmBytes(source, wmaSupported);
    RunJobBytes << bytes;
    TotalBytes += bytes;
  }
  // Two jobs of this run that would write one file get a file each.
  const QStringList distinct = DistinctDestinations(DestList);
  for (qsizetype job = 0; job < distinct.size(); ++job) {
    if (distinct[job] == DestList[job]) continue;
    DestList[job] = distinct[job];
    if (RunRows[job].isValid()) jobs_.SetCell(RunRows[job].row(), ResultPathColumn, distinct[job]);
  }
  // "No" to one of the run start's reports ends the program: no job starts.
  if (PromptingStopped()) {
    SourceList.clear();
    DestList.clear();
    return;
  }

  const int wanted = jobsAtOnce > 0 ? std::min(jobsAtOnce, kMaxJobsAtOnce) : JobsPerCore();
  workers_ = std::max(1, std::min<int>(wanted, int(SourceList.size())));
  Threads.clear();
  running_.clear();
  for (int i = 0; i < workers_; ++i) {
    auto* thread = new TMP3EncodeThread(*this, *this, SourceList.size() > 1);
    connect(thread, &QThread::finished, this, [this, thread] { ThreadFinished(thread); });
    Threads << thread;
    running_.insert(thread);
  }
  for (const QPointer<TMP3EncodeThread>& thread : std::as_const(Threads)) thread->start(QThread::NormalPriority);
}

void EncodeRun::Stop() {
  stopRequested_ = true;
  for (const QPointer<TMP3EncodeThread>& thread : std::as_const(Threads))
    if (thread) thread->requestInterruption();
}

void EncodeRun::StopAndWait() {
  if (!GoingOn()) return;
  Stop();
  // The threads wait for the main thread at every display and prompt, so serve those until they end.
  const QList<QPointer<TMP3EncodeThread>> threads = Threads;
  for (const QPointer<TMP3EncodeThread>& thread : threads)
    while (thread && !thread->wait(QDeadlineTimer(10)))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  for (const QPointer<TMP3EncodeThread>& thread : threads) delete thread.data();
  Threads.clear();
  running_.clear();
}

bool EncodeRun::StopRequested() const {
  if (stopRequested_) return true;
  // The stop of a failure report's No reaches the threads directly.
  for (const QPointer<TMP3EncodeThread>& thread : Threads)
    if (thread && thread->isInterruptionRequested()) return true;
  return false;
}

bool EncodeRun::IsLeadingJob(const TMP3EncodeThread& thread) const {
  const auto own = jobOfThread_.constFind(&thread);
  if (own == jobOfThread_.cend()) return true;
  for (auto other = jobOfThread_.cbegin(); other != jobOfThread_.cend(); ++other)
    if (other.value() < own.value()) return false;
  return true;
}

bool EncodeRun::TakeNextJob(TMP3EncodeThread& thread, EncodeJob& job) {
  jobOfThread_.remove(&thread);
  while (!SourceList.isEmpty()) {
    const QString source = SourceList.takeFirst();
    const QString dest = DestList.takeFirst();
    const int position = NextRowIndex++;
    if (IsGone(source)) continue;  // gone since the run started; anything else the thread refuses
    // Rows are found by identity, so a sort during the run cannot send a job to another row.
    const QPersistentModelIndex row = RunRows.value(position);
    if (!row.isValid()) continue;
    thread.SourcePath = source;
    thread.DestPath = dest;
    thread.RowIndex = position;
    job.Settings = jobs_.Settings(row.row());
    job.ExpectedBytes = RunJobBytes.value(position);
    job.DeleteSource = deleteSourceFlag_;
    job.CopyTags = CopyTags;
    jobOfThread_.insert(&thread, position);
    // A thread told to stop takes this job only to end the run; it does not start it.
    if (!thread.isInterruptionRequested()) ++RunJobsTaken;
    return true;
  }
  return false;
}

// The run-start display once, for the first thread; the run-end display once, for the last.
void EncodeRun::ShowRunStart(TMP3EncodeThread& thread) {
  if (startsShown_++ == 0) display_.ShowRunStart(thread.ManyFiles);
}

void EncodeRun::ShowProgress(TMP3EncodeThread& thread) {
  const QPersistentModelIndex row = RunRows.value(thread.RowIndex);
  if (row.isValid()) {
    if (thread.BytesTotal != 0 && thread.BytesDone != 0) {
      const float jobFraction = float(thread.BytesDone) / float(thread.BytesTotal);
      jobs_.SetCell(row.row(), ProgressColumn, QString::asprintf("%3.2f%%", double(100 * jobFraction)));
    }
    jobs_.SetCell(row.row(), BytesColumn, QStringLiteral("%1/%2").arg(thread.BytesDone).arg(thread.BytesTotal));
    if (thread.JobState == TMP3EncodeThread::JobEnd::Failed) {
      jobs_.SetCell(row.row(), ProgressColumn, FailedText);
      jobs_.SetProgressTip(row.row(), thread.JobFailure);
    } else if (thread.JobState == TMP3EncodeThread::JobEnd::Stopped) {
      jobs_.SetCell(row.row(), ProgressColumn, StoppedText);
    }
  }

  // The overall position stays within 0 and TotalBytes, as a bar's position does.
  const auto advance = [this](uint64_t to, uint64_t from) {
    const int64_t moved = int64_t(OverallPosition) + int64_t(to) - int64_t(from);
    OverallPosition = uint64_t(std::clamp<int64_t>(moved, 0, int64_t(TotalBytes)));
  };
  if (thread.BytesDone < thread.BytesTotal) {
    advance(thread.BytesDone, thread.LastBytesDone);
    thread.LastBytesDone = thread.BytesDone;
  } else {
    advance(thread.BytesTotal, thread.LastBytesDone);
    thread.LastBytesDone = 0;
  }
  StartTick = std::min(StartTick, thread.StartTick);
  display_.ShowProgress(thread);
}

void EncodeRun::ShowRunEnd(TMP3EncodeThread& thread) {
  jobOfThread_.remove(&thread);
  // The thread's counts are final now; it ends right after this display.
  jobsCompleted_ += thread.JobsCompleted;
  jobsStopped_ += thread.JobsStopped;
  stopRequested_ = stopRequested_ || thread.isInterruptionRequested();
  if (++endsShown_ != workers_) return;
  Counts = CountRun(int(RunRows.size()), RunJobsTaken, jobsCompleted_, jobsStopped_, stopRequested_);
  display_.ShowRunEnd();
}

void EncodeRun::ThreadFinished(const TMP3EncodeThread* thread) {
  if (!running_.remove(thread) || !running_.isEmpty()) return;
  const bool everyJobCompleted = !stopRequested_ && jobsCompleted_ == RunJobsRequested;
  RunRows.clear();
  emit Ended(everyJobCompleted);
}

}  // namespace velmo
