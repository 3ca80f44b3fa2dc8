#include "velmo/run/EncodeRun.h"
#include "velmo/diagnostics/PathBytes.h"

#include "velmo/diagnostics/Debug.h"
#include "velmo/diagnostics/Prompts.h"
#include "velmo/diagnostics/Result.h"
#include "velmo/engine/CueSheetSource.h"
#include "velmo/engine/PcmRange.h"
#include "velmo/engine/RegularFile.h"
#include "velmo/engine/SourceReaders.h"
#include "velmo/run/DestinationNames.h"
#include "velmo/run/NamedFolders.h"
#include "velmo/run/MirrorMove.h"
#include "velmo/run/MirrorRecord.h"
#include "velmo/run/RunPlan.h"
#include "velmo/run/SchedulePlan.h"
#include "velmo/engine/SplitPlan.h"
#include "velmo/wma/wmaexmain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <future>
#include <sys/stat.h>

namespace velmo {
namespace {

const QString kRunStartPrefix = QStringLiteral("EncodeExecuteAction: ");

bool NothingAt(const QString& path) {
  struct stat status {};
  return ::stat(PathBytes(path).constData(), &status) != 0 && errno == ENOENT;
}

// A source the probe reported when its row was added is only logged: one report per failure.
void ReportAtRunStart(const JobRecord& job, const QString& reason) {
  if (job.ReportedWhenAdded) {
    AppendLogLine(kRunStartPrefix + reason);
    CurrentPrompts().tellReported(kRunStartPrefix + reason);
  } else
    ReportException(kRunStartPrefix + reason);
}

// Said once per file, and never as a failure: the file is left as it was.
void TellKept(const QString& line) {
  AppendLogLine(line);
  CurrentPrompts().tellReported(line);
}
void TellKeptUnrecorded(const QString& mp3) {
  TellKept(QStringLiteral("%1: kept: this MP3 has no Velmo record of its source (--overwrite replaces it)").arg(mp3));
}
// Re-encoding a cut source would put a shorter MP3 in place of a whole one.
void TellKeptShrunken(const QString& source, const QString& mp3) {
  TellKept(QStringLiteral("%1: kept %2: its source is shorter than the one it was made from (--overwrite replaces it)")
               .arg(source, mp3));
}

}  // namespace

bool SourceIsGone(const QString& path) { return NothingAt(path); }

namespace {

// What the run start reads of a source: its PCM bytes and, for a source that may be encoded in
// pieces, its length and channels.
struct SourceMeasure {
  uint64_t pcmBytes = 0;
  bool splittable = false;
  int64_t frames = 0;
  int channels = 0;
  SourceCoding coding = SourceCoding::Lossless;
};

// A source that cannot be read fails with the reason, naming it. A track is measured as its
// frames of its image, and is encoded whole by one thread.
Result<SourceMeasure> MeasureSource(const QString& source, const std::optional<CueTrackJob>& track,
                                    bool wmaSupported) {
  // A sheet is a job of its own only when its tracks could not be found: it fails as it did then.
  if (IsCueSheet(source))
    if (const Result<CueSheetSource> sheet = ReadCueSheetSource(source); !sheet) return Failure(sheet.reason());
  SourceChoice choice = ChooseSource(source, wmaSupported);
  const SourceReaderKind kind = choice.kind;
  if (track) {
    const Result<std::unique_ptr<PcmSource>> range = OpenSourceOrTrack(source, std::move(choice), track);
    if (!range) return Failure(source + QStringLiteral(": ") + range.reason());
    return SourceMeasure{(*range)->pcmBytes()};
  }
  if (kind == SourceReaderKind::Wma) {
    // A file the WMA reader cannot read is reported; the run goes on with the other rows.
    try {
      return SourceMeasure{GetWmaPcmSize(source), false, 0, 0, kWmaCoding};
    } catch (const std::exception& e) {
      return Failure(source + QStringLiteral(": ") + ExceptionText(e));
    }
  }
  const Result<std::unique_ptr<PcmSource>> opened = OpenPcmSource(source, std::move(choice));
  if (!opened) return Failure(source + QStringLiteral(": ") + opened.reason());
  const PcmSource& file = **opened;
  const bool splittable = file.seeksExactly() && file.frames() >= kSplitMinimumSeconds * int64_t{file.sampleRate()};
  return SourceMeasure{file.pcmBytes(), splittable, file.frames(), file.channels(), CodingOfSource(file)};
}

}  // namespace

EncodeRun::EncodeRun(RunDisplay& display, QObject* parent)
    : QObject(parent), albums_(*this, [this] { AlbumsWritten(); }), display_(display) {}

EncodeRun::~EncodeRun() { StopAndWait(); }

int JobsPerCore() { return std::clamp(QThread::idealThreadCount(), 1, kMaxJobsAtOnce); }

bool EncodeRun::PrepareJob(int position) {
  JobRecord& job = jobs_[position];
  job.Status = {};
  job.ExpectedBytes = 0;
  const QString refusal = IsRegularFile(job.Source).reason();  // a FIFO, a folder: never opened
  // A job refused here is counted and never taken: the run does not end as a whole one.
  const auto refuse = [&job](const QString& reason) {
    ReportAtRunStart(job, reason);
    job.Status.end = JobStatus::Failed;
    job.Status.failure = reason;
    return false;
  };
  if (!refusal.isEmpty()) return refuse(refusal);
  job.Settings.dwSampleRate = job.SampleRate;
  const Result<SourceMeasure> measured = MeasureSource(job.Source, job.Track, options_.WmaSupported);
  if (!measured) return refuse(measured.reason());  // its job would fail the same way
  job.ExpectedBytes = measured->pcmBytes;
  job.Coding = measured->coding;
  if (measured->splittable && options_.SplitLong) longSources_.insert(position, {measured->frames, measured->channels});
  totalBytes_ += job.ExpectedBytes;
  return true;
}

void EncodeRun::Start(QList<JobRecord> jobs, const RunOptions& options, int droppedJobs) {
  FreeThreads();
  droppedJobs_ = droppedJobs;
  jobs_ = std::move(jobs);
  options_ = options;
  nextRowIndex_ = 0;
  startTick_ = UINT64_MAX;
  startsShown_ = endsShown_ = jobsCompleted_ = 0;
  stopRequested_ = false;
  endWaitsForAlbums_ = false;
  jobsStopped_ = 0;
  jobsTaken_ = 0;
  counts_ = {};
  jobOfThread_.clear();
  madeFolders_.clear();
  overallPosition_ = 0;
  totalBytes_ = 0;
  jobsRequested_ = int(jobs_.size());

  longSources_.clear();
  split_.Clear();
  int takeable = 0;
  for (int position = 0; position < jobs_.size(); ++position) takeable += PrepareJob(position) ? 1 : 0;
  const QList<PlannedStep> steps = PlanJobs(jobs_, options_);
  // A renamed source's MP3 is moved to its new name: that job needs no encode.
  const QSet<int> moved = MoveRenamedSources(jobs_, steps, options_);
  skippedJobs_ = 0;
  for (qsizetype position = 0; position < jobs_.size(); ++position) {
    JobRecord& job = jobs_[position];
    if (job.Status.end != JobStatus::Waiting || (steps[position] == PlannedStep::Encode && !moved.contains(int(position))))
      continue;
    if (steps[position] == PlannedStep::KeptUnrecorded) TellKeptUnrecorded(job.Destination);
    if (steps[position] == PlannedStep::KeptShrunken) TellKeptShrunken(job.Source, job.Destination);
    if (steps[position] == PlannedStep::LossyLeftOut)
      job.Status.failure = QStringLiteral("%1: lossy source left out").arg(job.Source);
    job.Status.end = JobStatus::Skipped;
    totalBytes_ -= job.ExpectedBytes;
    ++skippedJobs_;
    --takeable;
  }
  albums_.Start(jobs_, options_.ReplayGain);
  takingOrder_.clear();
  plannedPieces_.clear();
  takingRank_.clear();
  // "No" to one of the run start's reports ends the program: no job starts.
  if (PromptingStopped()) {
    nextRowIndex_ = int(jobs_.size());
    return;
  }

  workers_ = WorkersWanted(takeable);
  PlanTaking();
  running_.clear();
  for (int i = 0; i < workers_; ++i) {
    threads_.push_back(std::make_unique<TMP3EncodeThread>(*this, *this, takeable > 1));
    TMP3EncodeThread* thread = threads_.back().get();
    connect(thread, &QThread::finished, this, [this, thread] { ThreadFinished(thread); });
    running_.insert(thread);
  }
  for (const auto& thread : threads_) thread->start(QThread::NormalPriority);
}

int EncodeRun::WorkersWanted(int takeable) const {
  const int wanted = options_.JobsAtOnce > 0 ? std::min(options_.JobsAtOnce, kMaxJobsAtOnce) : JobsPerCore();
  // A long source can keep up to kSplitMaximumPieces threads busy; anything else one.
  int work = takeable;
  if (wanted > 1)
    for (auto source = longSources_.cbegin(); source != longSources_.cend(); ++source)
      if (jobs_[source.key()].Status.end == JobStatus::Waiting) work += std::min(wanted, kSplitMaximumPieces) - 1;
  return std::max(1, std::min(wanted, work));
}

void EncodeRun::PlanTaking() {
  std::vector<ScheduledJob> scheduled(size_t(jobs_.size()));
  for (int position = 0; position < jobs_.size(); ++position) {
    const JobRecord& record = jobs_[position];
    if (record.Status.end != JobStatus::Waiting) continue;  // never taken: no work
    ScheduledJob& job = scheduled[size_t(position)];
    job.bytes = record.ExpectedBytes;
    const auto source = longSources_.constFind(position);
    if (source == longSources_.cend()) continue;
    job.maxPieces = std::min(workers_, kSplitMaximumPieces);
    job.pieceCost = SplitOverlapBytes(source->channels);
  }
  Schedule schedule = PlanSchedule(scheduled, workers_);
  takingOrder_ = std::move(schedule.order);
  plannedPieces_ = std::move(schedule.pieces);
  takingRank_.assign(takingOrder_.size(), 0);
  for (size_t rank = 0; rank < takingOrder_.size(); ++rank) takingRank_[size_t(takingOrder_[rank])] = int(rank);
}

void EncodeRun::SetJobSettings(int position, const EncoderSettings& settings) {
  if (position < 0 || position >= jobs_.size() || jobs_[position].Status.end != JobStatus::Waiting) return;
  JobRecord& job = jobs_[position];
  job.Settings = settings;
  job.Settings.dwSampleRate = job.SampleRate;
}

std::vector<int> EncodeRun::PositionsNotTaken() const {
  std::vector<int> positions;
  for (size_t next = size_t(std::max(0, nextRowIndex_)); next < takingOrder_.size(); ++next)
    if (jobs_[takingOrder_[next]].Status.end == JobStatus::Waiting) positions.push_back(takingOrder_[next]);
  std::sort(positions.begin(), positions.end());
  return positions;
}

QStringList EncodeRun::SourceList() const {
  QStringList sources;
  for (const int position : PositionsNotTaken()) sources << jobs_[position].Source;
  return sources;
}

QStringList EncodeRun::DestList() const {
  QStringList destinations;
  for (const int position : PositionsNotTaken()) destinations << jobs_[position].Destination;
  return destinations;
}

QList<const TMP3EncodeThread*> EncodeRun::Threads() const {
  QList<const TMP3EncodeThread*> threads;
  for (const auto& thread : threads_) threads << thread.get();
  return threads;
}

void EncodeRun::Stop() {
  stopRequested_ = true;
  for (const auto& thread : threads_) thread->requestInterruption();
}

void EncodeRun::StopAndWait() {
  if (!GoingOn()) return;
  Stop();
  albums_.Drop();
  // The threads wait for the main thread at every display and prompt, so serve those until the
  // last one has ended; its end (ThreadFinished, delivered here) frees them all.
  while (GoingOn()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (GoingOn()) QThread::msleep(2);
  }
}

void EncodeRun::FreeThreads() {
  for (const auto& thread : threads_) thread->wait();
  threads_.clear();
}

bool EncodeRun::StopRequested() const {
  if (stopRequested_) return true;
  // The stop of a failure report's No reaches the threads directly.
  for (const auto& thread : threads_)
    if (thread->isInterruptionRequested()) return true;
  return false;
}

bool EncodeRun::IsLeadingJob(const TMP3EncodeThread& thread) const {
  const auto own = jobOfThread_.constFind(&thread);
  if (own == jobOfThread_.cend()) return true;
  // Jobs start in the taking order, which is not the rows' order with several threads.
  const auto rank = [this](int position) {
    return size_t(position) < takingRank_.size() ? takingRank_[size_t(position)] : position;
  };
  for (auto other = jobOfThread_.cbegin(); other != jobOfThread_.cend(); ++other)
    if (rank(other.value()) < rank(own.value())) return false;
  return true;
}

bool EncodeRun::TakeNextJob(TMP3EncodeThread& thread, EncodeJob& job) {
  jobOfThread_.remove(&thread);
  const auto handOver = [&](int position) {
    const JobRecord& record = jobs_[position];
    job.Record = record;
    job.Position = position;
    job.Options = options_;
    job.SpareCore = workers_ < QThread::idealThreadCount();
    jobOfThread_.insert(&thread, position);
  };
  const auto takePiece = [&] {
    int position = 0, piece = 0;
    if (!split_.TakePiece(position, piece)) return false;
    handOver(position);
    job.Piece = piece;
    job.Plan = split_.Plan(position);
    return true;
  };
  // The pieces of a job already begun come first: it finishes sooner, and its frames wait less.
  if (takePiece()) return true;
  while (nextRowIndex_ < int(takingOrder_.size())) {
    const int position = takingOrder_[size_t(nextRowIndex_++)];
    JobRecord& record = jobs_[position];
    if (record.Status.end != JobStatus::Waiting) continue;  // refused at the start
    if (NothingAt(record.Source)) {
      // Gone since the run started; anything else at the path the thread refuses.
      record.Status.end = JobStatus::Failed;
      record.Status.failure = QStringLiteral("%1: the file is gone").arg(record.Source);
      ReportException(record.Status.failure);
      albums_.JobEnded(jobs_, position);
      if (PromptingStopped()) thread.requestInterruption();
      continue;
    }
    MakeNamedFolders(record.Source, record.Destination, options_.DestinationFolder, &madeFolders_[position]);
    // A thread told to stop takes this job only to end the run; it does not start it.
    if (thread.isInterruptionRequested()) {
      handOver(position);
      RemoveFoldersOfJob(position);
      return true;
    }
    ++jobsTaken_;
    record.Status.end = JobStatus::Running;
    if (SplitAsPlanned(position)) return takePiece();
    handOver(position);
    return true;
  }
  return false;
}

bool EncodeRun::SplitAsPlanned(int position) {
  const auto source = longSources_.constFind(position);
  if (source == longSources_.cend() || size_t(position) >= plannedPieces_.size()) return false;
  const int pieces = plannedPieces_[size_t(position)];
  const JobRecord& record = jobs_[position];
  if (pieces <= 1) return false;
  // The record's digest reads the whole source on one thread; taken beside the pieces, the job's
  // last thread out does not read it alone after them.
  std::shared_future<QString> contentDigest;
  if (!record.RecordedSource.isEmpty())
    contentDigest = std::async(std::launch::async, ContentDigest, record.Source).share();
  return split_.Split(position, source->frames, source->channels, record.Settings, pieces,
                      IdentityOfPath(record.Source), std::move(contentDigest));
}

void EncodeRun::Advance(int64_t moved) {
  const int64_t position = int64_t(overallPosition_) + moved;
  overallPosition_ = uint64_t(std::clamp<int64_t>(position, 0, int64_t(totalBytes_)));
}

std::optional<SplitSettlement> EncodeRun::PieceEnded(TMP3EncodeThread& thread, PieceOutcome ended,
                                                     std::unique_ptr<LoudnessMeter> meter) {
  int64_t moved = 0;
  uint64_t jobDone = 0;
  const ThreadReport& report = thread.Report();
  std::optional<SplitSettlement> settlement =
      split_.PieceEnded(report.RowIndex, report.PieceIndex, std::move(ended), std::move(meter), moved, jobDone);
  Advance(moved);
  ShowPieceOfJob(thread, jobDone);
  return settlement;
}

void EncodeRun::RemoveFoldersOfJob(int position) {
  QStringList made = madeFolders_.take(position);
  // What another taken job needs is a folder and those above it: the first ones of the list.
  const auto needed = [&](const QString& folder) {
    for (auto other = jobOfThread_.cbegin(); other != jobOfThread_.cend(); ++other)
      if (other.value() != position && jobs_[other.value()].Destination.startsWith(folder + u'/')) return true;
    return false;
  };
  while (!made.isEmpty() && needed(made.first())) made.removeFirst();
  RemoveMadeFolders(made);
}

void EncodeRun::ShowPieceOfJob(TMP3EncodeThread& thread, uint64_t jobDone) {
  // The job's row and bar show all its pieces together.
  const int position = thread.Report().RowIndex;
  JobRecord& record = jobs_[position];
  record.Status.bytesDone = std::min(jobDone, record.ExpectedBytes);
  record.Status.bytesTotal = record.ExpectedBytes;
  thread.SetJobBytes(record.Status.bytesDone, record.Status.bytesTotal);
  thread.SetPieceCancelled(split_.Cancelled(position));
  display_.ShowProgress(ProgressOf(thread));
}

RunProgress EncodeRun::ProgressOf(const TMP3EncodeThread& thread) const {
  const ThreadReport& report = thread.Report();
  RunProgress progress;
  progress.Worker = &thread;
  progress.RowIndex = report.RowIndex;
  progress.PieceIndex = report.PieceIndex;
  progress.BytesDone = report.BytesDone;
  progress.BytesTotal = report.BytesTotal;
  progress.LeadingJob = IsLeadingJob(thread);
  progress.TotalBytes = totalBytes_;
  progress.OverallPosition = overallPosition_;
  progress.StartTick = startTick_;
  return progress;
}

// The run-start display once, for the first thread; the run-end display once, for the last.
void EncodeRun::ShowRunStart(TMP3EncodeThread& thread) {
  if (startsShown_++ == 0) display_.ShowRunStart(thread.Report().ManyFiles);
}

void EncodeRun::ShowProgress(TMP3EncodeThread& thread) {
  const ThreadReport& report = thread.Report();
  if (report.PieceIndex >= 0) {
    uint64_t jobDone = 0;
    Advance(split_.PieceProgress(report.RowIndex, report.PieceIndex, report.PieceBytesDone, jobDone));
    startTick_ = std::min(startTick_, report.StartTick);
    ShowPieceOfJob(thread, jobDone);
    return;
  }
  if (report.RowIndex >= 0 && report.RowIndex < jobs_.size()) {
    JobStatus& status = jobs_[report.RowIndex].Status;
    status.bytesDone = report.BytesDone;
    status.bytesTotal = report.BytesTotal;
    if (report.JobState == ThreadReport::JobEnd::Failed) {
      status.end = JobStatus::Failed;
      status.failure = report.JobFailure;
    } else if (report.JobState == ThreadReport::JobEnd::Stopped) {
      status.end = JobStatus::Stopped;
    } else if (report.JobState == ThreadReport::JobEnd::Completed) {
      status.end = JobStatus::Completed;
      status.copied = report.JobCopied;
      status.keptUnchecked = report.JobKeptUnchecked;
      jobs_[report.RowIndex].Destination = thread.CommittedDestination();
      albums_.KeepMeters(report.RowIndex, thread.TakeFinishedMeters(), thread.CommittedMp3());
    }
    if (report.JobState == ThreadReport::JobEnd::Failed || report.JobState == ThreadReport::JobEnd::Stopped)
      RemoveFoldersOfJob(report.RowIndex);
    if (report.JobState != ThreadReport::JobEnd::Running) albums_.JobEnded(jobs_, report.RowIndex);
  }

  // The overall position stays within 0 and TotalBytes, as a bar's position does.
  const auto advance = [this](uint64_t to, uint64_t from) { Advance(int64_t(to) - int64_t(from)); };
  if (report.BytesDone < report.BytesTotal) {
    advance(report.BytesDone, report.LastBytesDone);
    thread.SetLastBytesDone(report.BytesDone);
  } else {
    advance(report.BytesTotal, report.LastBytesDone);
    thread.SetLastBytesDone(0);
  }
  startTick_ = std::min(startTick_, report.StartTick);
  display_.ShowProgress(ProgressOf(thread));
}

void EncodeRun::ShowRunEnd(TMP3EncodeThread& thread) {
  jobOfThread_.remove(&thread);
  // The thread's counts are final now; it ends right after this display.
  jobsCompleted_ += thread.Report().JobsCompleted;
  jobsStopped_ += thread.Report().JobsStopped;
  stopRequested_ = stopRequested_ || thread.isInterruptionRequested();
  if (++endsShown_ != workers_) return;
  albums_.RunEnded(jobs_);
  counts_ = CountRun(jobsRequested_ - skippedJobs_, jobsTaken_, jobsCompleted_, jobsStopped_, stopRequested_);
  counts_.skipped = skippedJobs_;
  // The run ends once its albums are written, as it would if they were written here.
  if (albums_.Writing()) {
    endWaitsForAlbums_ = true;
    display_.ShowAlbumsBeingWritten();
    return;
  }
  display_.ShowRunEnd();
}

void EncodeRun::AlbumsWritten() {
  if (!endWaitsForAlbums_) return;
  endWaitsForAlbums_ = false;
  display_.ShowRunEnd();
  if (running_.isEmpty()) EndRun();
}

void EncodeRun::ThreadFinished(const TMP3EncodeThread* thread) {
  if (!running_.remove(thread) || !running_.isEmpty() || endWaitsForAlbums_) return;
  EndRun();
}

void EncodeRun::EndRun() {
  const bool everyJobCompleted = !stopRequested_ && droppedJobs_ == 0 && jobsCompleted_ + skippedJobs_ == jobsRequested_;
  FreeThreads();
  emit Ended(everyJobCompleted);
}

}  // namespace velmo
