#pragma once
// An album's destination folder on disk while its album values are updated: the folder locked
// against other processes updating an album there, and the album's tracks found in it. The lock is
// an flock on the folder's own descriptor, so nothing is left in the user's folder and a process
// that dies lets go of it; a folder reached through a link is locked as the folder itself.

#include "velmo/diagnostics/CommittedFile.h"
#include "velmo/diagnostics/Result.h"
#include "velmo/tags/AlbumRecord.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace velmo {

class AlbumFolderLock {
 public:
  // Waits until no other process holds the folder's lock. Fails when the folder cannot be opened
  // as one (gone, or no folder), with the reason naming it.
  static Result<AlbumFolderLock> Take(const QString& folder);
  ~AlbumFolderLock();
  AlbumFolderLock(AlbumFolderLock&& other) noexcept;
  AlbumFolderLock& operator=(AlbumFolderLock&& other) noexcept;
  AlbumFolderLock(const AlbumFolderLock&) = delete;
  AlbumFolderLock& operator=(const AlbumFolderLock&) = delete;

  const QString& folder() const { return folder_; }
  int fd() const { return fd_; }

 private:
  AlbumFolderLock(QString folder, int fd) : folder_(std::move(folder)), fd_(fd) {}
  QString folder_;
  int fd_ = -1;
};

// One track of an album found in its folder: the file (its identity as it was read, for the
// update's check) and what its tag records.
struct AlbumMember {
  QString path;
  QByteArray fileName;
  CommittedFile identity;
  ReplayGainRecord record;  // its track record is the album's
};

// The MP3s of the locked folder whose track record names this album. MP3s without one (foreign),
// other albums' tracks, and anything but a regular file of one name are left out, unread beyond
// their tag.
std::vector<AlbumMember> ListAlbumMembers(const AlbumFolderLock& folder, const QByteArray& albumKey);

// The file of a member opened for reading, when it is still the file listed; -1 otherwise.
int OpenMember(const AlbumFolderLock& folder, const AlbumMember& member);

// Whether every member holds album values stamped with the members present now.
bool AlbumUpToDate(const std::vector<AlbumMember>& members);
AlbumStamp StampOfMembers(const std::vector<AlbumMember>& members);

}  // namespace velmo
