#include "velmo/engine/OutputFile.h"
#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/SystemText.h"

#include "velmo/engine/PathParts.h"
#include "velmo/engine/RegularFile.h"

#include <QFile>
#include <QMutex>
#include <QSet>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {
namespace {

constexpr int kCreateAttempts = 16;
constexpr int kRandomLength = 12;
// A temporary file written to this recently may belong to a writer that has not taken its lock yet
// (it opens, then locks), or that has just let it go to rename it: clean-up leaves it alone.
constexpr time_t kLeftTemporaryAge = 10;

constexpr char kRandomAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";

QString RandomPart() {
  QString text;
  for (int i = 0; i < kRandomLength; ++i)
    text += QLatin1Char(kRandomAlphabet[QRandomGenerator::system()->bounded(int(sizeof kRandomAlphabet - 1))]);
  return text;
}

// A link or a regular file at the destination is replaced by the rename; anything else would
// either block (a FIFO) or cannot be replaced by a file.
Result<> DestinationReplaceable(int folder, const QString& destination) {
  struct stat status {};
  if (::fstatat(folder, PathBytes(FileNameOf(destination)).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return Failure(QStringLiteral("%1: %2").arg(destination, SystemText(errno)));
  }
  if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) return {};
  return Failure(QStringLiteral("%1: not a regular file (%2)").arg(destination, FileKindText(status.st_mode)));
}

// Velmo's temporary files in the folder whose writer is gone (those of one destination name, or
// every one when the name is empty): each writer holds a lock on its file while it writes, so a file
// that can be locked and was not written to lately was left by a writer that died.
void RemoveLeftTemporaries(int folder, const QString& destinationName) {
  const QByteArray prefix = destinationName.isEmpty() ? QByteArray() : PathBytes(TemporaryNamePrefix(destinationName));
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    ::close(listed);
    return;
  }
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (!name.startsWith(prefix) || !IsTemporaryName(PathFromBytes(name))) continue;
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_mtime + kLeftTemporaryAge < ::time(nullptr) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(dirFd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

// The first output of this process to a folder clears every temporary file a dead writer left there,
// whatever its name; a later one only those of its own destination (a writer that died since).
bool FirstOutputTo(const QString& folder) {
  static QMutex mutex;
  static QSet<QString> seen;
  const QMutexLocker lock(&mutex);
  if (seen.contains(folder)) return false;
  seen.insert(folder);
  return true;
}

}  // namespace

// One level, as the job's folder is the row's choice: a missing parent is the user's error.
Result<> MakeFolder(const QString& folder, bool* created) {
  const QByteArray native = PathBytes(folder);
  const bool made = ::mkdir(native.constData(), 0777) == 0;
  if (created) *created = made;
  if (made || errno == EEXIST) return {};
  return Failure(QStringLiteral("Cannot create folder %1: %2").arg(folder, SystemText(errno)));
}

Result<> EnsureDestinationFolder(const QString& destination, bool* created) {
  return MakeFolder(FolderOf(destination), created);
}

QString TemporaryNamePrefix(const QString& destinationName) {
  // The destination's name is cut so that the whole temporary name fits wherever the final one
  // does: the name stays recognisable by its start, and the random part keeps it unique.
  constexpr int kAdded = 2 + kRandomLength + int(sizeof kTemporarySuffix - 1);  // the dots, random, suffix
  return u'.' + CutToBytes(destinationName, kMaxNameBytes - kAdded) + u'.';
}

bool IsTemporaryName(const QString& fileName) {
  const qsizetype suffix = qsizetype(std::strlen(kTemporarySuffix));
  const qsizetype randomAt = fileName.size() - suffix - kRandomLength;
  // "." + at least one character of the name + "." + the random part + the suffix.
  if (randomAt < 3 || !fileName.startsWith(u'.') || fileName[randomAt - 1] != u'.' ||
      !fileName.endsWith(QLatin1String(kTemporarySuffix)))
    return false;
  const QStringView random = QStringView(fileName).mid(randomAt, kRandomLength);
  return std::all_of(random.begin(), random.end(), [](QChar c) {
    return c.unicode() != 0 && c.unicode() < 0x80 && std::strchr(kRandomAlphabet, char(c.unicode()));
  });
}

Result<std::unique_ptr<OutputFile>> OutputFile::Create(const QString& destination, unsigned sourceMode,
                                                      const QString& root) {
  const QString folder = FolderOf(destination);
  const QString name = FileNameOf(destination);
  const bool below = !root.isEmpty() && (destination.startsWith(root + u'/') || root == u'/');
  Result<FolderDescriptor> opened = OpenFolderBelow(below ? root : QString(), folder);
  if (!opened)
    return Failure(below ? QStringLiteral("%1: %2").arg(destination, opened.reason())
                         : QStringLiteral("Cannot create a file in %1: %2").arg(folder, opened.reason()));
  FolderDescriptor at = std::move(*opened);
  if (const Result<> replaceable = DestinationReplaceable(at.get(), destination); !replaceable)
    return replaceable.failure();
  RemoveLeftTemporaries(at.get(), FirstOutputTo(folder) ? QString() : name);

  const QString stem = (folder == u'/' ? QString() : folder) + u'/';
  // The owner keeps reading and writing it: the VBR tag is written into it by name.
  const mode_t mode = (sourceMode & 0666) | S_IRUSR | S_IWUSR;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const QString temporaryName = TemporaryNamePrefix(name) + RandomPart() + QLatin1String(kTemporarySuffix);
    const QByteArray native = PathBytes(temporaryName);
    const int fd = ::openat(at.get(), native.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    // Held while the file is written: tells other writers' clean-up that it is alive. Another
    // clean-up may hold it for a moment (and then leaves the fresh file alone), so this waits.
    if (::flock(fd, LOCK_EX) != 0) {
      const int error = errno;
      ::unlinkat(at.get(), native.constData(), 0);
      ::close(fd);
      return Failure(QStringLiteral("Cannot lock %1: %2").arg(stem + temporaryName, SystemText(error)));
    }
    return std::unique_ptr<OutputFile>(new OutputFile(destination, stem + temporaryName, std::move(at), fd));
  }
  return Failure(QStringLiteral("Cannot create a file in %1: %2").arg(folder, SystemText(errno)));
}

OutputFile::OutputFile(QString destination, QString temporaryPath, FolderDescriptor folder, int fd)
    : destination_(std::move(destination)), temporaryPath_(std::move(temporaryPath)), folder_(std::move(folder)),
      fd_(fd) {}

QString OutputFile::openFilePath() const {
  if (fd_ < 0) return {};
  // The descriptor's own entry reopens the very file; without /proc only the name is left.
  const QString open = QStringLiteral("/proc/self/fd/%1").arg(fd_);
  return ::access(PathBytes(open).constData(), F_OK) == 0 ? open : temporaryPath_;
}

OutputFile::~OutputFile() { Discard(); }

qint64 OutputFile::size() const {
  struct stat status {};
  return fd_ >= 0 && ::fstat(fd_, &status) == 0 ? qint64(status.st_size) : 0;
}

void OutputFile::Discard() {
  if (fd_ < 0) return;
  ::unlinkat(folder_.get(), PathBytes(FileNameOf(temporaryPath_)).constData(), 0);
  ::close(fd_);
  fd_ = -1;
}

namespace {

constexpr int kMostClashes = 1000;

// Renames only onto a free name: false with EEXIST when one holds it. Where the file system has no
// such rename, a hard link (which never replaces) and the removal of the old name do the same.
bool RenameToFreeName(int folder, const QByteArray& from, const QByteArray& to) {
  if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::linkat(folder, from.constData(), folder, to.constData(), 0) != 0) return false;
  ::unlinkat(folder, from.constData(), 0);
  return true;
}

}  // namespace

