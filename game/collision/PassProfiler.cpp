/*
 * Times collision passes in nanoseconds on the definition's clock and formats the results as text.
 * Start stores a reading. Stop subtracts it and, unless paused, folds the span into a sum, a
 * maximum and a pass count, from which it derives the microsecond figures. Restart zeroes them.
 */
#include "game/collision/PassProfiler.h"

#include <cstdio>

#include "platform/Timer.h"

namespace {

// The platform counter ticks in nanoseconds.
int64_t PlatformNowNs(void* /*pContext*/) {
  int64_t llTicks = 0;
  platform::QueryPerformanceCounter(&llTicks);
  return llTicks;
}

}  // namespace

CPassProfiler::CPassProfiler(const SPassProfilerDef& def) : m_Def(def) {
  if (!m_Def.pfnNowNs) m_Def.pfnNowNs = &PlatformNowNs;
}

void CPassProfiler::Start() { m_llStartNs = m_Def.pfnNowNs(m_Def.pContext); }

void CPassProfiler::Stop() {
  const int64_t llNs = m_Def.pfnNowNs(m_Def.pContext) - m_llStartNs;
  if (m_bPaused) return;
  m_llSumNs += llNs;
  // The first pass since Restart sets the maximum even when its span is 0 or negative.
  if (m_Figures.llPasses == 0 || llNs > m_llMaxNs) m_llMaxNs = llNs;
  m_Figures.llPasses += 1;
  m_Figures.fCurrentUs = static_cast<double>(llNs) / 1000.0;
  m_Figures.fMaxUs = static_cast<double>(m_llMaxNs) / 1000.0;
  // Example: passes summing 900 000 ns over 3 passes give an average of 300.0 us.
  m_Figures.fAverageUs = static_cast<double>(m_llSumNs) / 1000.0 / static_cast<double>(m_Figures.llPasses);
}

void CPassProfiler::Record(int64_t llCalls, int64_t llPairs) {
  if (m_bPaused) return;
  m_Figures.llCalls = llCalls;
  m_Figures.llPairs = llPairs;
}

void CPassProfiler::Restart() {
  m_llSumNs = m_llMaxNs = 0;
  m_Figures = SPassFigures{};
}

std::string GroupThousands(int64_t n) {
  // Digits of the magnitude as unsigned, so that the most negative value has one too.
  uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string digits;
  int nDigits = 0;
  do {
    // A blank goes before every third digit counted from the right: 1234 yields 4, 3, 2, then a
    // blank and 1, so "1 234".
    if (nDigits > 0 && nDigits % 3 == 0) digits.insert(digits.begin(), ' ');
    digits.insert(digits.begin(), static_cast<char>('0' + u % 10));
    u /= 10;
    ++nDigits;
  } while (u != 0);
  return n < 0 ? "-" + digits : digits;
}

std::string FormatPassLine(const SPassFigures& figures, int32_t nBalls) {
  // Zero balls gives 0.0 rather than a division by zero; 287.4 us over 10 000 balls gives 28.74
  // ns.
  const double fNsPerBall = nBalls > 0 ? figures.fCurrentUs * 1000.0 / nBalls : 0.0;
  char szLine[160];
  std::snprintf(szLine, sizeof szLine, "pass %.1f us  avg %.1f  max %.1f  %.1f ns/ball", figures.fCurrentUs,
                figures.fAverageUs, figures.fMaxUs, fNsPerBall);
  return szLine;
}

std::string FormatCountLine(const SPassFigures& figures) {
  return "calls " + GroupThousands(figures.llCalls) + "  pairs " + GroupThousands(figures.llPairs);
}
