/*
 * Reads CLOCK_MONOTONIC as one nanosecond count, so the frequency is always 1e9 and the difference
 * of two counter values is elapsed nanoseconds.
 */
#include "platform/Timer.h"

#include <time.h>

namespace platform {

bool QueryPerformanceCounter(int64_t* ticks) {
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
    if (ticks) *ticks = 0;
    return false;
  }
  // Seconds are widened to 64 bits before the multiply by 1e9, so the product is computed in 64
  // bits.
  if (ticks) *ticks = static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
  return true;
}

bool QueryPerformanceFrequency(int64_t* ticksPerSecond) {
  timespec ts{};
  const bool ok = clock_getres(CLOCK_MONOTONIC, &ts) == 0;
  if (ticksPerSecond) *ticksPerSecond = ok ? 1000000000LL : 0;
  return ok;
}

}  // namespace platform
