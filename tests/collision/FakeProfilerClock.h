// The profiler's clock replaced, for the life of one object, by scripted counter readings
// (0 once they run out) and a given frequency.
#pragma once
#include <cstdint>
#include <vector>

#include "game/collision/Profiler.h"

namespace tests {

class FakeProfilerClock {
 public:
  FakeProfilerClock(int64_t frequency, bool frequencyOk) {
    s_frequency = frequency;
    s_frequencyOk = frequencyOk;
    s_readings.clear();
    s_next = 0;
    game::g_pfnProfilerCounter = &Counter;
    game::g_pfnProfilerFrequency = &Frequency;
  }
  ~FakeProfilerClock() {
    game::g_pfnProfilerCounter = m_savedCounter;
    game::g_pfnProfilerFrequency = m_savedFrequency;
  }
  void Push(int64_t ticks) { s_readings.push_back(ticks); }

 private:
  static bool Counter(int64_t* p) {
    *p = s_next < s_readings.size() ? s_readings[s_next++] : 0;
    return true;
  }
  static bool Frequency(int64_t* p) {
    *p = s_frequencyOk ? s_frequency : 0;
    return s_frequencyOk;
  }
  static inline std::vector<int64_t> s_readings;
  static inline size_t s_next = 0;
  static inline int64_t s_frequency = 0;
  static inline bool s_frequencyOk = true;
  game::CounterReadFn m_savedCounter = game::g_pfnProfilerCounter;
  game::CounterReadFn m_savedFrequency = game::g_pfnProfilerFrequency;
};

}  // namespace tests
