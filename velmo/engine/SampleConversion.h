#pragma once
// Sample layout conversions between what a source holds and what LAME reads.

#include <cstddef>
#include <cstdint>

namespace velmo {

// Interleaved 16-bit frames of `from` channels to `to` (1 or 2) channels: one channel fills both;
// mono is the mean of all channels; for stereo the first two channels stay left and right and
// every further channel goes to both sides equally.
void ConvertChannels(const int16_t* in, int from, int16_t* out, int to, size_t frames);

// Float samples (full scale +-1.0) to 16 bits, clipping what lies outside.
void FloatToPcm16(const float* in, int16_t* out, size_t count);

}  // namespace velmo
