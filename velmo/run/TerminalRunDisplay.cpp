/*
 * Turns the run's events into running sums of audio seconds and job counts, and paints the status
 * line from them. RunStarted resets the sums; JobProgress and JobEnded update them and repaint, at
 * a limited rate. WriteLine and RunEnded clear the status line before they write. One mutex guards
 * sums and output, and the methods named Locked expect it to be held already: it is not recursive,
 * so they must not take it again.
 */
#include "velmo/run/TerminalRunDisplay.h"
#include "velmo/diagnostics/PathBytes.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <sys/ioctl.h>
#include <unistd.h>

namespace velmo {
namespace {

// The terminal's width in columns; 0 when it does not say.
int Columns(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// At most `columns` characters: a longer line would wrap, and the next rewrite would leave its
// first row behind.
QString CutToColumns(const QString& text, int columns) {
  // An unknown width leaves the text whole.
  if (columns <= 0) return text;
  qsizetype i = 0;
  // A surrogate pair is stepped over as one character, so the cut never leaves half of one.
  for (int shown = 0; i < text.size() && shown < columns; ++shown)
    i += text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
  return text.left(i);
}

// Back to the first column, then erase to the end of the row. Without a newline the next text
// lands on the same row.
const QByteArray kClearLine = "\r\x1b[K";

}  // namespace

TerminalRunDisplay::TerminalRunDisplay(Setup setup) : setup_(std::move(setup)) {
  showsStatus_ = !setup_.quiet && ::isatty(setup_.fd) == 1;
}

int64_t TerminalRunDisplay::Now() const {
  if (setup_.clock) return setup_.clock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TerminalRunDisplay::Put(const QByteArray& bytes) const {
  const char* data = bytes.constData();
  size_t left = size_t(bytes.size());
  while (left > 0) {
    // A write may take only part of the bytes, so the loop goes on with the rest, and one
    // interrupted by a signal is tried again.
    const ssize_t n = ::write(setup_.fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to tell it
    data += n;
    left -= size_t(n);
  }
}

void TerminalRunDisplay::RunStarted(int jobs, double audioSeconds) {
  const std::lock_guard lock(mutex_);
  jobs_ = std::max(jobs, 0);
  totalSeconds_ = std::max(audioSeconds, 0.0);
  endedSeconds_ = encodedSeconds_ = runningSeconds_ = 0;
  running_.clear();
  tally_ = {};
  tally_.notAudio = setup_.notAudio;
  tally_.mp3LeftOut = setup_.mp3LeftOut;
  startMs_ = Now();
  lastPaintMs_.reset();
  PaintLocked(true);
}

void TerminalRunDisplay::JobProgress(int job, double audioSecondsDone) {
  const std::lock_guard lock(mutex_);
  double& done = running_[job];
  // Reports are totals, not steps, so only the difference is added: 10 and then 25 seconds add 10
  // and 15. A job's first report starts from the 0 that the lookup inserts.
  runningSeconds_ += audioSecondsDone - done;
  done = audioSecondsDone;
  PaintLocked(false);
}

void TerminalRunDisplay::JobEnded(int job, JobOutcome outcome, double audioSeconds) {
  const std::lock_guard lock(mutex_);
  // Gives 0 for a job that never reported progress, such as a skipped one.
  const double progress = running_.take(job);
  runningSeconds_ -= progress;
  endedSeconds_ += std::max(audioSeconds, 0.0);
  switch (outcome) {
    case JobOutcome::Encoded:
      ++tally_.encoded;
      encodedSeconds_ += std::max(audioSeconds, 0.0);
      break;
    case JobOutcome::Skipped: ++tally_.skipped; break;
    case JobOutcome::Copied: ++tally_.copied; break;
    case JobOutcome::Failed:
      ++tally_.failed;
      // Only the part reported before the end was encoded, while the full length went into
      // endedSeconds_ above.
      encodedSeconds_ += progress;
      break;
    case JobOutcome::Stopped:
      ++tally_.stopped;
      encodedSeconds_ += progress;
      break;
    case JobOutcome::Removed: break;  // no job's: told after the run
  }
  PaintLocked(false);
}

void TerminalRunDisplay::FilesCopied(int count) {
  const std::lock_guard lock(mutex_);
  tally_.companionsCopied += count;
}

void TerminalRunDisplay::RunEnded() {
  const std::lock_guard lock(mutex_);
  ClearLocked();
  if (setup_.quiet) return;
  Put((SummaryLineText(setup_.texts, tally_, Now() - startMs_) + u'\n').toUtf8());
}

void TerminalRunDisplay::WriteLine(const QString& text) {
  const std::lock_guard lock(mutex_);
  // Read before ClearLocked resets it.
  const bool wasShown = lineShown_;
  ClearLocked();
  Put((ShownLines(text) + u'\n').toUtf8());
  // Forced, as the repaint limit could otherwise leave the row empty until a later event.
  if (wasShown) PaintLocked(true);
}

RunTally TerminalRunDisplay::tally() const {
  const std::lock_guard lock(mutex_);
  return tally_;
}

QString TerminalRunDisplay::statusText() const {
  const std::lock_guard lock(mutex_);
  return StatusTextLocked(Now());
}

QString TerminalRunDisplay::StatusTextLocked(int64_t now) const {
  const double done = endedSeconds_ + runningSeconds_;
  // Without a known length the share of ended jobs stands in: 3 of 12 shows 25 percent.
  double fraction = totalSeconds_ > 0 ? done / totalSeconds_ : jobs_ > 0 ? double(tally_.ended()) / jobs_ : 0;
  // The lengths may add up to less than the total given at the start; a run whose jobs have all
  // ended still shows 100.
  if (tally_.ended() >= jobs_ && jobs_ > 0) fraction = 1;
  // Rounded down, so 99.9 percent shows as 99.
  const int percent = int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100));
  const double wallSeconds = double(now - startMs_) / 1000;
  const double encoded = encodedSeconds_ + runningSeconds_;
  const double speed = wallSeconds > 0 ? encoded / wallSeconds : 0;
  std::optional<int64_t> remainingMs;
  // With 600 seconds in all, 300 done and a speed of 10, 30000 ms remain. The cap keeps a tiny
  // speed from giving a number too large for the integer.
  if (speed > 0 && totalSeconds_ > 0)
    remainingMs = int64_t(std::min(std::max(totalSeconds_ - done, 0.0) / speed * 1000, 1e15));
  return StatusLineText(setup_.texts, tally_.ended(), jobs_, percent, speed, remainingMs);
}

void TerminalRunDisplay::PaintLocked(bool force) {
  if (!showsStatus_) return;
  const int64_t now = Now();
  // The first paint of a run has no earlier time to wait for.
  if (!force && lastPaintMs_ && now - *lastPaintMs_ < setup_.repaintMs) return;
  lastPaintMs_ = now;
  // One column stays free, so the cursor does not reach the row's edge. An unknown width arrives
  // as -1 and cuts nothing.
  const QString text = CutToColumns(StatusTextLocked(now), Columns(setup_.fd) - 1);
  Put(kClearLine + text.toUtf8());
  lineShown_ = true;
}

void TerminalRunDisplay::ClearLocked() {
  if (!lineShown_) return;
  Put(kClearLine);
  lineShown_ = false;
}

}  // namespace velmo
