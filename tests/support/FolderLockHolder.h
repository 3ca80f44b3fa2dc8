#pragma once
// A destination folder's album lock held by the test, as another process updating an album there
// would hold it, and whether someone (this process's own album update included) waits for it.
// Should the waiter be the thread that would release it, a guard lets go after a minute, so that
// such a fault shows as a failure (released()) instead of a test that never ends.

#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/types.h>
#include <thread>

namespace velmo::test {

class FolderLockHolder {
 public:
  explicit FolderLockHolder(const QString& folder);
  ~FolderLockHolder();
  FolderLockHolder(const FolderLockHolder&) = delete;
  FolderLockHolder& operator=(const FolderLockHolder&) = delete;

  bool locked() const { return inode_ != 0; }
  // /proc/locks shows someone waiting for the folder's flock.
  bool SomeoneWaits() const;
  // Lets go of the lock.
  void Release();
  // Whether the guard had to let go: nothing else would have.
  bool released() const;

 private:
  int fd_ = -1;
  ino_t inode_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable releaseAsked_;
  bool releaseWanted_ = false;
  bool guardReleased_ = false;
  std::thread guard_;
};

// /proc/locks shows a process waiting for an flock on this inode.
bool SomeoneWaitsForTheLockOf(ino_t inode);

}  // namespace velmo::test
