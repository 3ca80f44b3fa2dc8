#include "velmo/engine/Downmix.h"

#include "velmo/diagnostics/Exceptions.h"

#include <algorithm>
#include <numeric>
#include <type_traits>

#include "velmo/engine/SwresampleLibrary.h"

namespace velmo {
namespace {

// libsndfile's channel names in FFmpeg's; AV_CHAN_NONE for those it has no name for.
AVChannel AvChannelOf(int sndfileChannel) {
  switch (sndfileChannel) {
    case SF_CHANNEL_MAP_MONO:
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER: return AV_CHAN_FRONT_CENTER;
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT: return AV_CHAN_FRONT_LEFT;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT: return AV_CHAN_FRONT_RIGHT;
    case SF_CHANNEL_MAP_REAR_CENTER: return AV_CHAN_BACK_CENTER;
    case SF_CHANNEL_MAP_REAR_LEFT: return AV_CHAN_BACK_LEFT;
    case SF_CHANNEL_MAP_REAR_RIGHT: return AV_CHAN_BACK_RIGHT;
    case SF_CHANNEL_MAP_LFE: return AV_CHAN_LOW_FREQUENCY;
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER: return AV_CHAN_FRONT_LEFT_OF_CENTER;
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER: return AV_CHAN_FRONT_RIGHT_OF_CENTER;
    case SF_CHANNEL_MAP_SIDE_LEFT: return AV_CHAN_SIDE_LEFT;
    case SF_CHANNEL_MAP_SIDE_RIGHT: return AV_CHAN_SIDE_RIGHT;
    case SF_CHANNEL_MAP_TOP_CENTER: return AV_CHAN_TOP_CENTER;
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT: return AV_CHAN_TOP_FRONT_LEFT;
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT: return AV_CHAN_TOP_FRONT_RIGHT;
    case SF_CHANNEL_MAP_TOP_FRONT_CENTER: return AV_CHAN_TOP_FRONT_CENTER;
    case SF_CHANNEL_MAP_TOP_REAR_LEFT: return AV_CHAN_TOP_BACK_LEFT;
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT: return AV_CHAN_TOP_BACK_RIGHT;
    case SF_CHANNEL_MAP_TOP_REAR_CENTER: return AV_CHAN_TOP_BACK_CENTER;
    default: return AV_CHAN_NONE;
  }
}

// The layout a map names, as a channel mask (swresample mixes only FFmpeg's native order, where
// channels come in the order of their bits); 0 when the map cannot be one.
uint64_t MaskOf(const std::vector<int>& channelMap, int channels) {
  // An empty map, as SndFileChannelMap returns when the file gives none, ends here.
  if (int(channelMap.size()) != channels) return 0;
  uint64_t mask = 0;
  for (const int channel : channelMap) {
    const AVChannel av = AvChannelOf(channel);
    // AV_CHAN_NONE is negative, so it is tested before the shift. A position named twice would
    // leave fewer bits than channels. Left and right give bits 0 and 1, mask 3.
    if (av == AV_CHAN_NONE || (mask & (uint64_t{1} << av))) return 0;
    mask |= uint64_t{1} << av;
  }
  return mask;
}

// Whether FFmpeg has a standard layout of this many channels. Known here rather than asked of
// libavutil, so that a source it has none for needs no FFmpeg library at all.
bool HasDefaultLayout(int channels) { return (channels >= 1 && channels <= 8) || channels == 16 || channels == 24; }

// 16-bit samples sum in integers and their mean is cut toward zero; floats keep the fraction.
template <typename Sample>
void MixEvenly(const Sample* in, int from, Sample* out, int to, size_t frames) {
  using Sum = std::conditional_t<std::is_integral_v<Sample>, int64_t, double>;
  const Sum perOutput0 = (from + to - 1) / to, perOutput1 = from / to;
  for (size_t f = 0; f < frames; ++f) {
    Sum sums[2] = {0, 0};
    for (int c = 0; c < from; ++c) sums[c % to] += in[f * size_t(from) + size_t(c)];
    out[f * size_t(to)] = Sample(sums[0] / perOutput0);
    if (to == 2) out[f * size_t(to) + 1] = Sample(sums[1] / perOutput1);
  }
}

}  // namespace

Downmix::Downmix(int fromChannels, const std::vector<int>& channelMap, int toChannels, bool wide)
    : from_(fromChannels), to_(toChannels) {
  if (!MaskOf(channelMap, fromChannels) && !HasDefaultLayout(fromChannels)) {
    even_ = true;
    return;
  }
  swr_ = Swresample();
  if (!swr_)
    throw Exception(QStringLiteral("Cannot mix %1 channels down to %2: %3")
                        .arg(fromChannels)
                        .arg(toChannels)
                        .arg(QString::fromLocal8Bit(SwresampleFailure())));
  AVChannelLayout in{}, out{};
  if (const uint64_t mask = MaskOf(channelMap, fromChannels)) {
    swr_->channelLayoutFromMask(&in, mask);
    // Where the file's order is not the native one, the channels are put in that order first.
    order_.resize(size_t(fromChannels));
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
      return AvChannelOf(channelMap[size_t(a)]) < AvChannelOf(channelMap[size_t(b)]);
    });
    if (std::is_sorted(order_.begin(), order_.end())) order_.clear();
  } else {
    swr_->channelLayoutDefault(&in, fromChannels);
  }
  swr_->channelLayoutDefault(&out, toChannels);
  // The rate does not matter: both sides have the same, so swresample only mixes.
  const int rate = 48000;
  const AVSampleFormat format = wide ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
  int made = swr_->allocSetOpts2(&context_, &out, format, rate, &in, format, rate, 0, nullptr);
  swr_->channelLayoutUninit(&in);
  swr_->channelLayoutUninit(&out);
  // swresample scales its matrix down so that the sum cannot clip only for integer samples; floats
  // get the same matrix, so a source mixes to one level whatever its sample width.
  if (made >= 0 && wide) made = swr_->optSetDouble(context_, "rematrix_maxval", 1.0, 0);
  if (made < 0 || swr_->init(context_) < 0) {
    // No matrix for this layout: a source never fails for its channels.
    swr_->free(&context_);
    order_.clear();
    even_ = true;
  }
}

