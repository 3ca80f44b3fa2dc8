#pragma once
// What the ReplayGain meter is given of the samples an encode hands to LAME. The meter measures
// 16-bit samples, so a chunk of wide samples is rounded to 16 bits for the meter alone: LAME still
// gets all of their bits.

#include "velmo/engine/Loudness.h"
#include "velmo/engine/SampleConversion.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace velmo {

template <typename Sample>
class LoudnessFeed {
 public:
  explicit LoudnessFeed(LoudnessMeter* meter) : meter_(meter) {}

  // Interleaved frames of `channels`, as LAME gets them (int16_t, or floats on the 16-bit scale).
  void add(const Sample* samples, size_t frames, size_t channels) {
    if (!meter_) return;
    if constexpr (std::is_same_v<Sample, int16_t>) {
      meter_->add(samples, frames);
    } else {
      narrow_.resize(frames * channels);
      ScaledToPcm16(samples, narrow_.data(), narrow_.size());
      meter_->add(narrow_.data(), frames);
    }
  }

 private:
  LoudnessMeter* meter_;
  std::vector<int16_t> narrow_;
};

}  // namespace velmo
