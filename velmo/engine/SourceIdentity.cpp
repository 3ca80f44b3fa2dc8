#include "velmo/engine/SourceIdentity.h"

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

namespace {

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

Result<> DeleteSourceIfUnchanged(const QString& path, const SourceIdentity& opened, const QString& root) {
  // The folder is held open from the root down, one name at a time and never through a link, so
  // a folder on the way that another user swapped for a link since the scan leads nowhere: what is
  // deleted lies below the root that was scanned, in the folder found there.
  const QString folder = FolderOf(path);
  QString below;  // the folders from root to the file's own
  if (!root.isEmpty()) {
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    if (folder != root && !(folder + u'/').startsWith(prefix))
      return Failure(QStringLiteral("it lies outside the folder it was found in"));
    below = folder == root ? QString() : folder.mid(prefix.size());
  }
  Descriptor at(::open(QFile::encodeName(root.isEmpty() ? folder : root).constData(), kFolderFlags));
  if (at.get() < 0) return Failure(SystemText(errno));
  for (const QString& name : below.split(u'/', Qt::SkipEmptyParts)) {
    const int next = ::openat(at.get(), QFile::encodeName(name).constData(), kFolderFlags | O_NOFOLLOW);
    if (next < 0 && (errno == ELOOP || errno == ENOTDIR))
      return Failure(QStringLiteral("the folder %1 on its way is a symbolic link").arg(name));
    if (next < 0) return Failure(SystemText(errno));
    at.reset(next);
  }
  const QByteArray name = QFile::encodeName(FileNameOf(path));
  struct stat status {};
  if (::fstatat(at.get(), name.constData(), &status, 0) != 0) return Failure(SystemText(errno));
  if (Result<> unchanged = StillTheFileOpened(IdentityOf(status), opened); !unchanged) return unchanged;
  if (::unlinkat(at.get(), name.constData(), 0) != 0)
    return Failure(QStringLiteral("cannot be deleted: %1").arg(SystemText(errno)));
  return {};
}

}  // namespace velmo
