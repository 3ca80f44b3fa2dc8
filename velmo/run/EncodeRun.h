#pragma once
// One encoding run, without any widget: the job records of the run start, the byte counts, job
// taking in order, each job's status and the overall position. It owns the run's encoder threads,
// which share its queue of jobs, and the thread its album updates run on; the window or the command
// line shows the run through RunDisplay. Everything here runs on the main thread (the threads' calls
// are queued to it).

#include "velmo/options/store/SettingsTable.h"
#include "velmo/run/EncodeThread.h"
#include "velmo/run/JobRecord.h"
#include "velmo/run/RunAlbums.h"
#include "velmo/run/RunSummary.h"
#include "velmo/run/SplitJobs.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmo {

namespace test {
struct RunProbe;
}

// What a progress display shows: the reporting job as the run has just taken its report in, and
// the run's bytes.
struct RunProgress {
  const void* Worker = nullptr;  // the thread that reported: its jobs follow one another
  int RowIndex = 0;              // position of the job in the run
  int PieceIndex = -1;           // the piece of the job the thread encodes; -1: the whole job
  uint64_t BytesDone = 0;        // of the job, all its pieces together
  uint64_t BytesTotal = 0;
  // The running job that started first: with several jobs at once the current-job bar follows it.
  bool LeadingJob = true;
  uint64_t TotalBytes = 0;
  uint64_t OverallPosition = 0;     // the overall bar's position in bytes, within 0 and TotalBytes
  uint64_t StartTick = UINT64_MAX;  // when the first thread began its work; the speed counts from it
};

// What shows a run: the window, the command line's terminal, or a test's recorder. Called on the
// main thread while the encoder thread waits; a run end that waited for its albums comes when the
// last album is written, with no thread waiting.
class RunDisplay {
 public:
  virtual ~RunDisplay() = default;
  virtual void ShowRunStart(bool manyFiles) = 0;
  // After the run has taken the thread's report into its job's status and the overall position.
  virtual void ShowProgress(const RunProgress& progress) = 0;
  virtual void ShowRunEnd() = 0;
  // The jobs have all ended and album values are still being written: the run end's display
  // follows when they are.
  virtual void ShowAlbumsBeingWritten() {}
};

class EncodeRun final : public QObject, public EncodeRunHost {
  Q_OBJECT
 public:
  explicit EncodeRun(RunDisplay& display, QObject* parent = nullptr);
  ~EncodeRun() override;

  // Takes the run's jobs in row order: refuses (reports, marks failed, never takes) a source that
  // is no regular file or whose name lost its bytes, counts the expected PCM bytes (WMA sources by
  // the reader's estimate when WMA support is on), gives two jobs that would write one file a file
  // each, and starts options.JobsAtOnce encoder threads (0: one per core), never more than there
  // are jobs, and at least one. "No" to one of the start's reports starts nothing. With
  // options.SkipUpToDate a job whose MP3 is up to date (IsUpToDate) is Skipped. droppedJobs: jobs
  // whose sources were gone before the start (their rows dropped): with any, the run does not end
  // as a whole one.
  void Start(QList<JobRecord> jobs, const RunOptions& options, int droppedJobs = 0);
  // Until the run has ended: its album updates included.
  bool GoingOn() const { return !running_.isEmpty() || endWaitsForAlbums_; }
  // Asks every thread to stop at its next progress report. The albums of the jobs that completed
  // are still written.
  void Stop();
  // Stops the threads and waits for them, serving their calls to the main thread meanwhile. Album
  // updates not begun are dropped and the one in progress ends after the file it is at.
  void StopAndWait();
  // Whether a stop was asked for, by Stop or by the threads' own stop request.
  bool StopRequested() const;
  // Applies to the jobs taken from now on.
  void SetDeleteSource(bool deleteSource) { options_.DeleteSource = deleteSource; }
  // A row's record changed during the run: its job takes the new one if it has not started yet
  // (the destination stays the run start's). The rate of the run start is kept.
  void SetJobSettings(int position, const EncoderSettings& settings);

  // The options of the last start (DeleteSource as SetDeleteSource left it); kept until the next start.
  const RunOptions& Options() const { return options_; }
  // The run's jobs in row order, with their status; kept until the next start.
  const QList<JobRecord>& Jobs() const { return jobs_; }
  // Sources and destinations of the jobs not yet taken.
  QStringList SourceList() const;
  QStringList DestList() const;
  // The run's encoder threads while it goes on.
  QList<const TMP3EncodeThread*> Threads() const;

  // --- EncodeRunHost: the thread's calls ---
  bool TakeNextJob(TMP3EncodeThread& thread, EncodeJob& job) override;
  void ShowRunStart(TMP3EncodeThread& thread) override;
  void ShowProgress(TMP3EncodeThread& thread) override;
  void ShowRunEnd(TMP3EncodeThread& thread) override;
  std::optional<SplitSettlement> PieceEnded(TMP3EncodeThread& thread, PieceOutcome ended,
                                            std::unique_ptr<LoudnessMeter> meter) override;

