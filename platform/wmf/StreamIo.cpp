#include "platform/wmf/StreamIo.h"

#include <cstdio>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace wmf {
namespace {
constexpr int kBufferSize = 64 * 1024;
}

StreamIo::StreamIo(IStream* stream) : stream_(stream) { stream_->AddRef(); }

StreamIo::~StreamIo() {
  freeContext();
  stream_->Release();
}

void StreamIo::freeContext() {
  if (!context_) return;
  av_freep(&context_->buffer);
  avio_context_free(&context_);
}

HRESULT StreamIo::restart() {
  freeContext();
  streamError_ = S_OK;
  const HRESULT hr = stream_->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
  if (FAILED(hr)) return hr;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (!buffer) return E_OUTOFMEMORY;
  context_ = avio_alloc_context(buffer, kBufferSize, 0, this, &StreamIo::readPacket, nullptr, &StreamIo::seek);
  if (!context_) {
    av_free(buffer);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

int StreamIo::readPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* self = static_cast<StreamIo*>(opaque);
  ULONG read = 0;
  const HRESULT hr = self->stream_->Read(buffer, static_cast<ULONG>(size), &read);
  if (FAILED(hr)) {
    self->streamError_ = hr;
    return AVERROR(EIO);
  }
  // FFmpeg takes 0 for "try again", so the end must be reported as such.
  if (read == 0) return AVERROR_EOF;
  return static_cast<int>(read);
}

std::int64_t StreamIo::size() {
  STATSTG stat{};
  if (FAILED(stream_->Stat(&stat, STATFLAG_NONAME))) return -1;
  return static_cast<std::int64_t>(stat.cbSize.QuadPart);
}

std::int64_t StreamIo::seek(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<StreamIo*>(opaque);
  const std::int64_t size = self->size();
  if (whence & AVSEEK_SIZE) return size < 0 ? AVERROR(ENOSYS) : size;
  // The target as an absolute position, so that it can be checked against the size.
  std::int64_t target;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: {
      ULARGE_INTEGER current{};
      if (FAILED(self->stream_->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &current))) return AVERROR(EIO);
      target = static_cast<std::int64_t>(current.QuadPart) + offset;
      break;
    }
    case SEEK_END:
      if (size < 0) return AVERROR(ENOSYS);
      target = size + offset;
      break;
    default: return AVERROR(EINVAL);
  }
  if (target < 0) return AVERROR(EINVAL);
  // A position past the end reads as the end. Passed on, it could wrap around in a stream with
  // narrower positions (FileReadStream keeps 32 bits) and send the demuxer back to where it was:
  // a header object claiming to be larger than 4 GiB made FFmpeg's ASF header loop spin forever.
  if (size >= 0 && target > size) target = size;
  ULARGE_INTEGER position{};
  const HRESULT hr = self->stream_->Seek(LARGE_INTEGER{target}, STREAM_SEEK_SET, &position);
  if (FAILED(hr)) {
    self->streamError_ = hr;
    return AVERROR(EIO);
  }
  return static_cast<std::int64_t>(position.QuadPart);
}

}  // namespace wmf
