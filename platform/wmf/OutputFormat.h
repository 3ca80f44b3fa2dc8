#pragma once
// What the reader delivers for one stream's decoded samples, and the WM_MEDIA_TYPE describing it:
// audio as interleaved 16-bit PCM (WAVEFORMATEX, or WAVEFORMATEXTENSIBLE beyond two channels),
// video as packed planes of the decoder's pixel format (VIDEOINFOHEADER).

#include "platform/wmf/WmTypes.h"

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixfmt.h>
}

struct AVStream;
struct AVCodecContext;

namespace wmf {

struct OutputMediaType {
  WM_MEDIA_TYPE header{};  // pbFormat is set when the type is copied out
  std::vector<BYTE> format;
};

struct AudioOutput {
  int sampleRate = 0;
  AVChannelLayout layout{};
};

struct VideoOutput {
  int width = 0;
  int height = 0;
  AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
  int imageSize = 0;
  std::int64_t frameTime = 0;  // 100-ns units; 0 when the file does not say
};

// Fails for a stream that does not say its rate and channels.
bool DescribeAudio(const AVStream* stream, AudioOutput* out);
// The decoder, when there is one, knows the pixel format better than the header.
bool DescribeVideo(const AVStream* stream, const AVCodecContext* decoder, VideoOutput* out);

OutputMediaType AudioMediaType(const AudioOutput& audio);
OutputMediaType VideoMediaType(const AVStream* stream, const VideoOutput& video);
// For a stream that is neither audio nor video: its type, no format block.
OutputMediaType OtherMediaType();

}  // namespace wmf
