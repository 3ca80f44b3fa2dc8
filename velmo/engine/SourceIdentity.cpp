#include "velmo/engine/SourceIdentity.h"
#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/SystemText.h"

#include "velmo/engine/FolderBelowRoot.h"
#include "velmo/engine/PathParts.h"

#include <QFile>
#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {
namespace {

SourceIdentity IdentityOf(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_mode};
}

}  // namespace

std::optional<SourceIdentity> IdentityOfOpenFile(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return IdentityOf(status);
}

std::optional<SourceIdentity> IdentityOfPath(const QString& path) {
  struct stat status {};
  if (::stat(PathBytes(path).constData(), &status) != 0) return std::nullopt;
  return IdentityOf(status);
}

Result<> SourceUnchangedSince(const QString& path, const SourceIdentity& opened) {
  struct stat status {};
  if (::stat(PathBytes(path).constData(), &status) != 0) return Failure(SystemText(errno));
  return StillTheFileOpened(IdentityOf(status), opened);
}

Result<> StillTheFileOpened(const SourceIdentity& now, const SourceIdentity& opened) {
  if (!now.sameFile(opened)) return Failure(QStringLiteral("it was replaced by another file while it was read"));
  if (!now.sameState(opened)) return Failure(QStringLiteral("it changed while it was read"));
  return {};
}

Result<> ReachedFromRoot(const QString& path, const SourceIdentity& opened, const QString& root) {
  const Result<FolderDescriptor> folder = OpenFolderBelow(root, FolderOf(path));
  if (!folder) return folder.failure();
  struct stat status {};
  if (::fstatat(folder->get(), PathBytes(FileNameOf(path)).constData(), &status, 0) != 0)
    return Failure(SystemText(errno));
  if (!IdentityOf(status).sameFile(opened)) return Failure(QStringLiteral("it was replaced by another file while it was read"));
  return {};
}

Result<> DeleteSourceIfUnchanged(const QString& path, const SourceIdentity& opened, const QString& root) {
  // The folder is held open from the root down, never through a link, so a folder on the way that
  // another user swapped for a link since the scan leads nowhere.
  const Result<FolderDescriptor> folder = OpenFolderBelow(root, FolderOf(path));
  if (!folder) return folder.failure();
  const int at = folder->get();
  const QByteArray name = PathBytes(FileNameOf(path));
  struct stat status {};
  if (::fstatat(at, name.constData(), &status, 0) != 0) return Failure(SystemText(errno));
  if (Result<> unchanged = StillTheFileOpened(IdentityOf(status), opened); !unchanged) return unchanged;
  if (::unlinkat(at, name.constData(), 0) != 0)
    return Failure(QStringLiteral("cannot be deleted: %1").arg(SystemText(errno)));
  return {};
}

}  // namespace velmo
