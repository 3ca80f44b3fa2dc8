#include "velmo/engine/SampleConversion.h"

#include <cmath>

namespace velmo {
namespace {

int16_t Mean(int32_t sum, int32_t count) {
  // Rounds to nearest; the mean of 16-bit samples always fits 16 bits.
  const int32_t half = count / 2;
  return static_cast<int16_t>((sum >= 0 ? sum + half : sum - half) / count);
}

}  // namespace

void ConvertChannels(const int16_t* in, int from, int16_t* out, int to, size_t frames) {
  if (from == to) {
    for (size_t i = 0; i < frames * static_cast<size_t>(to); ++i) out[i] = in[i];
  } else if (from == 1) {
    for (size_t i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = in[i];
  } else if (to == 1) {
    for (size_t i = 0; i < frames; ++i, in += from) {
      int32_t sum = 0;
      for (int c = 0; c < from; ++c) sum += in[c];
      out[i] = Mean(sum, from);
    }
  } else {
    for (size_t i = 0; i < frames; ++i, in += from) {
      int32_t shared = 0;
      for (int c = 2; c < from; ++c) shared += in[c];
      out[2 * i] = Mean(in[0] + shared, from - 1);
      out[2 * i + 1] = Mean(in[1] + shared, from - 1);
    }
  }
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
