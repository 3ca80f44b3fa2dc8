#pragma once
// A worker thread of an encoding run. A run has one or more of them; each takes its next job from the
// run when it has finished the last one, encodes the source to its MP3 file and has the main thread
// show the progress. Everything it needs of the run and the window runs on the main thread while the
// worker waits (a blocking queued call), so the job list, its rows and the widgets are touched by the
// main thread only. The thread's state is its own; the run reads it (Report) and writes the little
// it keeps for the thread only during the thread's own blocking calls.

#include "velmo/diagnostics/CommittedFile.h"
#include "velmo/engine/EncodeOutcome.h"
#include "velmo/engine/MP3export.h"
#include "velmo/engine/SourceIdentity.h"
#include "velmo/engine/SourceReaders.h"
#include "velmo/run/JobRecord.h"
#include "velmo/run/SplitJobs.h"
#include "velmo/tags/ReplayGainTags.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace velmo {

class OutputFile;
class TMP3EncodeThread;

namespace test {
struct ThreadProbe;
}

// One job as the run hands it over when the thread takes it: the thread's own copies.
struct EncodeJob {
  JobRecord Record;    // the job as it was when it started
  RunOptions Options;  // the run's options as they were then
  int Position = 0;    // the job's position in the run: the thread's RowIndex while it runs
  // For a job encoded in pieces: the piece this thread encodes and the job's plan.
  int Piece = -1;
  std::shared_ptr<const SplitPlan> Plan;
  // The run has fewer encoder threads than cores: a source may decode on a thread of its own.
  bool SpareCore = false;
};

// The run's side of the thread. Each call runs on the main thread while the thread waits.
class EncodeRunHost {
 public:
  virtual ~EncodeRunHost() = default;
  // Fills the job, its position included; false when no job is left.
  virtual bool TakeNextJob(TMP3EncodeThread& thread, EncodeJob& job) = 0;
  virtual void ShowRunStart(TMP3EncodeThread& thread) = 0;
  // May set the thread's LastBytesDone, and for a job in pieces whether the piece is cancelled.
  virtual void ShowProgress(TMP3EncodeThread& thread) = 0;
  virtual void ShowRunEnd(TMP3EncodeThread& thread) = 0;
  // The thread's piece has ended; the settlement when the thread is to finish its job (the job's
  // last piece out).
  virtual std::optional<SplitSettlement> PieceEnded(TMP3EncodeThread& thread, PieceOutcome ended,
                                                    std::unique_ptr<LoudnessMeter> meter) = 0;
};

// What an encoder thread tells its run at each of its calls: the worker writes it just before the
// call, and the run reads it during the call.
struct ThreadReport {
  // How the current job ended, for its end-of-job display: a failed or stopped job's row says so,
  // with the reason.
  enum class JobEnd { Running, Completed, Failed, Stopped };

  // Sample bytes of the current job done and in all; for a job in pieces, of all its pieces, as
  // the run sets them.
  uint64_t BytesDone = 0;
  uint64_t BytesTotal = 0;
  uint64_t LastBytesDone = 0;  // BytesDone at the previous progress display (kept by the run)
  int RowIndex = 0;            // position of the current job in the run
  uint64_t StartTick = 0;      // GetTickCount() when the thread began its work
  bool ManyFiles = false;      // the run started with more than one job
  // The piece of the current job the thread encodes (-1: the whole job), and its share's bytes done.
  int PieceIndex = -1;
  uint64_t PieceBytesDone = 0;
  JobEnd JobState = JobEnd::Running;
  QString JobFailure;  // the report of a failed job, naming its file
  bool JobCopied = false;  // the completed job copied its MP3 source as it is
  bool JobKeptUnchecked = false;  // the completed job's source, asked to be deleted, is kept: it cannot show it was read whole
  // Jobs encoded to the end, and jobs cut short by a stop; final at the thread's run-end display.
  int JobsCompleted = 0;
  int JobsStopped = 0;
};

// The report is a private base: the thread's own code writes its fields by name, everyone else
// reads them through Report().
class TMP3EncodeThread final : public QThread, private ThreadReport {
 public:
  using ThreadReport::JobEnd;

  // hostObject lives on the main thread; the host's calls are queued to it. The caller starts the
  // thread and owns it; it may be destroyed once it has finished.
  TMP3EncodeThread(EncodeRunHost& host, QObject& hostObject, bool manyFiles);
  ~TMP3EncodeThread() override;

  // Asks every thread of the run going on to stop. Callable from any thread.
  static void RequestStopOfRunningThreads();

  // Valid during the thread's calls to its host, and once it has finished.
  const ThreadReport& Report() const { return *this; }

