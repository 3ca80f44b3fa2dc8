#pragma once
// Sample layout conversions between what a source holds and what LAME reads.

#include "velmo/engine/Downmix.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmo {

// Samples wider than 16 bits (24- and 32-bit integers, float) travel to LAME as floats on the
// 16-bit scale: a 16-bit sample s is s.0f, and the bits below it are the fraction. LAME computes
// in floats of that scale, so nothing it could use is lost on the way.

// Interleaved frames of `from` to `to` channels, both 1 or 2: one channel fills both; mono is the
// mean of the two (rounded to nearest for 16-bit samples).
void ConvertChannels(const int16_t* in, int from, int16_t* out, int to, size_t frames);
void ConvertChannels(const float* in, int from, float* out, int to, size_t frames);

// A source's frames to LAME's channel count (1 or 2): mono and stereo sources by ConvertChannels,
// sources of more channels by a Downmix for their layout (channelMap: see Downmix).
class ChannelConverter {
 public:
  // wide: the frames come as floats (convert(const float*...)), else as 16-bit samples.
  ChannelConverter(int from, int to, const std::vector<int>& channelMap = {}, bool wide = false);
  void convert(const int16_t* in, int16_t* out, size_t frames);
  void convert(const float* in, float* out, size_t frames);

 private:
  int from_, to_;
  std::unique_ptr<Downmix> downmix_;
};

// Float samples (full scale +-1.0) to 16 bits, clipping what lies outside.
void FloatToPcm16(const float* in, int16_t* out, size_t count);

// Float samples (full scale +-1.0) to the 16-bit scale, clipped where FloatToPcm16 clips: the same
// level as their 16-bit reads, with the fraction kept.
void FloatToScaled(const float* in, float* out, size_t count);
// Integer samples that fill 32 bits (libsndfile's int reads, FFmpeg's S32) to the 16-bit scale.
void Int32ToScaled(const int32_t* in, float* out, size_t count);
// 16-bit samples to the 16-bit scale, exactly.
void Pcm16ToScaled(const int16_t* in, float* out, size_t count);
// Floats on the 16-bit scale rounded to 16 bits, clipping what lies outside.
void ScaledToPcm16(const float* in, int16_t* out, size_t count);

}  // namespace velmo
