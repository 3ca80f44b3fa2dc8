#pragma once
// What a run started from the command line tells outside the window: the --report file (one JSON
// line per job as it ends) and standard error (the status line on a terminal, the summary line at
// the end; --quiet leaves both out). The window calls it at its three run displays; it serves one
// run, the one the command line started, and ignores any later one.

#include "velmo/app/core/CommandLine.h"
#include "velmo/diagnostics/Result.h"
#include "velmo/run/JobRecord.h"
#include "velmo/run/RunLine.h"
#include "velmo/run/RunReport.h"
#include "velmo/run/TerminalRunDisplay.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <memory>
#include <mutex>
#include <optional>

namespace velmo {

class CommandLineRunOutput {
 public:
  // Opens the run's report file when --report names one; fails with RunReport::Open's reason when
  // it cannot be written.
  static Result<std::unique_ptr<CommandLineRunOutput>> Open(const CommandLineRun& run);

  // Files named to the run that it left out as no audio, told in the summary line; before RunStarted.
  void CountNotAudio(int files) { notAudio_ = files; }
  // MP3 files the scans left out, told in the summary line with their own word; before RunStarted.
  void CountMp3LeftOut(int files) { mp3LeftOut_ = files; }
  // The run's jobs as it started them: those it skipped or refused are told at once. texts: the
  // terminal lines in the window's language.
  void RunStarted(const QList<JobRecord>& jobs, const RunLineTexts& texts);
  // A job's status changed (progress or end); worker: the thread that runs it (its next job starts
  // when this one ends, which times the jobs).
  void JobChanged(const void* worker, int position, const JobRecord& job);
  // Every job not told yet ends as its status says (a job never started is stopped, or failed when
  // no stop was asked), then the summary line.
  void RunEnded(const QList<JobRecord>& jobs, bool stopRequested);
  // A line of its own on standard error (a failure's report): while the status line shows, it is
  // cleared first and drawn again below the line. Called on any thread.
  void WriteLine(const QString& text);
  // A companion file copied for the run: counted in the summary line, and its --report line
  // (outcome "copied"). On the main thread.
  void TellCompanionCopied(const QString& source, const QString& copy);
  // Whether a line of the report could not be written (told once on standard error as it happened).
  bool ReportFailed() const { return reportFailed_; }
  // A mirror's MP3 removed after the run because its source is gone: its --report line.
  void TellRemoved(const QString& source, const QString& mp3);

 private:
  explicit CommandLineRunOutput(const CommandLineRun& run) : run_(run) {}
  // Seconds of audio of a job's PCM bytes; 0 when no status line needs them.
  double AudioSeconds(int position, uint64_t bytes) const;
  void TellEnd(int position, const JobRecord& job, JobOutcome outcome, double seconds = 0);
  void WriteReport(const FinishedJob& line);

  CommandLineRun run_;
  std::unique_ptr<RunReport> report_;
  std::optional<TerminalRunDisplay> terminal_;
  std::mutex terminalMutex_;  // guards terminal_'s creation against WriteLine from other threads
  int notAudio_ = 0;
  int mp3LeftOut_ = 0;
  bool started_ = false;
  bool ended_ = false;
  bool reportFailed_ = false;
  int copied_ = 0;  // companion files
  QSet<int> told_;                   // jobs whose end is told
  QElapsedTimer clock_;               // since the run started
  QHash<int, qint64> jobStartMs_;     // when each job seen running started, on clock_
  QHash<const void*, qint64> freeMs_; // when each thread's last job ended, on clock_
  QList<double> bytesPerSecond_;     // of each job's PCM; 0 when unknown
};

// CommandLineRunOutput::Open for the program: when the report cannot be written, also says why on
// standard error ("velmo: cannot write the report FILE: REASON").
Result<std::unique_ptr<CommandLineRunOutput>> OpenRunOutputOrSayWhyNot(const CommandLineRun& run);

}  // namespace velmo
