/*
 * Takes an exclusive flock on a folder and keeps it until Release, the destructor or a one-minute
 * guard thread lets go. Release and the guard both work on fd_ under the mutex, and whichever
 * closes it first sets it to -1, so the other leaves it alone. Waiters are found in /proc/locks by
 * the folder's inode.
 */
#include "tests/support/FolderLockHolder.h"

#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::test {

bool SomeoneWaitsForTheLockOf(ino_t inode) {
  QFile locks("/proc/locks");
  if (!locks.open(QIODevice::ReadOnly)) return false;
  // The arrow marks a waiting entry. The inode is matched with its colon and trailing space, so 12
  // finds neither 112 nor 123.
  for (const QByteArray& line : locks.readAll().split('\n'))
    if (line.contains("->") && line.contains("FLOCK") && line.contains(":" + QByteArray::number(qulonglong(inode)) + " "))
      return true;
  return false;
}

FolderLockHolder::FolderLockHolder(const QString& folder) {
  // An flock belongs to the open file, which a child process would share; O_CLOEXEC keeps a
  // started program from holding the lock on.
  fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat status {};
  if (fd_ < 0 || ::fstat(fd_, &status) != 0 || ::flock(fd_, LOCK_EX) != 0) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return;
  }
  inode_ = status.st_ino;
  guard_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    if (releaseAsked_.wait_for(lock, std::chrono::minutes(1), [this] { return releaseWanted_; })) return;
    guardReleased_ = true;
    ::close(fd_);  // closing lets go of the flock
    fd_ = -1;
  });
}

FolderLockHolder::~FolderLockHolder() {
  // Release comes first because it wakes the guard; the join could otherwise wait out the minute.
  Release();
  if (guard_.joinable()) guard_.join();
}

bool FolderLockHolder::SomeoneWaits() const { return SomeoneWaitsForTheLockOf(inode_); }

void FolderLockHolder::Release() {
  const std::lock_guard<std::mutex> lock(mutex_);
  releaseWanted_ = true;
  releaseAsked_.notify_all();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool FolderLockHolder::released() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return guardReleased_;
}

}  // namespace velmo::test
