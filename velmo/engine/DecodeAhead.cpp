/*
 * Runs a decode callback on its own thread and passes frames to the reader through a queue guarded
 * by one mutex. A single condition variable signals both room and data, so each change of state is
 * followed by notify_all. A frame belongs to the queue until next() swaps it out.
 */
#include "velmo/engine/DecodeAhead.h"

#include "velmo/diagnostics/Exceptions.h"

#include <new>
#include <utility>

namespace velmo {

// thread_ is declared last, so all that run() uses is built before it starts. With a depth of 0 it
// would wait until stopped, hence at least 1.
DecodeAhead::DecodeAhead(const FfmpegCalls& av, std::function<bool(AVFrame*)> decode, size_t depth)
    : av_(av), decode_(std::move(decode)), depth_(std::max<size_t>(depth, 1)), thread_([this] { run(); }) {}

DecodeAhead::~DecodeAhead() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // Waits out a decode in progress; after it the queue needs no lock.
  thread_.join();
  for (AVFrame* frame : ready_) av_.frameFree(&frame);
}

void DecodeAhead::run() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || ready_.size() < depth_; });
      if (stop_) return;
    }
    AVFrame* frame = av_.frameAlloc();
    std::optional<QString> failed;
    bool decoded = false;
    if (!frame) {
      failed = QStringLiteral("out of memory");
    } else {
      try {
        decoded = decode_(frame);
      } catch (const Exception& e) {
        failed = e.message();
      } catch (const std::bad_alloc&) {
        failed = QStringLiteral("out of memory");
      }
    }
    {
      const std::lock_guard lock(mutex_);
      if (decoded) {
        ready_.push_back(frame);
      } else {
        av_.frameFree(&frame);
        ended_ = true;
        failure_ = std::move(failed);
      }
    }
    changed_.notify_all();
    if (!decoded) return;
  }
}

bool DecodeAhead::next(AVFrame*& frame) {
  AVFrame* decoded = nullptr;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
    if (ready_.empty()) {
      if (failure_) throw Exception(*failure_);
      return false;
    }
    decoded = ready_.front();
    ready_.pop_front();
  }
  changed_.notify_all();
  std::swap(frame, decoded);
  av_.frameFree(&decoded);
  return true;
}

}  // namespace velmo
