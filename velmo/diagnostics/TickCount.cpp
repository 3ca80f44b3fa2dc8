/*
 * Keeps the clock behind GetTickCount in an atomic function pointer, so that SetTickCountSource
 * can exchange it while other threads read the time.
 */
#include "velmo/diagnostics/TickCount.h"

#include <atomic>
#include <chrono>

namespace velmo {

namespace {

uint64_t SteadyMilliseconds() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::atomic<uint64_t (*)()> tickSource{&SteadyMilliseconds};

}  // namespace

uint64_t GetTickCount() { return tickSource.load()(); }

void SetTickCountSource(uint64_t (*source)()) { tickSource.store(source ? source : &SteadyMilliseconds); }

}  // namespace velmo
