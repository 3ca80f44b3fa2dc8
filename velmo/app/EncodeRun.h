#pragma once
// One encoding run over the job list, without any widget: the run start's preparation of the rows,
// the lists of jobs, the byte counts, job taking in row order, the rows' Progress and Bytes cells and
// the overall position. It owns the run's encoder thread; the window shows the run through
// RunDisplay. Everything here runs on the main thread (the thread's calls are queued to it).

#include "velmo/app/JobListModel.h"
#include "velmo/engine/thread/EncodeThread.h"

#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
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
  // reader's estimate when WMA support is on) and starts the encoder thread.
  void Start(bool wmaSupported);
  bool GoingOn() const { return !EncodeThread.isNull(); }
  // Asks the thread to stop at its next progress report.
  void Stop();
  // Stops the thread and waits for it, serving its calls to the main thread meanwhile.
  void StopAndWait();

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
  QPointer<TMP3EncodeThread> EncodeThread;

 signals:
  // The encoder thread has ended; true when every job of the run produced its MP3 to the end.
  void Ended(bool everyJobCompleted);

 private:
  void ThreadFinished(TMP3EncodeThread* thread);

  JobListModel& jobs_;
  RunDisplay& display_;
  const bool& deleteSourceFlag_;
};

// PCM bytes a run will read from a source: frames x channels x 2 for the 16-bit samples; a source
// libsndfile cannot open is reported and counts 0.
uint64_t ExpectedPcmBytes(const QString& source, bool wmaSupported);

}  // namespace velmo
