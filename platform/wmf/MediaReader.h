#pragma once
// The reading engine behind the synchronous reader: the open content's streams with their
// outputs, stream selection, compressed or decoded reading, the range, and the samples one by one.
//
// Streams are numbered from 1 in file order; output n is the stream numbered n + 1. A range is
// served exactly: reading starts over at the beginning of the content and decodes up to the range,
// so the samples equal those of a read of the whole file.

#include "platform/com/ComPtr.h"
#include "platform/wmf/AsfDemuxer.h"
#include "platform/wmf/AsfLayout.h"
#include "platform/wmf/AudioConverter.h"
#include "platform/wmf/Decoder.h"
#include "platform/wmf/HeaderAttributes.h"
#include "platform/wmf/OutputFormat.h"
#include "platform/wmf/WmInterfaces.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

struct AVFrame;
struct AVPacket;

namespace wmf {

struct Sample {
  ComPtr<INSSBuffer> buffer;
  QWORD time = 0;
  QWORD duration = 0;
  DWORD flags = 0;
  DWORD output = 0;
  WORD stream = 0;
};

class MediaReader {
 public:
  static HRESULT Open(IStream* stream, std::unique_ptr<MediaReader>* reader);
  ~MediaReader();
  MediaReader(const MediaReader&) = delete;
  MediaReader& operator=(const MediaReader&) = delete;

  DWORD streamCount() const { return static_cast<DWORD>(streams_.size()); }
  WORD streamNumber(DWORD index) const { return streams_[index].number; }
  const GUID& streamType(DWORD index) const { return streams_[index].type; }
  const OutputMediaType& outputType(DWORD index) const { return streams_[index].mediaType; }
  const HeaderAttributes& attributes() const { return attributes_; }

  HRESULT setSelection(WORD number, WMT_STREAM_SELECTION selection);
  HRESULT setCompressed(WORD number, bool compressed);
  HRESULT setRange(QWORD start, LONGLONG duration);
  HRESULT setRangeByFrame(WORD number, QWORD firstFrame, LONGLONG frameCount);

  // The next sample of any selected stream (onlyStream 0) or of that one stream;
  // NS_E_NO_MORE_SAMPLES after the last. A failure stays until the range is set again.
  // Damaged data that the demuxer or a decoder gets past is skipped, as FFmpeg's own tools do, and
  // the pass then ends with the failure (NS_E_INVALID_DATA, or the codec error) in place of
  // NS_E_NO_MORE_SAMPLES: the samples are there, and the reader knows they are not all.
  HRESULT next(WORD onlyStream, Sample* sample);

 private:
  struct StreamState {
    WORD number = 0;
    GUID type{};
    int kind = -1;  // AVMediaType
    AudioOutput audio;
    VideoOutput video;
    OutputMediaType mediaType;
    WMT_STREAM_SELECTION selection = WMT_ON;
    bool compressed = false;
    // Per pass through the content:
    std::unique_ptr<Decoder> decoder;
    HRESULT decoderFailure = S_OK;
    std::unique_ptr<AudioConverter> converter;
    std::int64_t position = -1;  // next audio sample; -1 until the first packet
    std::int64_t lead = INT64_MIN;  // how far the last packet's time was ahead of position
    int frameSamples = 0;           // samples in the last decoded frame
    bool done = false;           // past the end of the range
    bool discontinuity = true;
  };

  explicit MediaReader(IStream* stream);
  HRESULT describeStreams();
  StreamState* findStream(WORD number);
  // Starts a new pass at the beginning of the content.
  HRESULT startPass();
  void applyDiscard();
  bool anyStreamActive() const;
  HRESULT handlePacket(AVPacket* packet);
  HRESULT decodeInto(StreamState& stream, const AVPacket* packet);
  // Keeps the part of the converted samples that lies in the range.
  HRESULT takeAudio(StreamState& stream, std::int64_t count);
  // Notes damage when a packet starts further ahead of the decoded samples than decoding explains.
  void noteGap(StreamState& stream, std::int64_t packetSample);
  // Notes damage when a whole read of the content ends well before the duration its header gives.
  void noteShortContent();
  HRESULT takeVideo(StreamState& stream, const AVFrame* frame, AVRational timeBase);
  void emit(StreamState& stream, bool cleanPoint);
  HRESULT drain();
  HRESULT fail(HRESULT hr);

  AsfDemuxer demuxer_;
  std::optional<AsfLayout> layout_;  // what the header objects promise
  bool packetsMissing_ = false;      // the stream ends before the last packet they promise
  std::vector<StreamState> streams_;
  HeaderAttributes attributes_;
  std::int64_t rangeStart_ = 0;          // 100-ns units
  std::int64_t rangeEnd_ = INT64_MAX;    // none
  bool passPending_ = false;
  bool demuxerUntouched_ = true;  // nothing read since the demuxer was opened
  bool finished_ = false;
  HRESULT failure_ = S_OK;
  HRESULT damage_ = S_OK;  // damaged data skipped in this pass
  std::deque<Sample> pending_;
  AVPacket* packet_ = nullptr;
  // The sample being built from the current packet.
  std::vector<BYTE> building_;
  std::int64_t buildingTime_ = -1;
  std::int64_t buildingEnd_ = 0;
  std::vector<std::uint8_t> converted_;
};

}  // namespace wmf