Result<> OutputFile::Commit(const ClashRule* rule) {
  if (fd_ < 0) return Failure(QStringLiteral("%1: the file was already closed").arg(destination_));
  if (::fsync(fd_) != 0) {
    Failure failure(QStringLiteral("Cannot write %1 to disk: %2").arg(destination_, SystemText(errno)));
    Discard();
    return failure;
  }
  // Closed before the rename, so a failing close still leaves the destination as it was. The file
  // was written to just now, so no other writer's clean-up takes it for a left one meanwhile.
  const std::optional<CommittedFile> written = CommittedFileOf(fd_);
  const int closed = ::close(fd_);
  const int closeError = errno;
  fd_ = -1;
  const int at = folder_.get();
  const QByteArray temporary = PathBytes(FileNameOf(temporaryPath_));
  if (closed != 0 && closeError != EINTR) {
    ::unlinkat(at, temporary.constData(), 0);
    return Failure(QStringLiteral("Cannot close %1: %2").arg(destination_, SystemText(closeError)));
  }
  // Every name is taken in the folder opened at Create: a rule's next name lies beside the first.
  const QString folder = FolderOf(destination_);
  for (int clash = 0;; ++clash) {
    const QByteArray destination = PathBytes(FileNameOf(destination_));
    if (!rule ? ::renameat(at, temporary.constData(), at, destination.constData()) == 0
              : RenameToFreeName(at, temporary, destination))
      break;
    int error = errno;
    if (rule && error == EEXIST) {
      if (rule->mayReplace(destination_)) {
        if (::renameat(at, temporary.constData(), at, destination.constData()) == 0) break;
        error = errno;
      } else if (const QString next = clash < kMostClashes ? rule->nextName(destination_) : QString();
                 !next.isEmpty() && FolderOf(next) == folder) {
        destination_ = next;
        continue;
      }
    }
    Failure failure(QStringLiteral("Cannot replace %1: %2").arg(destination_, SystemText(error)));
    ::unlinkat(at, temporary.constData(), 0);
    return failure;
  }
  const bool synced = ::fsync(at) == 0 || errno == EINVAL;  // EINVAL: folders cannot be synced there
  if (!synced) return Failure(QStringLiteral("Cannot sync folder %1: %2").arg(folder, SystemText(errno)));
  committed_ = written;
  return {};
}

}  // namespace velmo
