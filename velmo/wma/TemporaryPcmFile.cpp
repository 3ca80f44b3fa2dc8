#include "velmo/wma/TemporaryPcmFile.h"
#include "velmo/diagnostics/PathBytes.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace velmo {

TemporaryPcmFile::TemporaryPcmFile() : folder_(QDir::tempPath()) {
  if (folder_.isEmpty()) {  // TMPDIR names a folder that does not exist
    folder_ = qEnvironmentVariable("TMPDIR");
    error_ = ENOENT;
    return;
  }
  QByteArray name = PathBytes(folder_ + QStringLiteral("/velmoXXXXXX.tmp"));
  fd_ = mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  // Only the descriptor refers to the file from here on; closing it frees the space.
  unlink(name.constData());
}

TemporaryPcmFile::~TemporaryPcmFile() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace velmo
