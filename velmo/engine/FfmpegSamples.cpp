/*
 * Copies a range of frames out of a decoded AVFrame as interleaved samples, either 16-bit integers
 * or floats on the 16-bit scale. Both copy functions reduce the frame's format to its packed form,
 * note whether it was planar, and pick a per-sample converter by type. Float and double samples
 * are interleaved first and then scaled as one block. The range and the channel count are not
 * checked against the frame, so callers must keep both within it.
 */
#include "velmo/engine/FfmpegSamples.h"

#include "velmo/engine/SampleConversion.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <cstring>
#include <vector>

namespace velmo {
namespace {

// Sample i of channel c of a packed or planar frame.
template <typename Sample>
Sample At(const AVFrame& frame, bool planar, int channels, size_t i, int c) {
  // Copied bytewise, so the frame's byte buffers are never read through a pointer of another type.
  // For 16-bit stereo, i = 3 and c = 1 is byte 6 of plane 1 when planar, and byte (3 * 2 + 1) * 2
  // = 14 of plane 0 when packed.
  Sample value;
  if (planar)
    std::memcpy(&value, frame.extended_data[c] + i * sizeof(Sample), sizeof value);
  else
    std::memcpy(&value, frame.extended_data[0] + (i * size_t(channels) + size_t(c)) * sizeof(Sample), sizeof value);
  return value;
}

// Frames [first, first + count) of the frame, interleaved, each sample converted to Wanted.
template <typename Sample, typename Wanted>
std::vector<Wanted> Interleaved(const AVFrame& frame, bool planar, int channels, size_t first, size_t count,
                                Wanted (*convert)(Sample)) {
  std::vector<Wanted> out(count * size_t(channels));
  Wanted* o = out.data();
  for (size_t i = first; i < first + count; ++i)
    for (int c = 0; c < channels; ++c) *o++ = convert(At<Sample>(frame, planar, channels, i, c));
  return out;
}

template <typename Sample, typename Out>
void Put(const AVFrame& frame, bool planar, int channels, size_t first, size_t count, Out* out, Out (*convert)(Sample)) {
  // out needs room for count * channels samples.
  Out* o = out;
  for (size_t i = first; i < first + count; ++i)
    for (int c = 0; c < channels; ++c) *o++ = convert(At<Sample>(frame, planar, channels, i, c));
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
    // Unknown formats also come back unchanged, so the callers' own default cases turn them down.
    default: return format;
  }
}

// Unsigned 8-bit silence is 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
int16_t U8To16(uint8_t s) { return int16_t((int(s) - 128) * 256); }
int16_t S16To16(int16_t s) { return s; }
// Keeps the top 16 bits and rounds down: 65535 becomes 0, -1 stays -1.
int16_t S32To16(int32_t s) { return int16_t(s >> 16); }
int16_t S64To16(int64_t s) { return int16_t(s >> 48); }
float U8ToScaled(uint8_t s) { return float(U8To16(s)); }
float S16ToScaled(int16_t s) { return float(s); }
// Keeps the fraction that S32To16 drops: 98304 becomes 1.5, not 1.
float S32ToScaled(int32_t s) { return float(s) * (1.0f / 65536.0f); }
// The low 32 bits dropped here are worth less than 1/65536 of a 16-bit step.
float S64ToScaled(int64_t s) { return S32ToScaled(int32_t(s >> 32)); }
float FltToFloat(float s) { return s; }
float DblToFloat(double s) { return float(s); }

}  // namespace

bool IsWideSampleFormat(int format) {
  switch (PackedOf(AVSampleFormat(format))) {
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S64:
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL: return true;
    default: return false;
  }
}

bool CopyPcm16(const AVFrame& frame, int channels, size_t first, size_t count, int16_t* out) {
  const auto format = AVSampleFormat(frame.format);
  const AVSampleFormat packed = PackedOf(format);
  // PackedOf changes planar formats only, so a difference means planar: FLTP turns into FLT, while
  // FLT stays as it is.
  const bool planar = packed != format;
  switch (packed) {
    case AV_SAMPLE_FMT_U8: Put<uint8_t>(frame, planar, channels, first, count, out, U8To16); return true;
    case AV_SAMPLE_FMT_S16: Put<int16_t>(frame, planar, channels, first, count, out, S16To16); return true;
    case AV_SAMPLE_FMT_S32: Put<int32_t>(frame, planar, channels, first, count, out, S32To16); return true;
    case AV_SAMPLE_FMT_S64: Put<int64_t>(frame, planar, channels, first, count, out, S64To16); return true;
    // Float samples through the one float conversion, so they round and clip as libsndfile's do.
    case AV_SAMPLE_FMT_FLT: {
      // The floats need a buffer of their own, as out has only two bytes per sample.
      const std::vector<float> floats = Interleaved<float>(frame, planar, channels, first, count, FltToFloat);
      FloatToPcm16(floats.data(), out, floats.size());
      return true;
    }
    case AV_SAMPLE_FMT_DBL: {
      const std::vector<float> floats = Interleaved<double>(frame, planar, channels, first, count, DblToFloat);
      FloatToPcm16(floats.data(), out, floats.size());
      return true;
    }
    // Nothing has been written to out when this returns false.
    default: return false;
  }
}

bool CopyScaled(const AVFrame& frame, int channels, size_t first, size_t count, float* out) {
  const auto format = AVSampleFormat(frame.format);
  const AVSampleFormat packed = PackedOf(format);
  const bool planar = packed != format;
  switch (packed) {
    case AV_SAMPLE_FMT_U8: Put<uint8_t>(frame, planar, channels, first, count, out, U8ToScaled); return true;
    case AV_SAMPLE_FMT_S16: Put<int16_t>(frame, planar, channels, first, count, out, S16ToScaled); return true;
    case AV_SAMPLE_FMT_S32: Put<int32_t>(frame, planar, channels, first, count, out, S32ToScaled); return true;
    case AV_SAMPLE_FMT_S64: Put<int64_t>(frame, planar, channels, first, count, out, S64ToScaled); return true;
    case AV_SAMPLE_FMT_FLT:
      // out already holds floats, so the samples are interleaved there and scaled in place,
      // without a second buffer. FloatToScaled must therefore accept the same buffer as input and
      // output.
      Put<float>(frame, planar, channels, first, count, out, FltToFloat);
      FloatToScaled(out, out, count * size_t(channels));
      return true;
    case AV_SAMPLE_FMT_DBL:
      Put<double>(frame, planar, channels, first, count, out, DblToFloat);
      FloatToScaled(out, out, count * size_t(channels));
      return true;
    default: return false;
  }
}

}  // namespace velmo
