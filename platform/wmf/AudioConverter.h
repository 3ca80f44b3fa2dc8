#pragma once
// Decoded audio frames to interleaved 16-bit PCM at the output's rate and channel layout.

#include "platform/com/HResult.h"

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVFrame;
struct SwrContext;

namespace wmf {

class AudioConverter {
 public:
  AudioConverter(int sampleRate, const AVChannelLayout& layout);
  ~AudioConverter();
  AudioConverter(const AudioConverter&) = delete;
  AudioConverter& operator=(const AudioConverter&) = delete;

  // Replaces *out with the frame's samples; *samples receives their count per channel.
  HRESULT convert(const AVFrame* frame, std::vector<std::uint8_t>* out, std::int64_t* samples);
  // What a rate conversion still holds at the end.
  HRESULT drain(std::vector<std::uint8_t>* out, std::int64_t* samples);

  int blockAlign() const { return 2 * layout_.nb_channels; }

 private:
  HRESULT configureFor(const AVFrame* frame);
  HRESULT run(const std::uint8_t* const* input, int inputSamples, std::vector<std::uint8_t>* out,
              std::int64_t* samples);

  int sampleRate_;
  AVChannelLayout layout_{};
  SwrContext* swr_ = nullptr;
  // The input format swr_ was made for.
  int inputFormat_ = -1;
  int inputRate_ = 0;
  AVChannelLayout inputLayout_{};
};

}  // namespace wmf