Downmix::~Downmix() {
  if (swr_) swr_->free(&context_);
}

void Downmix::mix(const int16_t* in, int16_t* out, size_t frames) { mixSamples(in, out, frames, ordered_); }

void Downmix::mix(const float* in, float* out, size_t frames) { mixSamples(in, out, frames, orderedWide_); }

template <typename Sample>
void Downmix::mixSamples(const Sample* in, Sample* out, size_t frames, std::vector<Sample>& ordered) {
  if (even_) {
    MixEvenly(in, from_, out, to_, frames);
    return;
  }
  if (!order_.empty()) {
    ordered.resize(frames * size_t(from_));
    for (size_t f = 0; f < frames; ++f)
      for (size_t c = 0; c < order_.size(); ++c)
        ordered[f * size_t(from_) + c] = in[f * size_t(from_) + size_t(order_[c])];
    in = ordered.data();
  }
  const auto* source = reinterpret_cast<const uint8_t*>(in);
  auto* destination = reinterpret_cast<uint8_t*>(out);
  if (swr_->convert(context_, &destination, int(frames), &source, int(frames)) != int(frames))
    throw Exception(QStringLiteral("Channel mixing failed"));
}

std::vector<int> SndFileChannelMap(SNDFILE* file, int channels) {
  // A negative count becomes an empty map instead of a huge size.
  std::vector<int> map(size_t(std::max(channels, 0)));
  if (map.empty() ||
      sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), int(map.size() * sizeof(int))) != SF_TRUE)
    return {};
  return map;
}

std::vector<int> ChannelMapOfMask(uint64_t mask, int channels) {
  std::vector<int> map;
  for (int bit = 0; bit < 64; ++bit) {
    if (!(mask & (uint64_t{1} << bit))) continue;
    int named = -1;
    for (int channel = SF_CHANNEL_MAP_MONO; channel < SF_CHANNEL_MAP_MAX && named < 0; ++channel)
      if (AvChannelOf(channel) == AVChannel(bit)) named = channel;
    if (named < 0) return {};
    map.push_back(named);
  }
  if (int(map.size()) != channels) return {};
  return map;
}

}  // namespace velmo
