/*
 * Turns the status changes of a run's jobs into calls on a terminal display and, when a report
 * path is given, lines in a report. RunStarted has to come first: it creates the display and
 * starts the clock, and JobChanged and RunEnded return at once without it. Job ends found by these
 * three methods go through TellEnd, which notes the position in told_, so a job that already ended
 * is not told again. Once RunEnded has set ended_, further job changes are dropped.
 */
#include "velmo/app/core/CommandLineRunOutput.h"
#include "velmo/diagnostics/PathFiles.h"
#include "velmo/diagnostics/PathBytes.h"

#include "velmo/engine/SoundFile.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdio>

namespace velmo {
namespace {

JobOutcome EndOfCompleted(const JobRecord& job) { return job.Status.copied ? JobOutcome::Copied : JobOutcome::Encoded; }

}  // namespace

Result<std::unique_ptr<CommandLineRunOutput>> CommandLineRunOutput::Open(const CommandLineRun& run) {
  // The constructor is private, which std::make_unique cannot reach, hence the plain new.
  std::unique_ptr<CommandLineRunOutput> output(new CommandLineRunOutput(run));
  if (!run.reportPath.isEmpty()) {
    Result<std::unique_ptr<RunReport>> report = RunReport::Open(run.reportPath);
    if (!report) return report.failure();
    output->report_ = std::move(*report);
  }
  return output;
}

Result<std::unique_ptr<CommandLineRunOutput>> OpenRunOutputOrSayWhyNot(const CommandLineRun& run) {
  Result<std::unique_ptr<CommandLineRunOutput>> opened = CommandLineRunOutput::Open(run);
  if (!opened)
    std::fputs(qUtf8Printable(ShownLines(QStringLiteral("velmo: cannot write the report %1: %2\n").arg(run.reportPath, opened.reason()))),
               stderr);
  return opened;
}

void CommandLineRunOutput::RunStarted(const QList<JobRecord>& jobs, const RunLineTexts& texts) {
  // started_ is not reset, so a second call leaves the first run's display, clock and told
  // positions untouched.
  if (started_) return;
  started_ = true;
  TerminalRunDisplay::Setup setup;
  setup.quiet = run_.quiet;
  setup.texts = texts;
  setup.notAudio = notAudio_;
  setup.mp3LeftOut = mp3LeftOut_;
  {
    // Held just while the display is built: WriteLine tests terminal_ under the same mutex and so
    // finds either no display or a finished one.
    const std::lock_guard lock(terminalMutex_);
    terminal_.emplace(std::move(setup));
  }
  clock_.start();
  // The audio's length only feeds the status line's percent and speed: without one, no file is
  // opened for it.
  double totalSeconds = 0;
  // Gives each job an entry of 0, which AudioSeconds reads as an unknown rate.
  bytesPerSecond_.fill(0, jobs.size());
  if (terminal_->showsStatus()) {
    for (qsizetype position = 0; position < jobs.size(); ++position) {
      const SoundFile file(jobs[position].Source);
      // Such a job keeps its 0 and adds nothing to the total; a rate of 0 would also become a
      // divisor below.
      if (!file.isOpen() || file.info().samplerate <= 0) continue;
      // Two bytes per sample: 44100 Hz in stereo gives 176400 bytes a second, so 1764000 expected
      // bytes add 10 seconds.
      bytesPerSecond_[position] = double(file.info().samplerate) * file.info().channels * 2;
      totalSeconds += double(jobs[position].ExpectedBytes) / bytesPerSecond_[position];
    }
  }
  terminal_->RunStarted(int(jobs.size()), totalSeconds);
  // Comes after the display's own RunStarted because TellEnd reports to that display.
  for (qsizetype position = 0; position < jobs.size(); ++position) {
    const JobRecord& job = jobs[position];
    if (job.Status.end == JobStatus::Skipped) TellEnd(int(position), job, JobOutcome::Skipped);
    if (job.Status.end == JobStatus::Failed) TellEnd(int(position), job, JobOutcome::Failed);
  }
}

double CommandLineRunOutput::AudioSeconds(int position, uint64_t bytes) const {
  const double rate = position < bytesPerSecond_.size() ? bytesPerSecond_[position] : 0;
  return rate > 0 ? double(bytes) / rate : 0;
}

void CommandLineRunOutput::JobChanged(const void* worker, int position, const JobRecord& job) {
  if (!started_ || ended_ || told_.contains(position)) return;
  // The first change seen fixes the job's start: the moment this worker's previous job ended, or
  // 0, the start of the run, for its first one. If that job ended at 4000 ms and this one ends at
  // 6500 ms, it took 2.5 seconds.
  if (!jobStartMs_.contains(position)) jobStartMs_.insert(position, freeMs_.value(worker, 0));
  std::optional<JobOutcome> outcome;
  if (job.Status.end == JobStatus::Completed) outcome = EndOfCompleted(job);
  if (job.Status.end == JobStatus::Failed) outcome = JobOutcome::Failed;
  if (job.Status.end == JobStatus::Stopped) outcome = JobOutcome::Stopped;
  if (!outcome) {
    terminal_->JobProgress(position, AudioSeconds(position, job.Status.bytesDone));
    return;
  }
  const qint64 now = clock_.elapsed();
  freeMs_.insert(worker, now);
  TellEnd(position, job, *outcome, double(now - jobStartMs_.value(position)) / 1000);
}

void CommandLineRunOutput::RunEnded(const QList<JobRecord>& jobs, bool stopRequested) {
  if (!started_ || ended_) return;
  for (qsizetype position = 0; position < jobs.size(); ++position) {
    if (told_.contains(int(position))) continue;
    const JobRecord& job = jobs[position];
    JobOutcome outcome = stopRequested ? JobOutcome::Stopped : JobOutcome::Failed;
    if (job.Status.end == JobStatus::Completed) outcome = EndOfCompleted(job);
    if (job.Status.end == JobStatus::Skipped) outcome = JobOutcome::Skipped;
    if (job.Status.end == JobStatus::Failed) outcome = JobOutcome::Failed;
    TellEnd(int(position), job, outcome);
  }
  ended_ = true;
  // The count goes in before the summary is asked for, so companions have to be told before
  // RunEnded to be part of it.
  terminal_->FilesCopied(copied_);
  terminal_->RunEnded();
}

void CommandLineRunOutput::TellCompanionCopied(const QString& source, const QString& copy) {
  ++copied_;
  if (!report_) return;
  FinishedJob copied;
  copied.Source = source;
  copied.Destination = copy;
  copied.Outcome = JobOutcome::Copied;
  // A negative size becomes 0 here; cast to unsigned it would turn into a huge number.
  copied.Bytes = uint64_t(std::max<qint64>(0, SizeAt(copy)));
  WriteReport(copied);
}

void CommandLineRunOutput::WriteLine(const QString& text) {
  {
    const std::lock_guard lock(terminalMutex_);
    if (terminal_) {
      terminal_->WriteLine(text);
      return;
    }
  }
  const QByteArray bytes = (ShownLines(text) + u'\n').toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fflush(stderr);
}

void CommandLineRunOutput::TellEnd(int position, const JobRecord& job, JobOutcome outcome, double seconds) {
  told_.insert(position);
  // An ended job counts with its full expected length whatever its outcome, in step with the total
  // that RunStarted added up.
  terminal_->JobEnded(position, outcome, AudioSeconds(position, job.ExpectedBytes));
  if (!report_) return;
  FinishedJob finished;
  finished.Source = job.Source;
  finished.Destination = job.Destination;
  finished.Outcome = outcome;
  if (outcome == JobOutcome::Failed || outcome == JobOutcome::Skipped) finished.Reason = job.Status.failure;
  finished.Seconds = seconds;
  if (outcome == JobOutcome::Encoded || outcome == JobOutcome::Copied) finished.Bytes = uint64_t(std::max<qint64>(0, SizeAt(job.Destination)));
  WriteReport(finished);
}

void CommandLineRunOutput::TellRemoved(const QString& source, const QString& mp3) {
  if (!report_) return;
  FinishedJob removed;
  removed.Source = source;
  removed.Destination = mp3;
  removed.Outcome = JobOutcome::Removed;
  WriteReport(removed);
}

// Uses report_ without a test, so a caller has to return first when there is no report, as the
// Tell methods do.
void CommandLineRunOutput::WriteReport(const FinishedJob& line) {
  // A report that cannot be written says so once, and the run goes on to fail at its end.
  if (const Result<> written = report_->Write(line); !written && !reportFailed_) {
    // Set before the message goes out; later lines are still tried, but their failures stay
    // silent.
    reportFailed_ = true;
    WriteLine(QStringLiteral("velmo: %1: %2").arg(run_.reportPath, written.reason()));
  }
}

}  // namespace velmo
