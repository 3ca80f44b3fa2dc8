/*
 * Measures loudness and peak on a worker thread while the encoding thread goes on. add clips each
 * chunk to the window and gathers it in a batch, handOver swaps a full batch with the one the
 * worker is done with, and finish sends the rest and joins the worker. Between start and that join
 * only the worker touches the libebur128 state, so state() and peak() finish the meter before they
 * read. MeasureTrack then combines the states of several meters into one result.
 */
#include "velmo/engine/Loudness.h"

#include "velmo/diagnostics/Exceptions.h"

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
// measures. The encoding thread waits only when it has filled a batch before the last is measured.
struct LoudnessMeter::Impl {
  MeasureWindow window;
  ebur128_state* state = nullptr;
  int channels = 0;
  uint64_t seen = 0;     // frames given to add, in the window or not
  uint64_t counted = 0;  // frames measured

  // Touched by the encoding thread alone, except in handOver's swap, so add can fill it without
  // the lock.
  std::vector<int16_t> filling;
  std::vector<int16_t> pending;  // guarded by mutex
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

  void measure() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return pendingFull || stopping; });
      // Tests the batch rather than stopping, so one queued just before the stop is still
      // measured.
      if (!pendingFull) return;
      // Measuring runs unlocked. pendingFull stays true meanwhile, which keeps handOver from
      // swapping the buffer away.
      lock.unlock();
      const bool ok = ebur128_add_frames_short(state, pending.data(), pending.size() / size_t(channels)) ==
                      EBUR128_SUCCESS;
      lock.lock();
      // A failure is kept, but the loop goes on emptying batches; otherwise handOver would wait
      // forever.
      failed = failed || !ok;
      pending.clear();
      pendingFull = false;
      changed.notify_all();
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

  // False when libebur128 failed.
  bool finish() {
    // Not joinable before start or after an earlier finish: nothing is queued then, and the stored
    // result is returned again.
    if (worker.joinable()) {
      handOver();
      {
        std::lock_guard lock(mutex);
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
  // Replacing the Impl also finishes and frees an earlier measurement; only the window is carried
  // over.
  impl_ = std::make_unique<Impl>();
  Impl& d = *impl_;
  d.window = window;
  d.channels = channels;
  if (channels >= 1 && channels <= 2 && sampleRate > 0)
    d.state = ebur128_init(unsigned(channels), sampleRate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
  if (!d.state)
    throw Exception(QStringLiteral("The loudness meter refused %1 channels at %2 Hz").arg(channels).arg(sampleRate));
  d.filling.reserve(kBatchFrames * size_t(channels));
  d.pending.reserve(kBatchFrames * size_t(channels));
  // The thread refers to the Impl on the heap, not to the meter, so moving the meter leaves the
  // reference valid.
  d.worker = std::thread([&d] { d.measure(); });
}

void LoudnessMeter::add(const int16_t* frames, size_t count) {
  Impl& d = *impl_;
  if (!d.worker.joinable() || count == 0) return;
  const uint64_t begin = d.seen, end = d.seen + count;
  d.seen = end;
  // The default frameCount is the largest uint64_t, so a plain sum with firstFrame 7770 would
  // wrap; the count is capped first.
  const uint64_t windowEnd = d.window.firstFrame + std::min(d.window.frameCount, UINT64_MAX - d.window.firstFrame);
  uint64_t from = std::max(begin, d.window.firstFrame);
  const uint64_t to = std::min(end, windowEnd);
  while (from < to) {
    const size_t room = kBatchFrames - d.filling.size() / size_t(d.channels);
    const size_t take = size_t(std::min<uint64_t>(to - from, room));
    // With firstFrame 7770 and a 1152-frame chunk beginning at 6912, the first 858 frames are
    // skipped and 294 are counted.
    const int16_t* first = frames + size_t(from - begin) * size_t(d.channels);
    d.filling.insert(d.filling.end(), first, first + take * size_t(d.channels));
    d.counted += take;
    from += take;
    // A full batch leaves at once, so room is at least one frame on every pass and the loop always
    // advances.
    if (take == room) d.handOver();
  }
}

void LoudnessMeter::finish() {
  if (!impl_->finish()) throw Exception(QStringLiteral("The loudness meter ran out of memory"));
}

bool LoudnessMeter::started() const { return impl_->state != nullptr; }
uint64_t LoudnessMeter::framesCounted() const { return impl_->counted; }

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
    if (!meter || !meter->started()) continue;
    states.push_back(meter->state());
    result.peak = std::max(result.peak, meter->peak());
  }
  double loudness = 0;
  // With no started meter, or when libebur128 fails, loudness keeps its default and hasGain() is
  // false.
  if (!states.empty() &&
      ebur128_loudness_global_multiple(states.data(), states.size(), &loudness) == EBUR128_SUCCESS)
    result.loudness = loudness;
  return result;
}

}  // namespace velmo