  // --- The run's counters; valid while it goes on ---
  int NextRowIndex() const { return nextRowIndex_; }  // how many jobs of the taking order have been passed
  uint64_t TotalBytes() const { return totalBytes_; }
  uint64_t OverallPosition() const { return overallPosition_; }  // within 0 and TotalBytes
  // What the run did; set before the run-end display, and kept until the next start.
  const RunCounts& Counts() const { return counts_; }

 signals:
  // The last encoder thread has ended; true when every job of the run produced its MP3 to the end.
  void Ended(bool everyJobCompleted);

 private:
  // A thread has ended: the run ends with the last one, and frees its threads.
  void ThreadFinished(const TMP3EncodeThread* thread);
  // Every album update handed over is done: a run end waiting for them comes now.
  void AlbumsWritten();
  // The last thread has ended and so have the album updates.
  void EndRun();
  // Counts the job's bytes, or refuses it (reported, marked failed). False when refused.
  bool PrepareJob(int position);
  void FreeThreads();
  // Threads the run can keep busy: a long source may take several.
  int WorkersWanted(int takeable) const;
  // The order of taking and the pieces of each long source, for workers_ threads.
  void PlanTaking();
  // Cuts the job just taken into its planned pieces; false when it is encoded whole.
  bool SplitAsPlanned(int position);
  // The jobs not taken yet, in row order.
  std::vector<int> PositionsNotTaken() const;
  // A piece's display: the job's bytes (jobDone, all its pieces) in its status and in the thread's
  // report the display shows, and whether the piece is to stop.
  void ShowPieceOfJob(TMP3EncodeThread& thread, uint64_t jobDone);
  // What the display shows of the thread's report, just taken in.
  RunProgress ProgressOf(const TMP3EncodeThread& thread) const;
  // True when the thread's job is the running one that started first.
  bool IsLeadingJob(const TMP3EncodeThread& thread) const;
  // Moves the overall position by moved bytes, within 0 and TotalBytes.
  void Advance(int64_t moved);
  // The job at position ended without its MP3: the folders its taking made go, but for those
  // another taken job's MP3 goes into (that job has made its folders already).
  void RemoveFoldersOfJob(int position);

  // A long source the run may split: its length and channels as the run start read them.
  struct LongSource {
    int64_t frames = 0;
    int channels = 0;
  };
  QHash<int, LongSource> longSources_;  // by position
  SplitJobs split_;
  std::vector<int> takingOrder_;    // positions, biggest work first (see SchedulePlan.h)
  std::vector<int> plannedPieces_;  // by position
  std::vector<int> takingRank_;     // by position: its place in takingOrder_

  int nextRowIndex_ = 0;
  uint64_t totalBytes_ = 0;
  uint64_t overallPosition_ = 0;
  uint64_t startTick_ = UINT64_MAX;  // the earliest of the threads' StartTick
  int jobsTaken_ = 0;                // jobs the threads have started
  RunCounts counts_;

  QList<JobRecord> jobs_;
  RunOptions options_;
  int jobsRequested_ = 0;  // jobs handed to Start
  int droppedJobs_ = 0;
  int skippedJobs_ = 0;    // jobs that need no encode: a source listed again, an MP3 up to date
  int workers_ = 0;        // threads the run started
  int startsShown_ = 0;    // threads that have passed their run-start display
  int endsShown_ = 0;      // threads that have passed their run-end display
  int jobsCompleted_ = 0;  // of the threads that have passed their run-end display
  int jobsStopped_ = 0;    // jobs cut short by a stop, of the same threads
  bool stopRequested_ = false;
  bool endWaitsForAlbums_ = false;  // the threads are done; the run-end display waits for the albums
  std::vector<std::unique_ptr<TMP3EncodeThread>> threads_;  // the one owner of the threads
  QSet<const TMP3EncodeThread*> running_;  // threads that have not ended yet
  QHash<const TMP3EncodeThread*, int> jobOfThread_;  // position of each thread's last job taken
  QHash<int, QStringList> madeFolders_;  // by position: the folders its taking made, outermost first
  RunAlbums albums_;  // with ReplayGain: the run's albums and their completed jobs' meters

  RunDisplay& display_;

  // Tests set the counters of one report through it.
  friend struct test::RunProbe;
};

// One job per core, as a Jobs setting of 0 asks.
int JobsPerCore();

// Whether nothing is at the path any more: such a source drops out of the run. Anything else at
// that path is kept (and refused or read by its job).
bool SourceIsGone(const QString& path);

}  // namespace velmo
