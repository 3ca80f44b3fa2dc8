#pragma once
// One encoding run over the job list, without any widget: the run start's preparation of the rows,
// the lists of jobs, the byte counts, job taking in row order, the rows' Progress and Bytes cells and
// the overall position. It owns the run's encoder threads, which share its queue of jobs; the window
// shows the run through RunDisplay. Everything here runs on the main thread (the threads' calls are
// queued to it).

#include "velmo/app/JobListModel.h"
#include "velmo/app/RunSummary.h"
#include "velmo/engine/thread/EncodeThread.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <cstdint>

namespace velmo {

// What shows a run: the window, or a test's recorder. Called on the main thread while the encoder
// thread waits.
class RunDisplay {
 public:
  virtual ~RunDisplay() = default;
  virtual void ShowRunStart(bool manyFiles) = 0;
  // After the run has taken the thread's report into its cells and overall position.
  virtual void ShowProgress(const TMP3EncodeThread& thread) = 0;
  virtual void ShowRunEnd() = 0;
};

class EncodeRun final : public QObject, public EncodeRunHost {
  Q_OBJECT
 public:
  // deleteSourceFlag is read whenever a job is taken, so a change during the run applies to the
  // jobs that start after it.
  EncodeRun(JobListModel& jobs, RunDisplay& display, const bool& deleteSourceFlag,
            QObject* parent = nullptr);
  ~EncodeRun() override;

  // Drops the rows whose source is gone, resets the others ("0%", no bytes, the row's rate copied
  // into its record), builds the job lists, counts the expected PCM bytes (WMA sources by the
  // reader's estimate when WMA support is on) and starts `jobsAtOnce` encoder threads (0: one per
  // core), never more than there are jobs, and at least one.
  void Start(bool wmaSupported, int jobsAtOnce = 1);
  bool GoingOn() const { return !running_.isEmpty(); }
  // Asks every thread to stop at its next progress report.
  void Stop();
  // Stops the threads and waits for them, serving their calls to the main thread meanwhile.
  void StopAndWait();
  // Whether a stop was asked for, by Stop or by the threads' own stop request.
  bool StopRequested() const;
  // True when the thread's job is the running one that started first: the current-job bar
  // follows it.
  bool IsLeadingJob(const TMP3EncodeThread& thread) const;

  // --- EncodeRunHost: the thread's calls ---
  bool TakeNextJob(TMP3EncodeThread& thread, EncodeJob& job) override;
  void ShowRunStart(TMP3EncodeThread& thread) override;
  void ShowProgress(TMP3EncodeThread& thread) override;
  void ShowRunEnd(TMP3EncodeThread& thread) override;

  // --- The run's fields; valid while it goes on ---
  QStringList SourceList;  // sources of the jobs not yet taken
  QStringList DestList;    // their destinations
  QList<QPersistentModelIndex> RunRows;  // the row of each job, by job position
  QList<uint64_t> RunJobBytes;           // expected PCM bytes of each job
  int NextRowIndex = 0;
  uint64_t TotalBytes = 0;
  uint64_t OverallPosition = 0;  // the overall bar's position in bytes, within 0 and TotalBytes
  int RunJobsRequested = 0;      // rows in the list when the run was started
  uint64_t StartTick = UINT64_MAX;  // when the first thread began its work; the speed counts from it
  QList<QPointer<TMP3EncodeThread>> Threads;  // the run's threads; each frees itself when it ends
  int RunJobsTaken = 0;             // jobs the threads have started
  // What the run did; set before the run-end display, and kept until the next start.
  RunCounts Counts;
  // The Progress cell of a job that failed (its tooltip says why) or was stopped; the language file
  // may change them.
  QString FailedText = QStringLiteral("Failed");
  QString StoppedText = QStringLiteral("Stopped");
  bool CopyTags = true;  // the window's "Copy tags" choice, which a run cannot change

 signals:
  // The last encoder thread has ended; true when every job of the run produced its MP3 to the end.
  void Ended(bool everyJobCompleted);

 private:
  // A thread has ended: the run ends with the last one. The pointer only names the thread, which
  // may be gone already.
  void ThreadFinished(const TMP3EncodeThread* thread);

  int workers_ = 0;        // threads the run started
  int startsShown_ = 0;    // threads that have passed their run-start display
  int endsShown_ = 0;      // threads that have passed their run-end display
  int jobsCompleted_ = 0;  // of the threads that have passed their run-end display
  int jobsStopped_ = 0;    // jobs cut short by a stop, of the same threads
  bool stopRequested_ = false;
  QSet<const TMP3EncodeThread*> running_;  // threads that have not ended yet
  QHash<const TMP3EncodeThread*, int> jobOfThread_;  // position of each thread's last job taken

  JobListModel& jobs_;
  RunDisplay& display_;
  const bool& deleteSourceFlag_;
};

// The most encoder threads a run starts.
inline constexpr int kMaxJobsAtOnce = 32;
// One job per core, as a Jobs setting of 0 asks.
int JobsPerCore();

// PCM bytes a run will read from a source: frames x channels x 2 for the 16-bit samples; a source
// libsndfile cannot open is reported and counts 0.
uint64_t ExpectedPcmBytes(const QString& source, bool wmaSupported);

}  // namespace velmo
