/*
 * Opens an ASF stream through FFmpeg with the caller's IStream as its input and hands out packets
 * one by one, turning FFmpeg's results into HRESULTs in which a stream failure takes precedence
 * over FFmpeg's own code.
 */
#include "platform/wmf/AsfDemuxer.h"

#include "platform/com/NsError.h"
#include "platform/wmf/FfmpegLog.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace wmf {

AsfDemuxer::AsfDemuxer(IStream* stream) : io_(stream) {}

AsfDemuxer::~AsfDemuxer() { close(); }

void AsfDemuxer::close() {
  // Also sets format_ to null, so closing twice does no harm.
  if (format_) avformat_close_input(&format_);
}

HRESULT AsfDemuxer::open() {
  close();
  HRESULT hr = io_.restart();
  if (FAILED(hr)) return hr;
  const AVInputFormat* asf = av_find_input_format("asf");
  if (!asf) return NS_E_INVALID_INPUT_FORMAT;
  format_ = avformat_alloc_context();
  if (!format_) return E_OUTOFMEMORY;
  format_->pb = io_.context();
  // Marks the I/O context as the caller's, so closing format_ leaves the one from io_ alone.
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  int result;
  {
    WatchedCall watch(format_);
    // Frees the context and clears format_ when it fails.
    result = avformat_open_input(&format_, nullptr, asf, nullptr);
  }
  if (result < 0) {
    if (FAILED(io_.streamError())) return io_.streamError();
    return result == AVERROR(ENOMEM) ? E_OUTOFMEMORY : NS_E_INVALID_INPUT_FORMAT;
  }
  return S_OK;
}

HRESULT AsfDemuxer::readPacket(AVPacket* packet, bool* damaged) {
  *damaged = false;
  if (!format_) return NS_E_INVALID_REQUEST;
  int result;
  {
    WatchedCall watch(format_);
    result = av_read_frame(format_, packet);
    *damaged = watch.demuxerReportedError();
  }
  if (result >= 0 && (packet->flags & AV_PKT_FLAG_CORRUPT)) *damaged = true;
  // A stream error counts even when a packet came back; that packet is released, not delivered.
  if (FAILED(io_.streamError()) || (result < 0 && result != AVERROR_EOF)) {
    av_packet_unref(packet);
    if (FAILED(io_.streamError())) return io_.streamError();
    return result == AVERROR(ENOMEM) ? E_OUTOFMEMORY : NS_E_INVALID_DATA;
  }
  return result == AVERROR_EOF ? S_FALSE : S_OK;
}

}  // namespace wmf
