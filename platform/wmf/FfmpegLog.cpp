/*
 * Routes FFmpeg's log through one process-wide handler that consults a per-thread watch. While a
 * WatchedCall lives, its thread's messages are swallowed and an error from the watched demuxer
 * sets a flag. Watches nest: each saves the state it finds and puts it back, so they must end in
 * reverse order.
 */
#include "platform/wmf/FfmpegLog.h"

#include <cstdarg>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace wmf {
namespace {

struct ThreadWatch {
  bool active = false;
  const AVFormatContext* demuxer = nullptr;
  bool demuxerError = false;
};

thread_local ThreadWatch tWatch;

void LogHandler(void* source, int level, const char* format, va_list arguments) {
  if (!tWatch.active) {
    av_log_default_callback(source, level, format, arguments);
    return;
  }
  // Lower levels are more severe, so fatal messages count too.
  if (level <= AV_LOG_ERROR && source && source == tWatch.demuxer) tWatch.demuxerError = true;
}

}  // namespace

void InstallFfmpegLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(LogHandler); });
}

WatchedCall::WatchedCall(const AVFormatContext* demuxer)
    : previousDemuxer_(tWatch.demuxer), previousError_(tWatch.demuxerError), previousActive_(tWatch.active) {
  tWatch.active = true;
  tWatch.demuxer = demuxer;
  tWatch.demuxerError = false;
}

WatchedCall::~WatchedCall() {
  tWatch.active = previousActive_;
  tWatch.demuxer = previousDemuxer_;
  tWatch.demuxerError = previousError_;
}

bool WatchedCall::demuxerReportedError() const { return tWatch.demuxerError; }

}  // namespace wmf
