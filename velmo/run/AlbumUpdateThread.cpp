/*
 * Works off a queue of album updates on one worker thread and posts each one's failures to the
 * receiver's event loop. The mutex guards the queue, both counters and the quit flag; an update's
 * number compared with dropBefore_ tells it whether to stop.
 */
#include "velmo/run/AlbumUpdateThread.h"

#include <QMetaObject>

namespace velmo {

AlbumUpdateThread::AlbumUpdateThread(QObject& receiver, std::function<void(QStringList failures)> done)
    : receiver_(&receiver), done_(std::move(done)) {}

AlbumUpdateThread::~AlbumUpdateThread() {
  // Must come before quit_: Work returns only on an empty queue, so updates left in it would still
  // run before the join.
  Drop();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  added_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void AlbumUpdateThread::Add(AlbumUpdate update) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({addedCount_++, std::move(update)});
  }
  added_.notify_all();
  if (!thread_.joinable()) thread_ = std::thread([this] { Work(); });
}

int AlbumUpdateThread::Drop() {
  const std::lock_guard<std::mutex> lock(mutex_);
  const int dropped = int(queue_.size());
  queue_.clear();
  // With updates 0 to 2 added, this becomes 3: a running 0 stops at its next check, a later 3
  // runs.
  dropBefore_ = addedCount_;
  return dropped;
}

void AlbumUpdateThread::Work() {
  for (;;) {
    Queued next;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      added_.wait(lock, [this] { return quit_ || !queue_.empty(); });
      if (queue_.empty()) return;  // quit_
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    const uint64_t number = next.number;
    QStringList failures = UpdateAlbum(std::move(next.update), [this, number] {
      const std::lock_guard<std::mutex> lock(mutex_);
      return number < dropBefore_;
    });
    // Posted to the receiver, whose event loop runs it.
    QMetaObject::invokeMethod(
        receiver_, [done = done_, failures = std::move(failures)] { done(failures); }, Qt::QueuedConnection);
  }
}

}  // namespace velmo
