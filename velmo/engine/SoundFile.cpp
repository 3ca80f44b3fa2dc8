#include "velmo/engine/SoundFile.h"

#include <QFile>
#include <cerrno>

namespace velmo {

SoundFile::SoundFile(const QString& path) {
  errno = 0;
  file_.reset(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info_));
  if (!file_) failure_ = SndFileOpenFailureText(errno);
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
