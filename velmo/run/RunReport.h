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
  // Creates or empties the file; fails with the reason ("<path>: <system's reason>") when it cannot.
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