  // The run's side, during the thread's calls: the BytesDone its last progress display counted;
  // for a job in pieces the job's bytes, all its pieces together, and whether the job's other
  // pieces failed or stopped (the piece then stops at its next report).
  void SetLastBytesDone(uint64_t bytes) { LastBytesDone = bytes; }
  void SetJobBytes(uint64_t done, uint64_t total) {
    BytesDone = done;
    BytesTotal = total;
  }
  void SetPieceCancelled(bool cancelled) { PieceCancelled = cancelled; }
  // With ReplayGain, the loudness of a job encoded to the end (a meter per piece of a split job),
  // for its album: the run takes it during the job's end-of-job display.
  TrackMeters TakeFinishedMeters() { return std::move(FinishedMeters); }
  // The MP3 the current job wrote, at its end: a clash at the commit may have moved it to the
  // next free name.
  const QString& CommittedDestination() const { return DestPath; }
  // The file committed there, for the album update to find that very file again.
  const std::optional<CommittedFile>& CommittedMp3() const { return CommittedMp3_; }

 protected:
  void run() override;

 private:
  void Synchronize(const std::function<void()>& call);
  // One job; an exception the encode raises ends the run (run() reports it).
  void RunJob(const EncodeJob& job);
  // The exception report of an exception that ended the run; inJob: it cut the current job short.
  void ReportJobException(bool inJob, const std::exception& e);
  // A source read through the registry's reader of this kind (libsndfile or FFmpeg).
  void DoSourceJob(const EncodeJob& job, SourceChoice&& choice);
  // A split job whose pieces do not join: its source encoded as one job is.
  void EncodeWhole(const EncodeJob& job);
  void DoWmaJob(const EncodeJob& job);
  // An MP3 source copied byte for byte to its destination, through the same temporary file and
  // commit as an encoded MP3 (LossySources::Copy).
  void DoCopyJob(const EncodeJob& job);
  // One piece of a job in pieces; the thread of the job's last piece out joins them.
  void DoPiece(const EncodeJob& job);
  void SettleSplitJob(const EncodeJob& job, SplitSettlement settlement);
  bool DestinationIsSource();
  // A source that is no regular file is refused unopened (a FIFO would block for good).
  bool SourceRefused();
  // The job's MP3 under a temporary name, in its folder, made when missing (one level). A folder
  // that cannot be made raises: the run ends with the exception report, and the job fails with the
  // report's text, naming its source. A file that cannot be made fails the job alone (reported)
  // and gives null; the next job follows. It gets the permission bits of the source (when its
  // identity is known).
  // destinationRoot: the run's chosen destination folder, or empty.
  std::unique_ptr<OutputFile> CreateOutput(const std::optional<SourceIdentity>& source, const QString& destinationRoot);
  // Ends a job as failed: reports the reason (when asked and there is one) and shows the job's end.
  void FailJob(const QString& reason, bool report = true);
  // The end of a job that did not encode to its end (the reason reported once); its unfinished MP3,
  // if one was made, goes.
  void EndUnfinishedJob(const EncodeOutcome& outcome, OutputFile* output);
  // After an encode: renames a completed MP3 into place; any other end leaves the destination as
  // it was and removes the unfinished file. Reports a failure, shows the job's end and deletes the
  // source when asked and everything went well. The one place the thread settles a job's outcome.
  // opened: the source as its job opened it; a source that changed since was not read whole, and
  // only that file, unchanged, is deleted.
  // With ReplayGain (meters), the track's values go into the room of the tag before the commit.
  // A joined stream has its Info frame already (lameTagFrame false): LAME's own would not fit it.
  void SettleJob(const EncodeOutcome& outcome, OutputFile& output, const EncodeJob& job,
                 const std::optional<SourceIdentity>& opened, TrackMeters meters = {},
                 const GainRoom& room = {}, bool lameTagFrame = true);
  // The source's tags (when asked), and with ReplayGain a tag in any case, with room for the
  // values; the meter the encode is to fill, null without ReplayGain. kind: the reader the source
  // went to, when known (it tells whose library reads the tags); source: the open source, whose
  // FFmpeg metadata then needs no second open; contentDigest: the source's, when it was taken
  // already (a split job's).
  std::unique_ptr<LoudnessMeter> WriteTagBeforeAudio(const EncodeJob& job, OutputFile& output, GainRoom& room,
                                                     std::optional<SourceReaderKind> kind = std::nullopt,
                                                     const PcmSource* source = nullptr,
                                                     const std::shared_future<QString>& contentDigest = {});
  void ReportProgress(uint64_t done, uint64_t total, bool& cancel);
  // The job's byte counts at its start: its own total, so a job that ends before its first report
  // shows it.
  void BeginJob(uint64_t total);
  // The end-of-job display; a job encoded to the end shows its whole total as done.
  void FinishJob(bool completed);
  // ReportProgress as the encode routines' callback.
  TEncodeProgressEvent ProgressEvent();

  QString SourcePath;  // of the current job
  QString DestPath;    // the current job's MP3
  uint64_t PieceBytesTotal = 0;  // the bytes of the piece's share
  bool PieceCancelled = false;
  TrackMeters FinishedMeters;
  std::optional<CommittedFile> CommittedMp3_;

  EncodeRunHost& host_;
  QObject& hostObject_;

  // Tests set a report's numbers through it.
  friend struct test::ThreadProbe;
};

}  // namespace velmo
