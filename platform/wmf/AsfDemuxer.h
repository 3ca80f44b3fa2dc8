#pragma once
// FFmpeg's ASF demuxer over the reader's IStream. Only the ASF container is accepted; other
// content is refused when it is opened.

#include "platform/com/Stream.h"
#include "platform/wmf/StreamIo.h"

struct AVFormatContext;
struct AVPacket;

namespace wmf {

class AsfDemuxer {
 public:
  explicit AsfDemuxer(IStream* stream);
  ~AsfDemuxer();
  AsfDemuxer(const AsfDemuxer&) = delete;
  AsfDemuxer& operator=(const AsfDemuxer&) = delete;

  // Parses the header from the start of the stream; a second call starts over.
  HRESULT open();
  AVFormatContext* context() const { return format_; }

  // S_OK with the next packet, S_FALSE at the end of the content, or the failure: the stream's own
  // code when a read failed, NS_E_INVALID_DATA for damaged data the demuxer could not get past.
  // Damaged data it skipped to find the packet, or the end (it logged an error or flagged the
  // packet corrupt), sets *damaged; such a packet is handed over as FFmpeg's own tools decode it.
  HRESULT readPacket(AVPacket* packet, bool* damaged);

 private:
  void close();

  StreamIo io_;
  AVFormatContext* format_ = nullptr;
};

}  // namespace wmf
