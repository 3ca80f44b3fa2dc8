#include "velmo/run/EncodeThread.h"

#include "lame_enc/lame_enc.h"
#include "velmo/diagnostics/Debug.h"
#include "velmo/diagnostics/Exceptions.h"
#include "velmo/diagnostics/TickCount.h"
#include "velmo/engine/MP3export.h"
#include "velmo/engine/OutputFile.h"
#include "velmo/engine/Probe.h"
#include "velmo/engine/RegularFile.h"
#include "velmo/engine/SoundFile.h"
#include "velmo/engine/SourceIdentity.h"
#include "velmo/tags/WriteSourceTags.h"
#include "velmo/wma/wmaexmain.h"

#include <QFile>
#include <QMetaObject>
#include <exception>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace velmo {
namespace {

// The threads of the run going on, for stop requests that come from other threads (the exception
// report's "No"). Guarded, so a request never meets a thread that is being destroyed.
std::mutex runningMutex;
std::set<TMP3EncodeThread*> runningThreads;

// Puts LAME's final tag of this thread's last stream over the placeholder frame, in the file still
// under its temporary name: the MP3 that gets the destination's name is whole.
void WriteVbrHeader(const OutputFile& output) {
  beWriteVBRHeader(QFile::encodeName(output.temporaryPath()).constData());
}

bool SameFile(const QString& a, const QString& b) {
  struct stat sa {}, sb {};
  if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
  if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

TMP3EncodeThread::TMP3EncodeThread(EncodeRunHost& host, QObject& hostObject, bool manyFiles)
    : ManyFiles(manyFiles), host_(host), hostObject_(hostObject) {
  std::lock_guard lock(runningMutex);
  runningThreads.insert(this);
}

TMP3EncodeThread::~TMP3EncodeThread() {
  std::lock_guard lock(runningMutex);
  runningThreads.erase(this);
}

void TMP3EncodeThread::RequestStopOfRunningThreads() {
  std::lock_guard lock(runningMutex);
  for (TMP3EncodeThread* thread : runningThreads) thread->requestInterruption();
}

void TMP3EncodeThread::Synchronize(const std::function<void()>& call) {
  std::exception_ptr failure;
  QMetaObject::invokeMethod(
      &hostObject_,
      [&] {
        try {
          call();
        } catch (...) {
          failure = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (failure) std::rethrow_exception(failure);
}

void TMP3EncodeThread::run() {
  QString failedJob;
  try {
    Synchronize([this] { host_.ShowRunStart(*this); });
    StartTick = GetTickCount();
    for (;;) {
      EncodeJob job;
      bool found = false;
      Synchronize([&] { found = host_.TakeNextJob(*this, job); });
      if (!found || isInterruptionRequested()) break;
      RunJob(job);
    }
  } catch (const std::exception& e) {
    ReportException(FormatExceptionInfo(e));
    failedJob = ExceptionMessage(e);
  } catch (...) {
    ReportException(FormatExceptionInfo(Exception(QStringLiteral("Unknown exception"))));
    failedJob = QStringLiteral("%1: Unknown exception").arg(SourcePath);
  }
  try {
    // The job the exception cut short ends as failed, with the report's text as its reason.
    if (JobState == JobEnd::Running && !failedJob.isEmpty()) {
      JobState = JobEnd::Failed;
      JobFailure = failedJob;
      Synchronize([this] { host_.ShowProgress(*this); });
    }
    Synchronize([this] { host_.ShowRunEnd(*this); });
  } catch (const std::exception& e) {
    ReportException(FormatExceptionInfo(e));
  }
}

bool TMP3EncodeThread::DestinationIsSource() {
  if (!SameFile(SourcePath, DestPath)) return false;
  ReportException(QStringLiteral("Destination is the source file itself, job skipped: %1").arg(DestPath));
  return true;
}

void TMP3EncodeThread::ReportProgress(uint64_t done, uint64_t total, bool& cancel) {
  BytesDone = done;
  BytesTotal = total;
  Synchronize([this] { host_.ShowProgress(*this); });
  cancel = isInterruptionRequested();
}

TEncodeProgressEvent TMP3EncodeThread::ProgressEvent() {
  return [this](uint64_t done, uint64_t total, const void*, int, bool& cancel) {
    ReportProgress(done, total, cancel);
  };
}

void TMP3EncodeThread::BeginJob(uint64_t total) {
  BytesDone = 0;
  BytesTotal = total;
  LastBytesDone = 0;
}

void TMP3EncodeThread::FinishJob(bool completed) {
  if (completed) {
    BytesDone = BytesTotal;
    ++JobsCompleted;
  }
  Synchronize([this] { host_.ShowProgress(*this); });
}

void TMP3EncodeThread::RunJob(const EncodeJob& job) {
  JobState = JobEnd::Running;
  JobFailure.clear();
  FinishedMeter.reset();
  BeginJob(0);
  try {
    if (IsWmaPath(SourcePath))
      DoWmaJob(job);
    else
      DoSoundFileJob(job);
  } catch (const Exception& e) {
    // The report says which file failed; the unfinished MP3 went with its OutputFile.
    throw Exception(SourcePath + QStringLiteral(": ") + e.message(), e.className(),
                    reinterpret_cast<const void*>(e.address()));
  }
}

void TMP3EncodeThread::FailJob(const QString& reason, bool report) {
  JobState = JobEnd::Failed;
  JobFailure = reason;
  if (report && !reason.isEmpty()) ReportException(reason);
  FinishJob(false);
}

bool TMP3EncodeThread::SourceRefused() {
  QString reason;
  if (IsRegularFile(SourcePath, &reason)) return false;
  FailJob(reason);
  return true;
}

std::unique_ptr<OutputFile> TMP3EncodeThread::CreateOutput(unsigned sourceMode) {
  QString failure;
  // The one place the destination's folder is made. One that cannot be made ends the run, as every
  // error of the encode does.
  if (!EnsureDestinationFolder(DestPath, &failure)) throw Exception(failure);
  std::unique_ptr<OutputFile> output = OutputFile::Create(DestPath, &failure, sourceMode);
  if (!output) FailJob(QStringLiteral("%1: %2").arg(SourcePath, failure));
  return output;
}

std::unique_ptr<LoudnessMeter> TMP3EncodeThread::WriteTagBeforeAudio(const EncodeJob& job, OutputFile& output,
                                                                    GainRoom& room) {
  if (!job.Options.ReplayGain) {
    if (job.Options.CopyTags) WriteSourceTags(SourcePath, output.fd(), AppendLogLine);
    return nullptr;
  }
  WriteSourceTags(job.Options.CopyTags ? SourcePath : QString(), output.fd(), AppendLogLine, &room);
  return std::make_unique<LoudnessMeter>();
}

void TMP3EncodeThread::SettleJob(const EncodeOutcome& outcome, OutputFile& output, const EncodeJob& job,
                                 const std::optional<SourceIdentity>& opened,
                                 std::unique_ptr<LoudnessMeter> meter, const GainRoom& room) {
  const QString reason = outcome.reason.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(SourcePath, outcome.reason);
  switch (outcome.end) {
    case EncodeOutcome::Refused:
      FailJob(outcome.reason.isEmpty() ? QStringLiteral("%1: the encoder could not start").arg(SourcePath) : reason,
              !isInterruptionRequested());
      return;  // nothing was written: the earlier file of that name stays
    case EncodeOutcome::Failed:
      FailJob(reason);
      return;
    case EncodeOutcome::Stopped:
      // A stopped job's MP3 is shorter than its source and would pass for a finished one: it goes,
      // and the destination keeps what it held before.
      output.Discard();
      ++JobsStopped;
      JobState = JobEnd::Stopped;
      FinishJob(false);
      return;
    case EncodeOutcome::Incomplete:
      // Less than the source promised: the MP3 never replaces whatever has the destination's name.
      output.Discard();
      FailJob(reason.isEmpty() ? QStringLiteral("%1: the file could not be read to its end").arg(SourcePath) : reason,
              !reason.isEmpty());
      return;
    case EncodeOutcome::Completed:
      break;
  }
  if (meter) {
    meter->finish();
    const ReplayGain track = MeasureTrack({meter.get()});
    const TagUpdate update = WriteTrackGain(output.fd(), room, {track.hasGain(), track.gain(), track.peak});
    if (!update.isWritten()) {
      output.Discard();
      FailJob(QStringLiteral("%1: %2").arg(SourcePath, update.reason));
      return;
    }
  }
  // An MP3 without LAME's tag frame shows a wrong duration and seeks badly, CBR files too.
  WriteVbrHeader(output);
  QString failure;
  if (!output.Commit(&failure)) {
    FailJob(QStringLiteral("%1: %2").arg(SourcePath, failure));
    return;
  }
  JobState = JobEnd::Completed;
  FinishedMeter = std::move(meter);
  FinishJob(true);
  // Only now is the MP3 whole, under its name and on the disk. Only the file that was read, and
  // unchanged, is deleted; a WMA source never is.
  if (!job.Options.DeleteSource || IsWmaPath(SourcePath) || isInterruptionRequested() || !opened) return;
  const SourceDeletion deletion = DeleteSourceIfUnchanged(SourcePath, *opened);
  if (!deletion.deleted) ReportException(QStringLiteral("%1: not deleted: %2").arg(SourcePath, deletion.reason));
}

void TMP3EncodeThread::DoSoundFileJob(const EncodeJob& job) {
  if (DestinationIsSource() || SourceRefused()) return;
  const SoundFile source(SourcePath);
  if (!source.isOpen()) {
    // No MP3 file is created for a source that cannot be read.
    FailJob(QStringLiteral("%1: %2").arg(SourcePath, source.failure()));
    return;
  }
  const std::optional<SourceIdentity> opened = source.identity();
  const std::unique_ptr<OutputFile> output = CreateOutput(opened ? unsigned(opened->mode) : OutputFile::kAnyoneMayReadAndWrite);
  if (!output) return;
  BeginJob(source.pcmBytes());
  GainRoom room;
  std::unique_ptr<LoudnessMeter> meter = WriteTagBeforeAudio(job, *output, room);
  // An exception leaves the stream unfinished; the unfinished file goes with the OutputFile.
  EncodeOutcome outcome =
      EncodeSndFile(source.get(), output->fd(), source.info(), job.Record.Settings, ProgressEvent(), meter.get());
  // A source that grew or was replaced while it was read was not read whole.
  if (outcome.isCompleted() && opened)
    if (const QString change = SourceChangeSince(SourcePath, *opened); !change.isEmpty())
      outcome = EncodeOutcome::incomplete(change);
  SettleJob(outcome, *output, job, opened, std::move(meter), room);
}

void TMP3EncodeThread::DoWmaJob(const EncodeJob& job) {
  if (DestinationIsSource() || SourceRefused()) return;
  const std::optional<SourceIdentity> source = IdentityOfPath(SourcePath);
  const std::unique_ptr<OutputFile> output = CreateOutput(source ? unsigned(source->mode) : OutputFile::kAnyoneMayReadAndWrite);
  if (!output) return;
  BeginJob(job.Record.ExpectedBytes);
  GainRoom room;
  std::unique_ptr<LoudnessMeter> meter = WriteTagBeforeAudio(job, *output, room);
  const EncodeOutcome outcome = ConvertWmaToMp3(SourcePath, output->fd(), ProgressEvent(), job.Record.Settings, meter.get());
  SettleJob(outcome, *output, job, {}, std::move(meter), room);
}

}  // namespace velmo
