#pragma once
// Sources of more than two channels mixed down to the one or two channels LAME reads, with
// libswresample's standard matrix for the source's channel layout (centre and surround at -3 dB,
// LFE left out, each output normalised so the sum cannot clip): what `ffmpeg -ac 2` and `-ac 1`
// do with the same source.

#include <sndfile.h>
#include <cstddef>
#include <cstdint>
#include <vector>

struct SwrContext;

namespace velmo {

struct SwresampleCalls;

class Downmix {
 public:
  // channelMap: the source's SF_CHANNEL_MAP_* value per channel, or empty. A map that is empty or
  // names a channel swresample does not know, or one channel twice, gives the default layout for
  // the channel count. A count that has no default layout (12, 32 channels) is mixed evenly: to
  // mono all channels, to stereo the odd-numbered ones left and the even ones right, each output
  // the mean of its channels so that it cannot clip; so is a layout swresample refuses. Raises
  // velmo::Exception when swresample cannot be loaded. wide: it mixes floats (the float mix),
  // else 16-bit samples.
  Downmix(int fromChannels, const std::vector<int>& channelMap, int toChannels, bool wide = false);
  ~Downmix();
  Downmix(const Downmix&) = delete;
  Downmix& operator=(const Downmix&) = delete;

  // Interleaved frames of fromChannels in, of toChannels out: 16-bit samples, or floats on the
  // 16-bit scale (SampleConversion.h) for a wide Downmix.
  void mix(const int16_t* in, int16_t* out, size_t frames);
  void mix(const float* in, float* out, size_t frames);

 private:
  template <typename Sample>
  void mixSamples(const Sample* in, Sample* out, size_t frames, std::vector<Sample>& ordered);

  const SwresampleCalls* swr_ = nullptr;
  SwrContext* context_ = nullptr;
  int from_;
  std::vector<int> order_;       // source channel of each channel in swresample's order; empty: as is
  std::vector<int16_t> ordered_;  // frames in that order
  std::vector<float> orderedWide_;
  int to_;
  bool even_ = false;  // the even mix, without swresample
};

// The file's channel map (SFC_GET_CHANNEL_MAP_INFO), empty when it declares none. libsndfile 1.2
// reads a WAVEX channel mask as a map of SF_CHANNEL_MAP_INVALID, which Downmix takes as no map.
std::vector<int> SndFileChannelMap(SNDFILE* file, int channels);

// The map of a layout in FFmpeg's native order (its channels in the order of the mask's bits), in
// libsndfile's names; empty when a channel has no such name or the mask holds another count.
std::vector<int> ChannelMapOfMask(uint64_t mask, int channels);

}  // namespace velmo
