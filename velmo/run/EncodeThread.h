#pragma once
// A worker thread of an encoding run. A run has one or more of them; each takes its next job from the
// run when it has finished the last one, encodes the source to its MP3 file and has the main thread
// show the progress. Everything it needs of the run and the window runs on the main thread while the
// worker waits (a blocking queued call), so the job list, its rows and the widgets are touched by the
// main thread only. Each thread's fields below belong to it; the main thread reads them only during
// the thread's own blocking calls.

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
#include <functional>
#include <memory>
#include <optional>

namespace velmo {

class OutputFile;
class TMP3EncodeThread;

// One job as the run hands it over when the thread takes it: the thread's own copies.
struct EncodeJob {
  JobRecord Record;    // the job as it was when it started
  RunOptions Options;  // the run's options as they were then
  // For a job encoded in pieces: the piece this thread encodes and the job's plan.
  int Piece = -1;
  std::shared_ptr<const SplitPlan> Plan;
};

// The run's side of the thread. Each call runs on the main thread while the thread waits.
class EncodeRunHost {
 public:
  virtual ~EncodeRunHost() = default;
  // Fills the thread's SourcePath, DestPath and RowIndex and the job; false when no job is left.
  virtual bool TakeNextJob(TMP3EncodeThread& thread, EncodeJob& job) = 0;
  virtual void ShowRunStart(TMP3EncodeThread& thread) = 0;
  // May update thread.LastBytesDone.
  virtual void ShowProgress(TMP3EncodeThread& thread) = 0;
  virtual void ShowRunEnd(TMP3EncodeThread& thread) = 0;
  // The thread's piece has ended; the settlement when the thread is to finish its job (the job's
  // last piece out).
  virtual std::optional<SplitSettlement> PieceEnded(TMP3EncodeThread& thread, PieceOutcome ended,
                                                    std::unique_ptr<LoudnessMeter> meter) = 0;
};

class TMP3EncodeThread final : public QThread {
 public:
  // hostObject lives on the main thread; the host's calls are queued to it. The caller starts the
  // thread and owns it; it may be destroyed once it has finished.
  TMP3EncodeThread(EncodeRunHost& host, QObject& hostObject, bool manyFiles);
  ~TMP3EncodeThread() override;

  // Asks every thread of the run going on to stop. Callable from any thread.
  static void RequestStopOfRunningThreads();

  // Read by the displays; written by the worker just before the display that reads them (for a
  // job in pieces, by the run from all its pieces).
  uint64_t BytesDone = 0;      // sample bytes of the current job done
  uint64_t BytesTotal = 0;     // sample bytes of the current job in all
  uint64_t LastBytesDone = 0;  // BytesDone at the previous progress display (kept by ShowProgress)
  int RowIndex = 0;            // position of the current job in the run
  uint64_t StartTick = 0;      // GetTickCount() when the thread began its work
  QString SourcePath;
  QString DestPath;
  const bool ManyFiles;
  // The piece of the current job the thread encodes (-1: the whole job), and its share's bytes;
  // the run sets PieceCancelled, during a display, when the job's other pieces failed or stopped.
  int PieceIndex = -1;
  uint64_t PieceBytesDone = 0;
  uint64_t PieceBytesTotal = 0;
  bool PieceCancelled = false;
  // Jobs encoded to the end, and jobs cut short by a stop; read once the thread has finished.
  int JobsCompleted = 0;
  int JobsStopped = 0;
  // How the current job ended, for its end-of-job display: a failed or stopped job's row says so,
  // with the reason.
  enum class JobEnd { Running, Completed, Failed, Stopped };
  JobEnd JobState = JobEnd::Running;
  QString JobFailure;  // the report of a failed job, naming its file
  // With ReplayGain, the loudness of a job encoded to the end (a meter per piece of a split job),
  // for its album: the run takes it during the job's end-of-job display.
  TrackMeters FinishedMeters;

 protected:
  void run() override;

 private:
  void Synchronize(const std::function<void()>& call);
  // One job; a failure the encode raises is raised again with the source's name in front.
  void RunJob(const EncodeJob& job);
  // A source read through the registry's reader of this kind (libsndfile or FFmpeg).
  void DoSourceJob(const EncodeJob& job, SourceReaderKind kind);
  void DoWmaJob(const EncodeJob& job);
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
  std::unique_ptr<OutputFile> CreateOutput(const std::optional<SourceIdentity>& source);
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
  // values; the meter the encode is to fill, null without ReplayGain.
  std::unique_ptr<LoudnessMeter> WriteTagBeforeAudio(const EncodeJob& job, OutputFile& output, GainRoom& room);
  void ReportProgress(uint64_t done, uint64_t total, bool& cancel);
  // The job's byte counts at its start: its own total, so a job that ends before its first report
  // shows it.
  void BeginJob(uint64_t total);
  // The end-of-job display; a job encoded to the end shows its whole total as done.
  void FinishJob(bool completed);
  // ReportProgress as the encode routines' callback.
  TEncodeProgressEvent ProgressEvent();

  EncodeRunHost& host_;
  QObject& hostObject_;
};

}  // namespace velmo
