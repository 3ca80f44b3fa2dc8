#pragma once
// A run shown on standard error (or any descriptor) for the command line: while the run goes on and
// the descriptor is a terminal, one status line that rewrites itself in place; at the end, terminal
// or not, one summary line. Quiet shows neither. Calls may come from any thread.

#include "velmo/run/FinishedJob.h"
#include "velmo/run/RunLine.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace velmo {

class TerminalRunDisplay {
 public:
  struct Setup {
    int fd = 2;
    bool quiet = false;
    RunLineTexts texts;
    // Milliseconds of a steady clock; the real one when empty (tests pass their own).
    std::function<int64_t()> clock;
    int repaintMs = 200;  // the status line is rewritten at most this often
    int notAudio = 0;     // files left out before the run as no audio, for the summary
    int mp3LeftOut = 0;   // MP3 files its scans left out, for the summary
  };

  explicit TerminalRunDisplay(Setup setup);

  // jobs: every job of the run, those that will be skipped included; audioSeconds: their length
  // in all (0 when unknown: the percent then counts jobs).
  void RunStarted(int jobs, double audioSeconds);
  // Seconds of the job's audio encoded so far.
  void JobProgress(int job, double audioSecondsDone);
  // The job's whole length counts as done; only encoded audio counts for the speed.
  void JobEnded(int job, JobOutcome outcome, double audioSeconds);
  // The status line goes and the summary line is written.
  void RunEnded();
  // Companion files the run copied, told in the summary.
  void FilesCopied(int count);
  // A line of its own (a failure told as it happens): the status line steps aside for it.
  void WriteLine(const QString& text);

  // Whether a status line is shown at all: a terminal, and not quiet.
  bool showsStatus() const { return showsStatus_; }
  RunTally tally() const;
  QString statusText() const;

 private:
  int64_t Now() const;
  QString StatusTextLocked(int64_t now) const;
  void PaintLocked(bool force);
  void ClearLocked();
  void Put(const QByteArray& bytes) const;

  Setup setup_;
  bool showsStatus_ = false;
  mutable std::mutex mutex_;
  int jobs_ = 0;
  double totalSeconds_ = 0;
  double endedSeconds_ = 0;     // length of the jobs that ended
  double encodedSeconds_ = 0;   // audio encoded: by ended jobs that were encoded, failed or stopped
  double runningSeconds_ = 0;   // sum of the running jobs' progress
  QHash<int, double> running_;  // progress of each running job
  RunTally tally_;
  int64_t startMs_ = 0;
  std::optional<int64_t> lastPaintMs_;
  bool lineShown_ = false;
};

}  // namespace velmo
