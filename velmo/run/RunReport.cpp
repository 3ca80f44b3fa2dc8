#include "velmo/run/RunReport.h"
#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/SystemText.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {

const char* JobOutcomeName(JobOutcome outcome) {
  switch (outcome) {
    case JobOutcome::Encoded: return "encoded";
    case JobOutcome::Skipped: return "skipped";
    case JobOutcome::Failed: return "failed";
    case JobOutcome::Stopped: return "stopped";
    case JobOutcome::Copied: return "copied";
    case JobOutcome::Removed: return "removed";
  }
  return "failed";
}

namespace {

// Whether a file's first line is one of ours: a JSON object with "source" and "outcome". Reads at
// most a line's worth; a file that cannot be read is not known to be ours.
bool BeginsWithReportLine(int fd) {
  QByteArray head(65536, Qt::Uninitialized);
  ssize_t got;
  do {
    got = ::pread(fd, head.data(), size_t(head.size()), 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  head.truncate(got);
  const qsizetype end = head.indexOf('\n');
  if (end < 0) return false;
  const QJsonDocument line = QJsonDocument::fromJson(head.left(end));
  return line.isObject() && line.object().contains(QStringLiteral("source")) &&
         line.object().contains(QStringLiteral("outcome"));
}

}  // namespace

Result<std::unique_ptr<RunReport>> RunReport::Open(const QString& path) {
  // A shell glob or a slip of the hand must never make a sound file, a symlink's target or a FIFO
  // (which would block before any job) the report: no link is followed, no open waits for a
  // reader, and nothing is emptied before it is known to be an earlier report.
  const QByteArray name = PathBytes(path);
  const int flags = O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(name.constData(), O_RDWR | flags, 0666);
  if (fd < 0 && errno == EACCES) fd = ::open(name.constData(), O_WRONLY | flags, 0666);  // write-only: unreadable
  const auto refuse = [&path](const QString& reason) {
    return Failure(QStringLiteral("%1: %2").arg(path, reason));
  };
  if (fd < 0 && errno == ELOOP) return refuse(QStringLiteral("it is a symbolic link"));
  if (fd < 0 && errno == ENXIO) return refuse(QStringLiteral("it is a FIFO or a socket"));
  if (fd < 0) return refuse(SystemText(errno));
  std::unique_ptr<RunReport> report(new RunReport(fd));
  struct stat status {};
  if (::fstat(fd, &status) != 0) return refuse(SystemText(errno));
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return refuse(QStringLiteral("it is a FIFO or a socket"));
  if (S_ISBLK(status.st_mode)) return refuse(QStringLiteral("it is a block device"));
  if (S_ISREG(status.st_mode)) {
    if (status.st_size > 0 && !BeginsWithReportLine(fd))
      return refuse(QStringLiteral("it is not empty and holds no report of Velmo's; it is left as it is"));
    if (::ftruncate(fd, 0) != 0) return refuse(SystemText(errno));
  }
  // Writes wait for the disk as any file's do.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return report;
}

RunReport::~RunReport() { ::close(fd_); }

QByteArray RunReport::Line(const FinishedJob& job) {
  const QJsonObject object{{QStringLiteral("source"), job.Source},
                           {QStringLiteral("destination"), job.Destination},
                           {QStringLiteral("outcome"), QString::fromLatin1(JobOutcomeName(job.Outcome))},
                           {QStringLiteral("reason"), job.Reason},
                           {QStringLiteral("seconds"), job.Seconds},
                           {QStringLiteral("bytes"), qint64(job.Bytes)}};
  return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

Result<> RunReport::Write(const FinishedJob& job) {
  const QByteArray line = Line(job);
  ssize_t written;
  do {
    written = ::write(fd_, line.constData(), size_t(line.size()));
  } while (written < 0 && errno == EINTR);
  if (written == ssize_t(line.size())) return {};
  return Failure(written < 0 ? SystemText(errno)
                             : QStringLiteral("%1 of %2 bytes written").arg(written).arg(line.size()));
}

}  // namespace velmo
