#pragma once
// FFmpeg's decoded frames as the interleaved samples PcmSource yields. The 16-bit samples are
// converted as libsndfile converts the same sample formats: wider integers keep their top 16 bits,
// float samples go through FloatToPcm16. The wide ones keep all of them, on the 16-bit scale of
// SampleConversion.h. A lossless source so gives the very samples of the WAV it was made from.

#include <cstddef>
#include <cstdint>

struct AVFrame;

namespace velmo {

// Whether FFmpeg's sample format (an AVSampleFormat) holds more than 16 bits a sample.
bool IsWideSampleFormat(int format);

// Writes `count` frames of the frame's samples from frame `first` on, interleaved, to out. False
// for a sample format it does not know.
bool CopyPcm16(const AVFrame& frame, int channels, size_t first, size_t count, int16_t* out);
bool CopyScaled(const AVFrame& frame, int channels, size_t first, size_t count, float* out);

}  // namespace velmo
