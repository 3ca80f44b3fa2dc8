#pragma once
// FFmpeg's I/O over the IStream the reader was handed: reads, seeks and the size query all go
// through the stream, nothing opens the file by name.

#include "platform/com/Stream.h"

#include <cstdint>

struct AVIOContext;

namespace wmf {

class StreamIo {
 public:
  // Holds a reference to the stream while it lives.
  explicit StreamIo(IStream* stream);
  ~StreamIo();
  StreamIo(const StreamIo&) = delete;
  StreamIo& operator=(const StreamIo&) = delete;

  // A fresh I/O context positioned at the start of the stream (the previous one is dropped).
  HRESULT restart();
  AVIOContext* context() const { return context_; }

  // The code of the last failed Read or Seek of the stream, S_OK when none failed.
  HRESULT streamError() const { return streamError_; }

 private:
  static int readPacket(void* opaque, std::uint8_t* buffer, int size);
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence);
  // The stream's size in bytes; negative when the stream cannot tell.
  std::int64_t size();
  void freeContext();

  IStream* stream_;
  AVIOContext* context_ = nullptr;
  HRESULT streamError_ = S_OK;
};

}  // namespace wmf
