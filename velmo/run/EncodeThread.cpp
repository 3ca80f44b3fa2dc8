#include "velmo/run/EncodeThread.h"
#include "velmo/run/RunAlbums.h"
#include "velmo/diagnostics/PathBytes.h"

#include "lame_enc/lame_enc.h"
#include "velmo/diagnostics/Debug.h"
#include "velmo/diagnostics/Exceptions.h"
#include "velmo/diagnostics/TickCount.h"
#include "velmo/engine/MP3export.h"
#include "velmo/engine/FileCopy.h"
#include "velmo/engine/FrameJoin.h"
#include "velmo/engine/FolderBelowRoot.h"
#include "velmo/engine/PathParts.h"
#include "velmo/engine/OutputFile.h"
#include "velmo/engine/PcmRange.h"
#include "velmo/engine/RegularFile.h"
#include "velmo/engine/SoundFileSource.h"
#include "velmo/engine/SourceIdentity.h"
#include "velmo/engine/SourceReaders.h"
#include "velmo/run/SourceTagsOf.h"
#include "velmo/run/MirrorRecord.h"
#include "velmo/run/RecordedDestinations.h"
#include "velmo/run/TrackTags.h"
#include "velmo/tags/ReadTags.h"
#include "velmo/tags/WriteSourceTags.h"
#include "velmo/wma/wmaexmain.h"

