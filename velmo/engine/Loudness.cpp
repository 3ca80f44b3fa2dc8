#include "velmo/engine/Loudness.h"

#include "velmo/diagnostics/Exceptions.h"

#include <ebur128.h>
#include <QString>
#include <algorithm>
#include <cmath>
#include <utility>

namespace velmo {

MeasureWindow PieceWindow(uint64_t encodedFrom, uint64_t ownedFrom, uint64_t ownedTo, unsigned long sampleRate) {
  // libebur128 makes a block of four 100 ms steps at every step.
  const uint64_t step = (sampleRate + 5) / 10;
  uint64_t first = 0;
  if (ownedFrom > 0 && step > 0) {
    // The first grid point whose block ends after the previous piece's last frame.
    first = ownedFrom >= 4 * step ? ((ownedFrom - 4 * step) / step + 1) * step : 0;
  }
  first = std::max(first, encodedFrom);
  if (ownedTo <= first) return {0, 0};
  return {first - encodedFrom, ownedTo - first};
}

LoudnessMeter::LoudnessMeter(MeasureWindow window) : window_(window) {}

LoudnessMeter::~LoudnessMeter() { release(); }

LoudnessMeter::LoudnessMeter(LoudnessMeter&& other) noexcept
    : window_(other.window_),
      state_(std::exchange(other.state_, nullptr)),
      channels_(other.channels_),
      seen_(other.seen_),
      counted_(other.counted_) {}

LoudnessMeter& LoudnessMeter::operator=(LoudnessMeter&& other) noexcept {
  if (this != &other) {
    release();
    window_ = other.window_;
    state_ = std::exchange(other.state_, nullptr);
    channels_ = other.channels_;
    seen_ = other.seen_;
    counted_ = other.counted_;
  }
  return *this;
}

void LoudnessMeter::release() {
  if (state_) ebur128_destroy(&state_);
  state_ = nullptr;
}

void LoudnessMeter::start(int channels, unsigned long sampleRate) {
  release();
  seen_ = counted_ = 0;
  channels_ = channels;
  if (channels >= 1 && channels <= 2 && sampleRate > 0)
    state_ = ebur128_init(unsigned(channels), sampleRate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
  if (!state_)
    throw Exception(QStringLiteral("The loudness meter refused %1 channels at %2 Hz").arg(channels).arg(sampleRate));
}

void LoudnessMeter::add(const int16_t* frames, size_t count) {
  if (!state_ || count == 0) return;
  const uint64_t begin = seen_, end = seen_ + count;
  seen_ = end;
  const uint64_t windowEnd =
      window_.firstFrame + std::min(window_.frameCount, UINT64_MAX - window_.firstFrame);
  const uint64_t from = std::max(begin, window_.firstFrame), to = std::min(end, windowEnd);
  if (from >= to) return;
  const size_t offset = size_t(from - begin) * size_t(channels_);
  if (ebur128_add_frames_short(state_, frames + offset, size_t(to - from)) != EBUR128_SUCCESS)
    throw Exception(QStringLiteral("The loudness meter ran out of memory"));
  counted_ += to - from;
}

double LoudnessMeter::peak() const {
  double peak = 0;
  for (int channel = 0; state_ && channel < channels_; ++channel) {
    double value = 0;
    if (ebur128_sample_peak(state_, unsigned(channel), &value) == EBUR128_SUCCESS) peak = std::max(peak, value);
  }
  return peak;
}

bool ReplayGain::hasGain() const { return std::isfinite(loudness); }

ReplayGain MeasureTrack(const std::vector<const LoudnessMeter*>& pieces) {
  std::vector<ebur128_state*> states;
  ReplayGain result;
  for (const LoudnessMeter* meter : pieces) {
    if (!meter || !meter->started()) continue;
    states.push_back(meter->state());
    result.peak = std::max(result.peak, meter->peak());
  }
  double loudness = 0;
  if (!states.empty() &&
      ebur128_loudness_global_multiple(states.data(), states.size(), &loudness) == EBUR128_SUCCESS)
    result.loudness = loudness;
  return result;
}

}  // namespace velmo
