#pragma once
// FFmpeg's decoded frames as the interleaved 16-bit samples PcmSource yields, converted as
// libsndfile converts the same sample formats: wider integers keep their top 16 bits, float
// samples go through FloatToPcm16. A lossless source so gives the very samples of the WAV it was
// made from.

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVFrame;

namespace velmo {

// Appends the frame's samples, interleaved, to out. False for a sample format it does not know.
bool AppendPcm16(const AVFrame& frame, int channels, std::vector<int16_t>& out);

}  // namespace velmo
