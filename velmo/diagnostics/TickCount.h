#pragma once
// A millisecond tick count for the run's speed and times.
#include <cstdint>

namespace velmo {

// Milliseconds of a steady clock; tests may replace the clock (nullptr restores it).
uint64_t GetTickCount();
void SetTickCountSource(uint64_t (*source)());

}  // namespace velmo
