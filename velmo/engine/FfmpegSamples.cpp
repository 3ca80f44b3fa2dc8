#include "velmo/engine/FfmpegSamples.h"

#include "velmo/engine/SampleConversion.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <cstring>

namespace velmo {
namespace {

int16_t FromU8(uint8_t s) { return int16_t((int(s) - 128) * 256); }
int16_t FromS32(int32_t s) { return int16_t(s >> 16); }
int16_t FromS64(int64_t s) { return int16_t(s >> 48); }

// Sample i of channel c of a packed or planar frame.
template <typename Sample>
Sample At(const AVFrame& frame, bool planar, int channels, size_t i, int c) {
  Sample value;
  if (planar)
    std::memcpy(&value, frame.extended_data[c] + i * sizeof(Sample), sizeof value);
  else
    std::memcpy(&value, frame.extended_data[0] + (i * size_t(channels) + size_t(c)) * sizeof(Sample), sizeof value);
  return value;
}

template <typename Sample, typename Convert>
void Interleave(const AVFrame& frame, bool planar, int channels, int16_t* out, Convert convert) {
  for (size_t i = 0; i < size_t(frame.nb_samples); ++i)
    for (int c = 0; c < channels; ++c) *out++ = convert(At<Sample>(frame, planar, channels, i, c));
}

// Float samples through the one float conversion, so they round and clip as libsndfile's do.
template <typename Sample>
void InterleaveFloat(const AVFrame& frame, bool planar, int channels, int16_t* out) {
  std::vector<float> floats(size_t(frame.nb_samples) * size_t(channels));
  float* f = floats.data();
  for (size_t i = 0; i < size_t(frame.nb_samples); ++i)
    for (int c = 0; c < channels; ++c) *f++ = float(At<Sample>(frame, planar, channels, i, c));
  FloatToPcm16(floats.data(), out, floats.size());
}

// The packed format of a planar one, as itself for a packed one. Written out here rather than
// asked of libavutil, which is loaded only with the reader.
AVSampleFormat PackedOf(AVSampleFormat format) {
  switch (format) {
    case AV_SAMPLE_FMT_U8P: return AV_SAMPLE_FMT_U8;
    case AV_SAMPLE_FMT_S16P: return AV_SAMPLE_FMT_S16;
    case AV_SAMPLE_FMT_S32P: return AV_SAMPLE_FMT_S32;
    case AV_SAMPLE_FMT_S64P: return AV_SAMPLE_FMT_S64;
    case AV_SAMPLE_FMT_FLTP: return AV_SAMPLE_FMT_FLT;
    case AV_SAMPLE_FMT_DBLP: return AV_SAMPLE_FMT_DBL;
    default: return format;
  }
}

}  // namespace

bool AppendPcm16(const AVFrame& frame, int channels, std::vector<int16_t>& out) {
  const auto format = AVSampleFormat(frame.format);
  const AVSampleFormat packed = PackedOf(format);
  const bool planar = packed != format;
  const size_t start = out.size();
  out.resize(start + size_t(frame.nb_samples) * size_t(channels));
  int16_t* o = out.data() + start;
  switch (packed) {
    case AV_SAMPLE_FMT_U8: Interleave<uint8_t>(frame, planar, channels, o, FromU8); return true;
    case AV_SAMPLE_FMT_S16: Interleave<int16_t>(frame, planar, channels, o, [](int16_t s) { return s; }); return true;
    case AV_SAMPLE_FMT_S32: Interleave<int32_t>(frame, planar, channels, o, FromS32); return true;
    case AV_SAMPLE_FMT_S64: Interleave<int64_t>(frame, planar, channels, o, FromS64); return true;
    case AV_SAMPLE_FMT_FLT: InterleaveFloat<float>(frame, planar, channels, o); return true;
    case AV_SAMPLE_FMT_DBL: InterleaveFloat<double>(frame, planar, channels, o); return true;
    default: out.resize(start); return false;
  }
}

}  // namespace velmo
