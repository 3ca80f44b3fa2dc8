/*
 * Records a written file's device, inode and size from its open descriptor, and later checks a
 * fresh status against them before the file is updated in place.
 */
#include "velmo/diagnostics/CommittedFile.h"

#include <sys/stat.h>

namespace velmo {

std::optional<CommittedFile> CommittedFileOf(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return CommittedFile{status.st_dev, status.st_ino, status.st_size};
}

Result<> StillTheFileCommitted(const struct stat& status, const CommittedFile& committed) {
  // Identity comes first: the link count and size mean something only for the same file.
  if (!S_ISREG(status.st_mode) || status.st_dev != committed.device || status.st_ino != committed.inode)
    return Failure(QStringLiteral("another file stands at its name now"));
  if (status.st_nlink != 1) return Failure(QStringLiteral("the file has another name now"));
  if (status.st_size != committed.size) return Failure(QStringLiteral("the file changed since it was written"));
  return {};
}

}  // namespace velmo
