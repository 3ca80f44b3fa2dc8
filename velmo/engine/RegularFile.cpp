/*
 * Tells regular files from other kinds by their st_mode, looked up by path alone or on a
 * descriptor already opened, and words both refusals with the same kind text.
 */
#include "velmo/engine/RegularFile.h"
#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/SystemText.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {

QString FileKindText(unsigned mode) {
  if (S_ISFIFO(mode)) return QStringLiteral("a FIFO");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
  if (S_ISDIR(mode)) return QStringLiteral("a folder");
  // Needs a mode from lstat: the stat and fstat calls below report a link's target.
  if (S_ISLNK(mode)) return QStringLiteral("a symbolic link");
  return QStringLiteral("not a file");
}

Result<> IsRegularFile(const QString& path) {
  struct stat status {};
  if (::stat(PathBytes(path).constData(), &status) != 0)
    return Failure(QStringLiteral("%1: %2").arg(path, SystemText(errno)));
  if (S_ISREG(status.st_mode)) return {};
  return Failure(QStringLiteral("%1: not a regular file (%2)").arg(path, FileKindText(status.st_mode)));
}

Result<int> OpenRegularFile(const QString& path) {
  // O_NOCTTY keeps a terminal at this path from becoming the process's controlling terminal.
  const int fd = ::open(PathBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Failure(SystemText(errno));
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    return Failure(SystemText(error));
  }
  // Judged on the descriptor, so replacing the name after the open cannot change which file was
  // checked.
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    return Failure(QStringLiteral("not a regular file (%1)").arg(FileKindText(status.st_mode)));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace velmo
