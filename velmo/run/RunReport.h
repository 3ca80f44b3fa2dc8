#pragma once
// The --report file: JSON Lines, one object per job as it ends, with "source", "destination",
// "outcome", "reason", "seconds" and "bytes". Each line goes out in one write, so a run that is
// killed leaves only whole lines, and a tool can follow the file while the run goes on.

#include "velmo/run/FinishedJob.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace velmo {

class RunReport {
 public:
  // Creates or empties the file; nothing and the reason in *error when it cannot.
  static std::unique_ptr<RunReport> Open(const QString& path, QString* error);
  ~RunReport();
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;

  // Appends the job's line. False when the file took less than the line (disk full, I/O error);
  // error() then says why, and later lines are still tried.
  bool Write(const FinishedJob& job);
  QString error() const { return error_; }

  // The line of one job, with its newline.
  static QByteArray Line(const FinishedJob& job);

 private:
  explicit RunReport(int fd) : fd_(fd) {}
  int fd_;
  QString error_;
};

}  // namespace velmo
