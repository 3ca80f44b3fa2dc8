/*
 * Walks from an opened root to a folder one name at a time, opening each name relative to the
 * descriptor of the folder before it. Each step's descriptor replaces the last, so at most two are
 * open at once, and the final one passes to the caller, who owns it.
 */
#include "velmo/engine/FolderBelowRoot.h"
#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/SystemText.h"

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

FolderDescriptor::~FolderDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FolderDescriptor& FolderDescriptor::operator=(FolderDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Result<FolderDescriptor> OpenFolderBelow(const QString& root, const QString& folder) {
  QString below;  // the folders from root down to folder
  // With an empty root, below stays empty, so the loop takes no step and folder itself is opened.
  if (!root.isEmpty()) {
    // The closing slash makes the match end at a whole name: for root /a/b, /a/bc is refused and
    // /a/b/c leaves "c".
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    if (folder != root && !(folder + u'/').startsWith(prefix))
      return Failure(QStringLiteral("it lies outside the folder it was found in"));
    below = folder == root ? QString() : folder.mid(prefix.size());
  }
  FolderDescriptor at(::open(PathBytes(root.isEmpty() ? folder : root).constData(), kFolderFlags));
  if (at.get() < 0) return Failure(SystemText(errno));
  for (const QString& name : below.split(u'/', Qt::SkipEmptyParts)) {
    const QByteArray native = PathBytes(name);
    FolderDescriptor next(::openat(at.get(), native.constData(), kFolderFlags | O_NOFOLLOW));
    if (next.get() < 0) {
      // Kept because fstatat may overwrite errno; the open has already failed, and the check only
      // picks the message.
      const int error = errno;
      struct stat status {};
      if (::fstatat(at.get(), native.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
        return Failure(QStringLiteral("the folder %1 on its way is a symbolic link").arg(name));
      return Failure(SystemText(error));
    }
    at = std::move(next);
  }
  return at;
}

}  // namespace velmo
