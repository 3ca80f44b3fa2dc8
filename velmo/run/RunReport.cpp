#include "velmo/run/RunReport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velmo {

const char* JobOutcomeName(JobOutcome outcome) {
  switch (outcome) {
    case JobOutcome::Encoded: return "encoded";
    case JobOutcome::Skipped: return "skipped";
    case JobOutcome::Failed: return "failed";
    case JobOutcome::Stopped: return "stopped";
    case JobOutcome::Removed: return "removed";
  }
  return "failed";
}

Result<std::unique_ptr<RunReport>> RunReport::Open(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return Failure(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
  return std::unique_ptr<RunReport>(new RunReport(fd));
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
  return Failure(written < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                             : QStringLiteral("%1 of %2 bytes written").arg(written).arg(line.size()));
}

}  // namespace velmo
