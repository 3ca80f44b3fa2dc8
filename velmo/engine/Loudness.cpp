#include "velmo/engine/Loudness.h"

#include "velmo/diagnostics/Exceptions.h"
#include "velmo/engine/PlayedLoudness.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace velmo {
namespace {

// Frames handed to the meter's thread at once: few hand-overs, little memory.
constexpr size_t kBatchFrames = 32768;
// MP3 bytes handed over at once: about two seconds at 128 kbit/s.
constexpr size_t kBatchMp3Bytes = 32768;

}  // namespace

MeasureWindow PieceWindow(uint64_t encodedFrom, uint64_t ownedFrom, uint64_t ownedTo, unsigned long sampleRate) {
  // libebur128 makes a block of four 100 ms steps at every step.
  const uint64_t step = (sampleRate + 5) / 10;
  uint64_t first = 0;
  // At 44100 Hz a step is 4410 frames. For ownedFrom 441000 the block starting at 423360 ends
  // exactly there and belongs to the previous piece, so this one starts a step later, at (96 + 1)
  // * 4410 = 427770. Below four steps no whole block fits before the piece, and it starts at 0.
  if (ownedFrom > 0 && step > 0) {
    // The first grid point whose block ends after the previous piece's last frame.
    first = ownedFrom >= 4 * step ? ((ownedFrom - 4 * step) / step + 1) * step : 0;
  }
  first = std::max(first, encodedFrom);
  // Also keeps the unsigned subtraction below from wrapping.
  if (ownedTo <= first) return {0, 0};
  // The meter counts from the first frame it is given, not from the track's start: with
  // encodedFrom 420000, the 427770 above becomes firstFrame 7770.
  return {first - encodedFrom, ownedTo - first};
}

// The state, the batch being filled by the encoding thread, and the batch the meter's thread
// measures (PCM samples, or MP3 bytes it decodes first). The encoding thread waits only when it
// has filled a batch before the last is measured.
struct LoudnessMeter::Impl {
  MeasureWindow window;
  ebur128_state* state = nullptr;
  int channels = 0;
  uint64_t added = 0;    // frames given to add, in the window or not (the encoding thread's)
  uint64_t decoded = 0;  // frames of a played stream decoded, in the window or not (the meter thread's)
  uint64_t counted = 0;  // frames measured (the meter thread's)
  bool refused = false;  // libebur128 refused the decoded stream's channels or rate

  // A played stream: the decoder on the meter's thread, and the window's scale to the MP3's rate.
  std::unique_ptr<PlayedDecode> decode;
  unsigned long inputRate = 0;
  int padding = 0;  // guarded

  std::vector<uint8_t> filling;
  std::vector<uint8_t> pending;  // guarded by mutex
  size_t batchBytes = 0;
  bool pendingFull = false;      // guarded
  bool stopping = false;         // guarded
  bool failed = false;           // guarded
  std::mutex mutex;
  std::condition_variable changed;
  std::thread worker;

  ~Impl() {
    // The worker has to be joined before its state is destroyed, and a std::thread still joinable
    // when destroyed would end the program.
    finish();
    if (state) ebur128_destroy(&state);
  }

  // The part [from, to) of `count` frames that starts at frame `begin` of what is measured that
  // lies in the window.
  std::pair<uint64_t, uint64_t> inWindow(uint64_t begin, size_t count) const {
    const uint64_t windowEnd = window.firstFrame + std::min(window.frameCount, UINT64_MAX - window.firstFrame);
    return {std::max(begin, window.firstFrame), std::min(begin + count, windowEnd)};
  }

  bool measureFrames(const float* frames, size_t count) {
    counted += count;
    return ebur128_add_frames_float(state, frames, count) == EBUR128_SUCCESS;
  }

  // The decoder's first frames tell the MP3's channels and rate.
  bool played(const float* frames, size_t count, int decodedChannels, unsigned long rate) {
    if (!state && !refused) {
      channels = decodedChannels;
      state = ebur128_init(unsigned(channels), rate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
      refused = state == nullptr;
      if (inputRate > 0 && rate != inputRate) {
        const auto scale = [&](uint64_t frames) {
          return frames == UINT64_MAX ? frames : uint64_t((long double)frames * rate / inputRate + 0.5L);
        };
        window = {scale(window.firstFrame), scale(window.frameCount)};
      }
    }
    if (refused) return true;
    const uint64_t begin = decoded;
    decoded += count;
    const auto [from, to] = inWindow(begin, count);
    return from >= to || measureFrames(frames + size_t(from - begin) * size_t(channels), size_t(to - from));
  }

  bool measureBatch() {
    if (decode) {
      decode->add(pending.data(), pending.size());
      return !failed;
    }
    return measureFrames(reinterpret_cast<const float*>(pending.data()), pending.size() / (sizeof(float) * size_t(channels)));
  }

  void measure() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return pendingFull || stopping; });
      if (!pendingFull) break;
      lock.unlock();
      const bool ok = measureBatch();
      lock.lock();
      failed = failed || !ok;
      pending.clear();
      pendingFull = false;
      changed.notify_all();
    }
    if (decode) {
      lock.unlock();
      decode->finish(padding);
      lock.lock();
    }
  }

  void handOver() {
    if (filling.empty()) return;
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !pendingFull; });
    std::swap(filling, pending);
    pendingFull = true;
    changed.notify_all();
    lock.unlock();
    filling.clear();
  }

  void queue(const uint8_t* bytes, size_t size) {
    while (size > 0) {
      const size_t take = std::min(size, batchBytes - filling.size());
      filling.insert(filling.end(), bytes, bytes + take);
      bytes += take;
      size -= take;
      if (filling.size() == batchBytes) handOver();
    }
  }

  void begin(size_t batch) {
    batchBytes = batch;
    filling.reserve(batch);
    pending.reserve(batch);
    worker = std::thread([this] { measure(); });
  }

  // False when libebur128 failed.
  bool finish(int endPadding = 0) {
    if (worker.joinable()) {
      handOver();
      {
        std::lock_guard lock(mutex);
        padding = endPadding;
        stopping = true;
      }
      changed.notify_all();
      worker.join();
    }
    std::lock_guard lock(mutex);
    return !failed;
  }
};

