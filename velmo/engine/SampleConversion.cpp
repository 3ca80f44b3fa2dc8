/*
 * Moves PCM between channel counts and between sample scales. The 16-bit and float channel
 * conversions share one template; ChannelConverter settles at construction whether frames go
 * through that or through a Downmix, and its convert calls follow the choice. The scale
 * conversions treat each sample alone and keep no state, so a stream may be cut into blocks
 * anywhere.
 */
#include "velmo/engine/SampleConversion.h"

#include <cmath>

namespace velmo {
namespace {

// Division truncates toward zero, so half the count is first added away from zero: 3 and 4 give (7
// + 1) / 2 = 4, -3 and -4 give (-7 - 1) / 2 = -4. count must not be 0.
int16_t Mean(int32_t sum, int32_t count) {
  // Rounds to nearest; the mean of 16-bit samples always fits 16 bits.
  const int32_t half = count / 2;
  return static_cast<int16_t>((sum >= 0 ? sum + half : sum - half) / count);
}

// The mean of a stereo frame: 16-bit samples round to nearest, floats keep the fraction.
int16_t MeanOf(int16_t a, int16_t b) { return Mean(a + b, 2); }
float MeanOf(float a, float b) { return (a + b) * 0.5f; }

template <typename Sample>
void ConvertChannelsOf(const Sample* in, int from, Sample* out, int to, size_t frames) {
  if (from == to) {
    for (size_t i = 0; i < frames * static_cast<size_t>(to); ++i) out[i] = in[i];
  } else if (from == 1) {
    // out must not overlap in: writing frame 0 also fills out[1], which in place would destroy
    // in[1] before it is read.
    for (size_t i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = in[i];
  } else {
    for (size_t i = 0; i < frames; ++i, in += 2) out[i] = MeanOf(in[0], in[1]);
  }
}

}  // namespace

void ConvertChannels(const int16_t* in, int from, int16_t* out, int to, size_t frames) {
  ConvertChannelsOf(in, from, out, to, frames);
}

void ConvertChannels(const float* in, int from, float* out, int to, size_t frames) {
  ConvertChannelsOf(in, from, out, to, frames);
}

ChannelConverter::ChannelConverter(int from, int to, const std::vector<int>& channelMap, bool wide)
    : from_(from), to_(to) {
  // For one or two source channels downmix_ stays null, which is what convert tests, and
  // channelMap and wide go unused.
  if (from > 2) downmix_ = std::make_unique<Downmix>(from, channelMap, to, wide);
}

void ChannelConverter::convert(const int16_t* in, int16_t* out, size_t frames) {
  if (downmix_)
    downmix_->mix(in, out, frames);
  else
    ConvertChannels(in, from_, out, to_, frames);
}

void ChannelConverter::convert(const float* in, float* out, size_t frames) {
  if (downmix_)
    downmix_->mix(in, out, frames);
  else
    ConvertChannels(in, from_, out, to_, frames);
}

void FloatToPcm16(const float* in, int16_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const float scaled = in[i] * 32767.0f;
    // NaN compares false everywhere and becomes silence.
    out[i] = scaled >= 32767.0f    ? int16_t{32767}
             : scaled <= -32768.0f ? int16_t{-32768}
             : scaled == scaled    ? static_cast<int16_t>(std::lrintf(scaled))
                                   : int16_t{0};
  }
}

}  // namespace velmo

namespace velmo {

void FloatToScaled(const float* in, float* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // The same product FloatToPcm16 rounds, so a float source's 16-bit read is this value rounded.
    const float scaled = in[i] * 32767.0f;
    out[i] = scaled >= 32767.0f ? 32767.0f : scaled <= -32768.0f ? -32768.0f : scaled == scaled ? scaled : 0.0f;
  }
}

void Int32ToScaled(const int32_t* in, float* out, size_t count) {
  // Nothing is clipped here: 2147483647 becomes 2147483648.0f as a float and so 32768.0f, which
  // ScaledToPcm16 later clips to 32767.
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(in[i]) * (1.0f / 65536.0f);
}

void Pcm16ToScaled(const int16_t* in, float* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = in[i];
}

void ScaledToPcm16(const float* in, int16_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const float s = in[i];
    // The limits are tested before rounding because a value beyond them does not fit int16_t.
    // lrintf follows the current rounding mode, by default ties to even: 2.5 becomes 2, where Mean
    // rounds a tie up to 3.
    out[i] = s >= 32767.0f    ? int16_t{32767}
             : s <= -32768.0f ? int16_t{-32768}
             : s == s         ? static_cast<int16_t>(std::lrintf(s))
                              : int16_t{0};
  }
}

}  // namespace velmo
