#pragma once
// A decoder run on a thread of its own, a bounded queue of decoded frames ahead of the reader: the
// decoding of an FFmpeg source and the encoding of its samples then share two cores, as a pipe
// from a decoder into an encoder does. The thread waits while the queue is full and the reader
// while it is empty (no busy waiting); a failure of the decode reaches the reader as a value, in
// its place in the stream, and the destructor stops the thread wherever it is.

#include "velmo/engine/FfmpegLibrary.h"

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace velmo {

class DecodeAhead {
 public:
  // decode: fills a frame with the stream's next decoded frame; false at the end; raises
  // velmo::Exception when decoding fails. Called on the thread only, from now on, until the
  // DecodeAhead is destroyed. depth: the most frames decoded ahead.
  DecodeAhead(const FfmpegCalls& av, std::function<bool(AVFrame*)> decode, size_t depth);
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // The next decoded frame, swapped into `frame` (whose old contents are freed); false at the end.
  // Raises the decode's failure when the reader reaches it.
  bool next(AVFrame*& frame);

 private:
  void run();

  const FfmpegCalls& av_;
  std::function<bool(AVFrame*)> decode_;
  const size_t depth_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<AVFrame*> ready_;     // decoded, not yet read
  bool ended_ = false;             // the decode is over (its end, or its failure)
  std::optional<QString> failure_;  // why it failed, after the frames before
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace velmo
