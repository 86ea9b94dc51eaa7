/*
 * Times code sections in milliseconds through the two replaceable counter readers. The constructor
 * reads the frequency once, and each Stop turns the Stop minus Start ticks into a value folded
 * into the minimum, maximum, sum and mean.
 */
#include "game/collision/Profiler.h"

#include "platform/Timer.h"

namespace game {
CounterReadFn g_pfnProfilerCounter = &platform::QueryPerformanceCounter;
CounterReadFn g_pfnProfilerFrequency = &platform::QueryPerformanceFrequency;
}  // namespace game

CProfiler::CProfiler(CFixedString name)
    : m_fCurrent(0.0f),
      m_fMin(0.0f),
      m_fMax(0.0f),
      m_fAverage(0.0f),
      m_fSum(0.0f),
      m_llStart(0),
      m_llStop(0),
      m_llTicksPerMs(0),
      m_nSamples(0) {
  m_Status = "Profiler OK";
  m_Name = name;
  int64_t llFrequency = 0;
  if (!game::g_pfnProfilerFrequency(&llFrequency)) {
    m_Status = "Profiler HW Uhr konnte nicht ausgelesen werden";
    llFrequency = 0;
  }
  // Integer division: 10 000 000 ticks per second gives 10 000 per ms; a failed read gives 0.
  m_llTicksPerMs = llFrequency / 1000;
}

void CProfiler::Start() { game::g_pfnProfilerCounter(&m_llStart); }

void CProfiler::Stop() {
  game::g_pfnProfilerCounter(&m_llStop);
  // Without a usable frequency this divides by zero: the IEEE infinity or NaN is kept.
  m_fCurrent =
      static_cast<float>(static_cast<long double>(m_llStop - m_llStart) / static_cast<long double>(m_llTicksPerMs));
  if (m_nSamples == 0) {
    // The first sample seeds every figure, so the minimum and maximum start from a measured value.
    m_fAverage = m_fMin = m_fMax = m_fSum = m_fCurrent;
  } else {
    m_fSum += m_fCurrent;
    if (m_fCurrent < m_fMin) m_fMin = m_fCurrent;
    if (m_fCurrent > m_fMax) m_fMax = m_fCurrent;
  }
  ++m_nSamples;
  m_fAverage = m_fSum / static_cast<float>(m_nSamples);
}