#include <QFile>
#include <QMetaObject>
#include <exception>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {
namespace {

// The threads of the run going on, for stop requests that come from other threads (the exception
// report's "No"). Guarded, so a request never meets a thread that is being destroyed.
std::mutex runningMutex;
std::set<TMP3EncodeThread*> runningThreads;

// Puts LAME's final tag of this thread's last stream over the placeholder frame, in the file still
// under its temporary name: the MP3 that gets the destination's name is whole.
void WriteVbrHeader(const OutputFile& output) {
  beWriteVBRHeader(PathBytes(output.openFilePath()).constData());
}

TrackMeters OneMeter(std::unique_ptr<LoudnessMeter> meter) {
  TrackMeters meters;
  if (meter) meters.push_back(std::move(meter));
  return meters;
}

// The record of the MP3 being written, in a run with a destination; empty otherwise. The content
// digest is taken now unless it was already.
QString SourceRecordText(const EncodeJob& job, const std::shared_future<QString>& contentDigest) {
  if (job.Record.RecordedSource.isEmpty()) return {};
  const QString settings = SettingsDigest(job.Record.Settings, job.Options.ReplayGain);
  const std::optional<SourceRecord> record =
      contentDigest.valid()
          ? RecordOfSource(job.Record.Source, job.Record.RecordedSource, settings, contentDigest.get())
          : RecordOfSource(job.Record.Source, job.Record.RecordedSource, settings);
  return record ? SourceRecordText(*record) : QString();
}

// A source a scan found is read only as reached from the scan's root without a link on the way,
// unless links are followed: a folder another user swapped for a link since the scan leads nowhere.
Result<> ReadableFromRoot(const EncodeJob& job, const std::optional<SourceIdentity>& opened) {
  if (job.Options.FollowLinks || job.Record.RootFolder.isEmpty() || !opened) return {};
  return ReachedFromRoot(job.Record.Source, *opened, job.Record.RootFolder);
}

bool SameFile(const QString& a, const QString& b) {
  struct stat sa {}, sb {};
  if (::stat(PathBytes(a).constData(), &sa) != 0) return false;
  if (::stat(PathBytes(b).constData(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

TMP3EncodeThread::TMP3EncodeThread(EncodeRunHost& host, QObject& hostObject, bool manyFiles)
    : host_(host), hostObject_(hostObject) {
  ManyFiles = manyFiles;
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
  bool inJob = false;  // an exception that escapes now cut the current job short
  try {
    Synchronize([this] { host_.ShowRunStart(*this); });
    StartTick = GetTickCount();
    for (;;) {
      EncodeJob job;
      bool found = false;
      Synchronize([&] { found = host_.TakeNextJob(*this, job); });
      if (found) {
        SourcePath = job.Record.Source;
        DestPath = job.Record.Destination;
        RowIndex = job.Position;
      }
      // A piece is taken even so: it ends at once, and its job's last piece out settles the job.
      if (!found || (isInterruptionRequested() && job.Piece < 0)) break;
      inJob = true;
      RunJob(job);
      inJob = false;
    }
  } catch (const std::exception& e) {
    ReportJobException(inJob, e);
    failedJob = inJob ? QStringLiteral("%1: %2").arg(SourcePath, ExceptionMessage(e)) : ExceptionMessage(e);
  } catch (...) {
    ReportJobException(inJob, Exception(QStringLiteral("Unknown exception")));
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
  if (PieceIndex >= 0) {
    PieceBytesDone = done;
    PieceBytesTotal = total;
  } else {
    BytesDone = done;
    BytesTotal = total;
  }
  Synchronize([this] { host_.ShowProgress(*this); });
  cancel = isInterruptionRequested() || PieceCancelled;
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
  JobCopied = false;
  JobKeptUnchecked = false;
  FinishedMeters.clear();
  CommittedMp3_.reset();
  PieceIndex = -1;
  PieceCancelled = false;
  BeginJob(0);
  // An exception leaves the unfinished MP3 to its OutputFile and goes to run(), which reports it.
  if (job.Piece >= 0)
    DoPiece(job);
  else if (job.Options.Lossy == LossySources::Copy && job.Record.Coding == SourceCoding::Mp3File)
    DoCopyJob(job);
  else if (SourceChoice choice = ChooseSource(SourcePath, job.Options.WmaSupported); choice.kind == SourceReaderKind::Wma)
    DoWmaJob(job);
  else
    DoSourceJob(job, std::move(choice));
}

void TMP3EncodeThread::ReportJobException(bool inJob, const std::exception& e) {
  // The block is the exception's own; the file it cut short is named on a line of its own before it.
  const QString block = FormatExceptionInfo(e);
  ReportException(inJob ? SourcePath + QStringLiteral(":\r\n") + block : block);
}

void TMP3EncodeThread::FailJob(const QString& reason, bool report) {
  JobState = JobEnd::Failed;
  JobFailure = reason;
  if (report && !reason.isEmpty()) ReportException(reason);
  FinishJob(false);
}

bool TMP3EncodeThread::SourceRefused() {
  const Result<> regular = IsRegularFile(SourcePath);
  if (regular) return false;
  FailJob(regular.reason());
  return true;
}

std::unique_ptr<OutputFile> TMP3EncodeThread::CreateOutput(const std::optional<SourceIdentity>& source,
                                                          const QString& destinationRoot) {
  const unsigned sourceMode = source ? unsigned(source->mode) : OutputFile::kAnyoneMayReadAndWrite;
  // Of the ways opening the destination fails, only this one ends the run, with the exception
  // report; RunJob puts the source's name in front.
  if (const Result<> folder = EnsureDestinationFolder(DestPath); !folder) throw Exception(folder.reason());
  // Below a chosen destination, a folder on the way that is a link (one another user planted in a
  // tree they may write) is refused: the MP3 would land wherever it leads.
  Result<std::unique_ptr<OutputFile>> output = OutputFile::Create(DestPath, sourceMode, destinationRoot);
  if (!output) {
    FailJob(QStringLiteral("%1: %2").arg(SourcePath, output.reason()));
    return nullptr;
  }
  return std::move(*output);
}

std::unique_ptr<LoudnessMeter> TMP3EncodeThread::WriteTagBeforeAudio(const EncodeJob& job, OutputFile& output,
                                                                    GainRoom& room,
                                                                    std::optional<SourceReaderKind> kind,
                                                                    const PcmSource* source,
                                                                    const std::shared_future<QString>& contentDigest) {
  const QString record = SourceRecordText(job, contentDigest);
  if (!job.Options.ReplayGain && !job.Options.CopyTags && record.isEmpty()) return nullptr;
  SourceTags tags = !job.Options.CopyTags ? SourceTags{}
                    : kind              ? ReadTagsOfSource(SourcePath, *kind, source)
                                        : ReadTagsOfSource(SourcePath);
  // A track's tags are its sheet's, filled from its image's.
  if (job.Record.Track && job.Options.CopyTags) tags = TrackTags(job.Record.Track->tags, std::move(tags));
  // Covers from the folder go with the source's tags, never into an MP3 that gets none.
  const CoverChoices covers =
      job.Options.CopyTags ? CoverChoices{job.Options.FolderCovers, job.Options.CoverMaxPixels} : CoverChoices{};
  if (!job.Options.ReplayGain) {
    WriteTags(std::move(tags), SourcePath, output.fd(), AppendLogLine, nullptr, record, covers);
    return nullptr;
  }
  WriteTags(std::move(tags), SourcePath, output.fd(), AppendLogLine, &room, record, covers);
  return std::make_unique<LoudnessMeter>();
}

void TMP3EncodeThread::EndUnfinishedJob(const EncodeOutcome& outcome, OutputFile* output) {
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
      if (output) output->Discard();
      ++JobsStopped;
      JobState = JobEnd::Stopped;
      FinishJob(false);
      return;
    case EncodeOutcome::Incomplete:
      // Less than the source promised: the MP3 never replaces whatever has the destination's name.
      if (output) output->Discard();
      FailJob(reason.isEmpty() ? QStringLiteral("%1: the file could not be read to its end").arg(SourcePath) : reason,
              !reason.isEmpty());
      return;
    case EncodeOutcome::Completed:
      return;
  }
}

void TMP3EncodeThread::SettleJob(const EncodeOutcome& outcome, OutputFile& output, const EncodeJob& job,
                                 const std::optional<SourceIdentity>& opened,
                                 TrackMeters meters, const GainRoom& room, bool lameTagFrame) {
  if (!outcome.isCompleted()) {
    EndUnfinishedJob(outcome, &output);
    return;
  }
  // A source that grew or was replaced while it was read was not read whole.
  if (opened)
    if (const Result<> unchanged = SourceUnchangedSince(SourcePath, *opened); !unchanged) {
      EndUnfinishedJob(EncodeOutcome::incomplete(unchanged.reason()), &output);
      return;
    }
  // What the source shows of being whole: one cut short, still being written or damaged gives less
  // than it promised and never replaces the destination; only one shown whole is ever deleted.
  // A track is a part of its image, which it never shows whole and never deletes.
  std::optional<Completeness> completeness;
  if (opened && !job.Record.Track) {
    const Result<Completeness> shown = CompletenessOfSource(SourcePath, *opened);
    if (!shown) {
      EndUnfinishedJob(EncodeOutcome::incomplete(shown.reason()), &output);
      return;
    }
    completeness = *shown;
  }
  if (!meters.empty()) {
    std::vector<const LoudnessMeter*> measured;
    for (const std::unique_ptr<LoudnessMeter>& meter : meters) {
      meter->finish();
      measured.push_back(meter.get());
    }
    const ReplayGain track = MeasureTrack(measured);
    const Result<> update = WriteTrackGain(output.fd(), room, {track.hasGain(), track.gain(), track.peak},
                                         AlbumKeyOfSource(job.Record.Source));
    if (!update) {
      output.Discard();
      FailJob(QStringLiteral("%1: %2").arg(SourcePath, update.reason()));
      return;
    }
  }
  // An MP3 without LAME's tag frame shows a wrong duration and seeks badly, CBR files too.
  if (lameTagFrame) WriteVbrHeader(output);
  // A job with a record shares its tree with other processes: it never replaces their MP3s.
  const OutputFile::ClashRule rule = CommitClashRule(job.Record);
  const Result<> committed = output.Commit(job.Record.RecordedSource.isEmpty() ? nullptr : &rule);
  DestPath = output.destination();
  CommittedMp3_ = output.committed();
  if (!committed) {
    FailJob(QStringLiteral("%1: %2").arg(SourcePath, committed.reason()));
    return;
  }
  JobState = JobEnd::Completed;
  FinishedMeters = std::move(meters);
  // Only now is the MP3 whole, under its name and on the disk. Only the file that was read, and
  // unchanged, is deleted; a WMA source, read by name, has no `opened` and never is. A source that
  // cannot show it was read whole is kept, which its row shows from the job's end on.
  const bool deleting = job.Options.DeleteSource && !isInterruptionRequested() && opened && !job.Record.Track;
  JobKeptUnchecked = deleting && completeness != Completeness::Shown;
  FinishJob(true);
  if (!deleting) return;
  if (JobKeptUnchecked) {
    ReportException(QStringLiteral("%1: kept: its length cannot be checked").arg(SourcePath));
    return;
  }
  if (const Result<> deleted = DeleteSourceIfUnchanged(SourcePath, *opened, job.Record.RootFolder); !deleted)
    ReportException(QStringLiteral("%1: not deleted: %2").arg(SourcePath, deleted.reason()));
}

void TMP3EncodeThread::DoSourceJob(const EncodeJob& job, SourceChoice&& choice) {
  if (DestinationIsSource() || SourceRefused()) return;
  const SourceReaderKind kind = choice.kind;
  // A track reads its frames of its image; its MP3 is settled as any source's, its image never
  // deleted (a track does not show it whole). The source choosing opened is the one read.
  const Result<std::unique_ptr<PcmSource>> reader = OpenSourceOrTrack(SourcePath, std::move(choice), job.Record.Track);
  if (!reader) {
    // No MP3 file is created for a source that cannot be read.
    FailJob(QStringLiteral("%1: %2").arg(SourcePath, reader.reason()));
    return;
  }
  PcmSource& source = **reader;
  const std::optional<SourceIdentity> opened = source.identity();
  if (const Result<> below = ReadableFromRoot(job, opened); !below) {
    FailJob(QStringLiteral("%1: %2").arg(SourcePath, below.reason()));
    return;
  }
  const std::unique_ptr<OutputFile> output = CreateOutput(opened, job.Options.DestinationFolder);
  if (!output) return;
  BeginJob(source.pcmBytes());
  GainRoom room;
  std::unique_ptr<LoudnessMeter> meter = WriteTagBeforeAudio(job, *output, room, kind, &source);
  // An exception leaves the stream unfinished; the unfinished file goes with the OutputFile.
  // libsndfile's own handle tells more of a file cut short than the interface does.
  const auto* soundFile = dynamic_cast<const SoundFileSource*>(&source);
  // With a core to spare, the source decodes on one thread while this one encodes.
  if (job.SpareCore) source.readAhead();
  const EncodeOutcome outcome =
      soundFile ? EncodeSndFile(soundFile->soundFile().get(), output->fd(), soundFile->soundFile().info(),
                                job.Record.Settings, ProgressEvent(), meter.get())
                : EncodePcmSource(source, output->fd(), job.Record.Settings, ProgressEvent(), meter.get());
  SettleJob(outcome, *output, job, opened, OneMeter(std::move(meter)), room);
}

void TMP3EncodeThread::DoCopyJob(const EncodeJob& job) {
  if (DestinationIsSource() || SourceRefused()) return;
  const Result<int> fd = OpenRegularFile(SourcePath);
  if (!fd) {
    FailJob(QStringLiteral("%1: %2").arg(SourcePath, fd.reason()));
    return;
  }
  struct Closing {
    int fd;
    ~Closing() { ::close(fd); }
  } const closing{*fd};
  const std::optional<SourceIdentity> opened = IdentityOfOpenFile(*fd);
  const std::unique_ptr<OutputFile> output = CreateOutput(opened, job.Options.DestinationFolder);
  if (!output) return;
  const uint64_t size = opened ? uint64_t(opened->size) : 0;
  BeginJob(job.Record.ExpectedBytes);
  const EncodeOutcome outcome = CopyFileBytes(*fd, output->fd(), [&](uint64_t copied, bool& cancel) {
    // Shown against the job's PCM bytes, as every job's progress is.
    const uint64_t total = job.Record.ExpectedBytes;
    ReportProgress(size ? uint64_t(double(copied) / double(size) * double(total)) : 0, total, cancel);
  });
  if (outcome.isCompleted()) JobCopied = true;
  // The copy is the source itself: nothing to measure, no LAME tag to put in.
  SettleJob(outcome, *output, job, opened, {}, {}, false);
  if (JobState != JobEnd::Completed) JobCopied = false;
}

void TMP3EncodeThread::DoWmaJob(const EncodeJob& job) {
  if (DestinationIsSource() || SourceRefused()) return;
  const std::unique_ptr<OutputFile> output = CreateOutput(IdentityOfPath(SourcePath), job.Options.DestinationFolder);
  if (!output) return;
  BeginJob(job.Record.ExpectedBytes);
  GainRoom room;
  std::unique_ptr<LoudnessMeter> meter = WriteTagBeforeAudio(job, *output, room, SourceReaderKind::Wma);
  const EncodeOutcome outcome = ConvertWmaToMp3(SourcePath, output->fd(), ProgressEvent(), job.Record.Settings, meter.get());
  SettleJob(outcome, *output, job, {}, OneMeter(std::move(meter)), room);
}

void TMP3EncodeThread::DoPiece(const EncodeJob& job) {
  PieceIndex = job.Piece;
  PieceBytesDone = 0;
  PieceBytesTotal = job.Plan->pieces[size_t(job.Piece)].shareBytes;
  BytesTotal = job.Record.ExpectedBytes;
  std::unique_ptr<LoudnessMeter> meter;
  if (job.Options.ReplayGain) meter = std::make_unique<LoudnessMeter>(PieceLoudnessWindow(*job.Plan, size_t(job.Piece)));
  PieceOutcome ended = EncodePiece(
      SourcePath, *job.Plan, size_t(job.Piece), job.Record.Settings,
      [this](uint64_t done, uint64_t total, bool& cancel) { ReportProgress(done, total, cancel); }, meter.get(),
      [&job](const PcmSource& opened) { return ReadableFromRoot(job, opened.identity()); });
  std::optional<SplitSettlement> settlement;
  Synchronize([&] { settlement = host_.PieceEnded(*this, std::move(ended), std::move(meter)); });
  PieceIndex = -1;
  if (settlement) SettleSplitJob(job, std::move(*settlement));
}

void TMP3EncodeThread::SettleSplitJob(const EncodeJob& job, SplitSettlement settlement) {
  // From here the job is shown as any job is, with all its pieces' bytes.
  BytesTotal = job.Record.ExpectedBytes;
  BytesDone = LastBytesDone = std::min(settlement.bytesDone, BytesTotal);
  if (!settlement.outcome.isCompleted()) {
    EndUnfinishedJob(settlement.outcome, nullptr);  // no MP3 was made yet
    return;
  }
  if (DestinationIsSource()) return;
  std::vector<const PieceStream*> streams;
  for (const PieceStream& stream : settlement.streams) streams.push_back(&stream);
  if (const std::optional<QString> failure = JoinFailure(*settlement.plan, streams)) {
    // Content can keep the pieces' encoders from ever agreeing on a seam; the job does not fail
    // for it, its source is encoded again by one encoder.
    AppendLogLine(QStringLiteral("%1: encoded whole: %2").arg(SourcePath, *failure));
    streams.clear();
    settlement = {};
    EncodeWhole(job);
    return;
  }
  const std::optional<SourceIdentity>& opened = settlement.opened;
  const std::unique_ptr<OutputFile> output = CreateOutput(opened, job.Options.DestinationFolder);
  if (!output) return;
  GainRoom room;
  // The pieces measured the loudness and the digest was taken beside them.
  WriteTagBeforeAudio(job, *output, room, std::nullopt, nullptr, settlement.contentDigest);
  const EncodeOutcome outcome = JoinPieces(*settlement.plan, streams, output->fd()).outcome;
  streams.clear();
  settlement.streams.clear();  // the pieces' frames are in the file now
  SettleJob(outcome, *output, job, opened, std::move(settlement.meters), room, false);
}

void TMP3EncodeThread::EncodeWhole(const EncodeJob& job) {
  // The pieces' bytes go back off the run's position first: the whole encode counts them anew.
  BytesDone = 0;
  Synchronize([this] { host_.ShowProgress(*this); });
  DoSourceJob(job, ChooseSource(SourcePath, job.Options.WmaSupported));
}

}  // namespace velmo
