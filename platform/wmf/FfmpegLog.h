#pragma once
// FFmpeg's messages while the runtime works: kept off the standard error stream (the runtime is
// quiet, like any system component), and the demuxer's error reports noted. The demuxer reports
// damaged data it skips over only through its log, so a reader that must not pass such data off
// as sound watches for them.

struct AVFormatContext;

namespace wmf {

// Installs the log handler once per process. Messages outside a WatchedCall go to FFmpeg's default.
void InstallFfmpegLog();

// Keeps the calling thread's FFmpeg messages quiet for the lifetime of the object, and notes the
// error reports of the demuxer given (none for null).
class WatchedCall {
 public:
  explicit WatchedCall(const AVFormatContext* demuxer);
  ~WatchedCall();
  WatchedCall(const WatchedCall&) = delete;
  WatchedCall& operator=(const WatchedCall&) = delete;

  // True when the demuxer logged an error since the object was made.
  bool demuxerReportedError() const;

 private:
  const AVFormatContext* previousDemuxer_;
  bool previousError_;
  bool previousActive_;
};

}  // namespace wmf
