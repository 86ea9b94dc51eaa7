// The monotonic high-resolution counter (CLOCK_MONOTONIC, 1 tick = 1 ns).
#pragma once
#include <cstdint>

namespace platform {

// Current counter value in ticks. Returns false (and 0) only if the clock cannot be read.
bool QueryPerformanceCounter(int64_t* ticks);
// Ticks per second: 1000000000. Returns false (and 0) only if the clock is unavailable.
bool QueryPerformanceFrequency(int64_t* ticksPerSecond);

}  // namespace platform
