/*
 * Locks an album's folder, finds the album's tracks in it and tells whether their stored album
 * values still fit. A caller takes the lock first, since listing and reopening both work relative
 * to its descriptor rather than the path. The list carries each file's identity and tag record;
 * the stamps are computed from those records, and OpenMember uses the identity to refuse a file
 * replaced since.
 */
#include "velmo/run/AlbumFolder.h"

#include "velmo/diagnostics/PathBytes.h"
#include "velmo/diagnostics/SystemText.h"
#include "velmo/run/DestinationPath.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// A regular file of one name, opened for reading without following a link; -1 otherwise.
int OpenSingleNamed(int folderFd, const QByteArray& name, struct stat* status) {
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the file's type is only
  // checked afterwards, on the descriptor itself.
  const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  if (::fstat(fd, status) != 0 || !S_ISREG(status->st_mode) || status->st_nlink != 1) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

Result<AlbumFolderLock> AlbumFolderLock::Take(const QString& folder) {
  // A link is followed: the destination chosen may be one to the folder, where the MP3s went.
  const int fd = ::open(PathBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failure(QStringLiteral("%1: cannot open the folder: %2").arg(folder, SystemText(errno)));
  int locked;
  // A signal can interrupt the wait for the lock, which is then simply resumed.
  while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    // Kept before close, which may change errno.
    const int error = errno;
    ::close(fd);
    return Failure(QStringLiteral("%1: cannot lock the folder: %2").arg(folder, SystemText(error)));
  }
  return AlbumFolderLock(folder, fd);
}

AlbumFolderLock::~AlbumFolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
}

// The source is left with -1, so its destructor does not close the descriptor and drop the lock.
AlbumFolderLock::AlbumFolderLock(AlbumFolderLock&& other) noexcept
    : folder_(std::move(other.folder_)), fd_(std::exchange(other.fd_, -1)) {}

AlbumFolderLock& AlbumFolderLock::operator=(AlbumFolderLock&& other) noexcept {
  // Without this test, assigning a lock to itself would close its own descriptor.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    folder_ = std::move(other.folder_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::vector<AlbumMember> ListAlbumMembers(const AlbumFolderLock& folder, const QByteArray& albumKey) {
  std::vector<AlbumMember> members;
  // A fresh open rather than a duplicate: it has its own read position, so each listing starts at
  // the beginning, and closing it leaves the lock held.
  const int listed = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return members;
  const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listed));
  // fdopendir takes over the descriptor only when it succeeds.
  if (!dir) {
    ::close(listed);
    return members;
  }
  const QByteArray extension = PathBytes(kMp3Extension).toLower();
  while (const dirent* entry = ::readdir(dir.get())) {
    const QByteArray name(entry->d_name);
    // Some file systems report no type; such entries are left to the fstat in OpenSingleNamed.
    if (!name.toLower().endsWith(extension) || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)) continue;
    struct stat status {};
    const int fd = OpenSingleNamed(folder.fd(), name, &status);
    if (fd < 0) continue;
    const Result<ReplayGainRecord> record = ReadReplayGainRecord(fd);
    ::close(fd);
    // Members without a track record stop here, which lets StampOfMembers dereference it
    // unchecked.
    if (!record || !record->track || record->track->albumKey != albumKey) continue;
    const QString path = folder.folder() + u'/' + PathFromBytes(name);
    members.push_back({path, name, CommittedFile{status.st_dev, status.st_ino, status.st_size}, *record});
  }
  return members;
}

// The caller closes the descriptor returned.
int OpenMember(const AlbumFolderLock& folder, const AlbumMember& member) {
  struct stat status {};
  const int fd = OpenSingleNamed(folder.fd(), member.fileName, &status);
  if (fd >= 0 && StillTheFileCommitted(status, member.identity)) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

AlbumStamp StampOfMembers(const std::vector<AlbumMember>& members) {
  std::vector<StampedTrack> tracks;
  for (const AlbumMember& member : members) tracks.push_back({member.fileName, member.record.track->track});
  return StampOf(std::move(tracks));
}

bool AlbumUpToDate(const std::vector<AlbumMember>& members) {
  const AlbumStamp now = StampOfMembers(members);
  // One member without album values or with an older stamp is enough for false; an empty list
  // gives true.
  for (const AlbumMember& member : members)
    if (!member.record.albumValues || member.record.stamp != now) return false;
  return true;
}

}  // namespace velmo
