#pragma once
// The --report file: JSON Lines, one object per job as it ends, with "source", "destination",
// "outcome", "reason", "seconds" and "bytes". Each line goes out in one write, so a run that is
// killed leaves only whole lines, and a tool can follow the file while the run goes on.

#include "velmo/diagnostics/Result.h"
#include "velmo/run/FinishedJob.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace velmo {

class RunReport {
 public:
  // Creates the file, or empties one that is empty or holds an earlier report (its first line one of
  // ours); a character device (/dev/null, a terminal) is written as it is. Refuses a symbolic link,
  // a FIFO, a socket, a block device and any other file, untouched, with the reason ("<path>:
  // <reason>"); fails so when the file cannot be opened.
  static Result<std::unique_ptr<RunReport>> Open(const QString& path);
  ~RunReport();
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;

  // Appends the job's line. Fails with the reason when the file took less than the line (disk
  // full, I/O error); later lines are still tried.
  Result<> Write(const FinishedJob& job);

  // The line of one job, with its newline.
  static QByteArray Line(const FinishedJob& job);

 private:
  explicit RunReport(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace velmo
