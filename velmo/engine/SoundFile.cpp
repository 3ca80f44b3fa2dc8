#include "velmo/engine/SoundFile.h"

#include "velmo/engine/RegularFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {

SoundFile::SoundFile(const QString& path) {
  const Result<int> opened = OpenRegularFile(path);
  if (!opened) {
    failure_ = opened.reason();
    return;
  }
  const int fd = *opened;
  identity_ = IdentityOfOpenFile(fd);
  errno = 0;
  // libsndfile owns the descriptor from here on: it closes it when it fails to open the file,
  // whatever it is told, and at sf_close.
  file_.reset(sf_open_fd(fd, SFM_READ, &info_, SF_TRUE));
  if (!file_) {
    failure_ = SndFileOpenFailureText(errno);
    identity_.reset();
    return;
  }
  fd_ = fd;
  headerLength_ = ReadHeaderLength(file_.get());
}

uint64_t SoundFile::pcmBytes() const {
  if (!file_ || info_.frames <= 0 || info_.channels <= 0) return 0;
  return uint64_t(info_.frames) * uint64_t(info_.channels) * 2;
}

QString SndFileOpenFailureText(int savedErrno) {
  const QString reason = QString::fromLocal8Bit(sf_strerror(nullptr));
  // errno says something only when libsndfile failed on a system call; after a format it does not
  // know, errno is whatever an earlier call left there.
  if (sf_error(nullptr) != SF_ERR_SYSTEM || savedErrno == 0) return reason;
  return QStringLiteral("%1 (%2)").arg(qt_error_string(savedErrno), reason);
}

}  // namespace velmo
