/*
 * Tells a path's file type without opening it, and words the refusal for anything but a regular
 * file.
 */
#include "velmo/engine/RegularFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace velmo {

QString FileKindText(unsigned mode) {
  if (S_ISFIFO(mode)) return QStringLiteral("a FIFO");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
  if (S_ISDIR(mode)) return QStringLiteral("a folder");
  // Reached with a mode from lstat; stat reports the link's target instead.
  if (S_ISLNK(mode)) return QStringLiteral("a symbolic link");
  return QStringLiteral("not a file");
}

Result<> IsRegularFile(const QString& path) {
  struct stat status {};
  // A link to a regular file passes, as stat follows it; a dangling link fails here.
  if (::stat(QFile::encodeName(path).constData(), &status) != 0)
    return Failure(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
  if (S_ISREG(status.st_mode)) return {};
  return Failure(QStringLiteral("%1: not a regular file (%2)").arg(path, FileKindText(status.st_mode)));
}

}  // namespace velmo