LoudnessMeter::LoudnessMeter(MeasureWindow window) : impl_(std::make_unique<Impl>()) { impl_->window = window; }
LoudnessMeter::~LoudnessMeter() = default;
LoudnessMeter::LoudnessMeter(LoudnessMeter&& other) noexcept = default;
LoudnessMeter& LoudnessMeter::operator=(LoudnessMeter&& other) noexcept = default;

void LoudnessMeter::start(int channels, unsigned long sampleRate) {
  const MeasureWindow window = impl_->window;
  impl_ = std::make_unique<Impl>();
  Impl& d = *impl_;
  d.window = window;
  d.channels = channels;
  if (channels >= 1 && channels <= 2 && sampleRate > 0)
    d.state = ebur128_init(unsigned(channels), sampleRate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
  if (!d.state)
    throw Exception(QStringLiteral("The loudness meter refused %1 channels at %2 Hz").arg(channels).arg(sampleRate));
  d.begin(kBatchFrames * sizeof(float) * size_t(channels));
}

void LoudnessMeter::startPlayed(int encoderDelay, unsigned long inputRate) {
  const MeasureWindow window = impl_->window;
  impl_ = std::make_unique<Impl>();
  Impl& d = *impl_;
  d.window = window;
  d.inputRate = inputRate;
  d.decode = std::make_unique<PlayedDecode>([&d](const float* frames, size_t count, int channels, unsigned long rate) {
    if (!d.played(frames, count, channels, rate)) {
      std::lock_guard lock(d.mutex);
      d.failed = true;
    }
  });
  d.decode->setEncoderDelay(encoderDelay);
  d.begin(kBatchMp3Bytes);
}

void LoudnessMeter::add(const float* frames, size_t count) {
  Impl& d = *impl_;
  if (!d.worker.joinable() || d.decode || count == 0) return;
  // Only the window's frames are queued.
  const uint64_t begin = d.added;
  d.added += count;
  const auto [from, to] = d.inWindow(begin, count);
  if (from >= to) return;
  const float* first = frames + size_t(from - begin) * size_t(d.channels);
  d.queue(reinterpret_cast<const uint8_t*>(first), size_t(to - from) * sizeof(float) * size_t(d.channels));
}

void LoudnessMeter::addMp3(const uint8_t* bytes, size_t size) {
  Impl& d = *impl_;
  if (!d.worker.joinable() || !d.decode || size == 0) return;
  d.queue(bytes, size);
}

void LoudnessMeter::finish(int encoderPadding) {
  if (!impl_->finish(encoderPadding)) throw Exception(QStringLiteral("The loudness meter ran out of memory"));
  if (impl_->refused) throw Exception(QStringLiteral("The loudness meter refused %1 channels").arg(impl_->channels));
}

bool LoudnessMeter::started() const { return impl_->state != nullptr || impl_->decode != nullptr; }

uint64_t LoudnessMeter::framesCounted() const {
  impl_->finish();
  return impl_->counted;
}

// Ends the worker although it is const: frames added afterwards are ignored until the next start.
ebur128_state* LoudnessMeter::state() const {
  impl_->finish();
  return impl_->state;
}

double LoudnessMeter::peak() const {
  ebur128_state* measured = state();
  double peak = 0;
  for (int channel = 0; measured && channel < impl_->channels; ++channel) {
    double value = 0;
    if (ebur128_sample_peak(measured, unsigned(channel), &value) == EBUR128_SUCCESS) peak = std::max(peak, value);
  }
  return peak;
}

// Loudness is minus infinity both by default and when libebur128 finds no block above its gate.
bool ReplayGain::hasGain() const { return std::isfinite(loudness); }

ReplayGain MeasureTrack(const std::vector<const LoudnessMeter*>& pieces) {
  std::vector<ebur128_state*> states;
  ReplayGain result;
  for (const LoudnessMeter* meter : pieces) {
    if (!meter || !meter->started() || !meter->state()) continue;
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
