#pragma once
// Sample layout conversions between what a source holds and what LAME reads.

#include "velmo/engine/Downmix.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmo {

// Interleaved 16-bit frames of `from` to `to` channels, both 1 or 2: one channel fills both;
// mono is the mean of the two.
void ConvertChannels(const int16_t* in, int from, int16_t* out, int to, size_t frames);

// A source's frames to LAME's channel count (1 or 2): mono and stereo sources by ConvertChannels,
// sources of more channels by a Downmix for their layout (channelMap: see Downmix).
class ChannelConverter {
 public:
  ChannelConverter(int from, int to, const std::vector<int>& channelMap = {});
  void convert(const int16_t* in, int16_t* out, size_t frames);

 private:
  int from_, to_;
  std::unique_ptr<Downmix> downmix_;
};

// Float samples (full scale +-1.0) to 16 bits, clipping what lies outside.
void FloatToPcm16(const float* in, int16_t* out, size_t count);

}  // namespace velmo
