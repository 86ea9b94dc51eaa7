// CProfiler: times a code section in milliseconds on the platform's monotonic counter and
// keeps the last value, the running mean, the minimum and the maximum since construction.
// Start and Stop read the counter once each and allocate nothing.
#pragma once
#include <cstdint>

#include "game/collision/FixedString.h"

namespace game {
// Counter and frequency readers used by every CProfiler (platform timer by default);
// tests replace them to feed known tick values or a failing frequency.
using CounterReadFn = bool (*)(int64_t* pValue);
extern CounterReadFn g_pfnProfilerCounter;
extern CounterReadFn g_pfnProfilerFrequency;
}  // namespace game

class CProfiler {
 public:
  // Status "Profiler OK", or "Profiler HW Uhr konnte nicht ausgelesen werden" when the
  // counter frequency cannot be read (every measurement is then not a finite number).
  explicit CProfiler(CFixedString name);

  void Start();  // reads the counter
  // Reads the counter and records Stop - Start in milliseconds; a Stop without a new Start
  // measures from the previous Start again.
  void Stop();
  CProfiler& GetStats() { return *this; }

  const char* GetName() const { return m_Name.GetText(); }
  const char* GetStatus() const { return m_Status.GetText(); }

  CFixedString m_Name;
  float m_fCurrent;  // last measurement, ms
  float m_fMin;
  float m_fMax;
  float m_fAverage;  // m_fSum / m_nSamples
  float m_fSum;
  int64_t m_llStart;
  int64_t m_llStop;
  int64_t m_llTicksPerMs;  // counter frequency / 1000 (integer division)
  uint32_t m_nSamples;
  CFixedString m_Status;
};
