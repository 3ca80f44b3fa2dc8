#include "velmo/engine/SourceIdentity.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {
namespace {

SourceIdentity IdentityOf(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_mode};
}

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

std::optional<SourceIdentity> IdentityOfOpenFile(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return IdentityOf(status);
}

std::optional<SourceIdentity> IdentityOfPath(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
  return IdentityOf(status);
}

Result<> SourceUnchangedSince(const QString& path, const SourceIdentity& opened) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return Failure(SystemText(errno));
  return StillTheFileOpened(IdentityOf(status), opened);
}

Result<> StillTheFileOpened(const SourceIdentity& now, const SourceIdentity& opened) {
  if (!now.sameFile(opened)) return Failure(QStringLiteral("it was replaced by another file while it was read"));
  if (!now.sameState(opened)) return Failure(QStringLiteral("it changed while it was read"));
  return {};
}

Result<> DeleteSourceIfUnchanged(const QString& path, const SourceIdentity& opened) {
  if (Result<> unchanged = SourceUnchangedSince(path, opened); !unchanged) return unchanged;
  if (::unlink(QFile::encodeName(path).constData()) != 0)
    return Failure(QStringLiteral("cannot be deleted: %1").arg(SystemText(errno)));
  return {};
}

}  // namespace velmo
