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
Result<> DestinationReplaceable(const QString& destination) {
  struct stat status {};
  if (::lstat(PathBytes(destination).constData(), &status) != 0) {
    if (errno == ENOENT) return {};
    return Failure(QStringLiteral("%1: %2").arg(destination, SystemText(errno)));
  }
  if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) return {};
  return Failure(QStringLiteral("%1: not a regular file (%2)").arg(destination, FileKindText(status.st_mode)));
}

// Velmo's temporary files in the folder whose writer is gone (those of one destination name, or
// every one when the name is empty): each writer holds a lock on its file while it writes, so a file
// that can be locked and was not written to lately was left by a writer that died.
void RemoveLeftTemporaries(const QString& folder, const QString& destinationName) {
  const QByteArray folderName = PathBytes(folder);
  const QByteArray prefix = destinationName.isEmpty() ? QByteArray() : PathBytes(TemporaryNamePrefix(destinationName));
  DIR* dir = ::opendir(folderName.constData());
  if (!dir) return;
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

Result<std::unique_ptr<OutputFile>> OutputFile::Create(const QString& destination, unsigned sourceMode) {
  const QString folder = FolderOf(destination);
  const QString name = FileNameOf(destination);
  if (const Result<> replaceable = DestinationReplaceable(destination); !replaceable) return replaceable.failure();
  RemoveLeftTemporaries(folder, FirstOutputTo(folder) ? QString() : name);

  const QString stem = (folder == u'/' ? QString() : folder) + u'/' + TemporaryNamePrefix(name);
  // The owner keeps reading and writing it: the VBR tag is written into it by name.
  const mode_t mode = (sourceMode & 0666) | S_IRUSR | S_IWUSR;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const QString temporary = stem + RandomPart() + QLatin1String(kTemporarySuffix);
    const int fd = ::open(PathBytes(temporary).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    // Held while the file is written: tells other writers' clean-up that it is alive. Another
    // clean-up may hold it for a moment (and then leaves the fresh file alone), so this waits.
    if (::flock(fd, LOCK_EX) != 0) {
      const int error = errno;
      ::unlink(PathBytes(temporary).constData());
      ::close(fd);
      return Failure(QStringLiteral("Cannot lock %1: %2").arg(temporary, SystemText(error)));
    }
    return std::unique_ptr<OutputFile>(new OutputFile(destination, temporary, fd));
  }
  return Failure(QStringLiteral("Cannot create a file in %1: %2").arg(folder, SystemText(errno)));
}

OutputFile::OutputFile(QString destination, QString temporaryPath, int fd)
    : destination_(std::move(destination)), temporaryPath_(std::move(temporaryPath)), fd_(fd) {}

OutputFile::~OutputFile() { Discard(); }

qint64 OutputFile::size() const {
  struct stat status {};
  return fd_ >= 0 && ::fstat(fd_, &status) == 0 ? qint64(status.st_size) : 0;
}

void OutputFile::Discard() {
  if (fd_ < 0) return;
  ::unlink(PathBytes(temporaryPath_).constData());
  ::close(fd_);
  fd_ = -1;
}

namespace {

constexpr int kMostClashes = 1000;

// Renames only onto a free name: false with EEXIST when one holds it. Where the file system has no
// such rename, a hard link (which never replaces) and the removal of the old name do the same.
bool RenameToFreeName(const QByteArray& from, const QByteArray& to) {
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.constData(), to.constData()) != 0) return false;
  ::unlink(from.constData());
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
  if (closed != 0 && closeError != EINTR) {
    ::unlink(PathBytes(temporaryPath_).constData());
    return Failure(QStringLiteral("Cannot close %1: %2").arg(destination_, SystemText(closeError)));
  }
  const QByteArray temporary = PathBytes(temporaryPath_);
  for (int clash = 0;; ++clash) {
    const QByteArray destination = PathBytes(destination_);
    if (!rule ? ::rename(temporary.constData(), destination.constData()) == 0
              : RenameToFreeName(temporary, destination))
      break;
    int error = errno;
    if (rule && error == EEXIST) {
      if (rule->mayReplace(destination_)) {
        if (::rename(temporary.constData(), destination.constData()) == 0) break;
        error = errno;
      } else if (const QString next = clash < kMostClashes ? rule->nextName(destination_) : QString();
                 !next.isEmpty()) {
        destination_ = next;
        continue;
      }
    }
    Failure failure(QStringLiteral("Cannot replace %1: %2").arg(destination_, SystemText(error)));
    ::unlink(temporary.constData());
    return failure;
  }
  const QString folder = FolderOf(destination_);
  const int folderFd = ::open(PathBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return Failure(QStringLiteral("Cannot sync folder %1: %2").arg(folder, SystemText(errno)));
  const bool synced = ::fsync(folderFd) == 0 || errno == EINVAL;  // EINVAL: folders cannot be synced there
  const int syncError = errno;
  ::close(folderFd);
  if (!synced) return Failure(QStringLiteral("Cannot sync folder %1: %2").arg(folder, SystemText(syncError)));
  committed_ = written;
  return {};
}

}  // namespace velmo
