// CPassProfiler: the lab's precise timing of the collision pass. Each Stop records the pass
// time in nanoseconds on the definition's clock; the figures (current, average and maximum)
// cover the passes since the last Restart, so that a change of mode, ball count, layout or a
// reset starts them afresh. While paused, Stop records nothing and the figures stay. Start
// and Stop read the clock once each and allocate nothing.
#pragma once
#include <cstdint>
#include <string>

struct SPassProfilerDef {
  // Nanoseconds on a monotonic clock; pContext is passed through. Null: the platform's
  // monotonic counter.
  int64_t (*pfnNowNs)(void* pContext) = nullptr;
  void* pContext = nullptr;
};

// The figures since the last restart; all 0 before the first pass.
struct SPassFigures {
  double fCurrentUs = 0.0;  // the last pass, microseconds
  double fAverageUs = 0.0;  // mean of the passes since the restart
  double fMaxUs = 0.0;
  int64_t llPasses = 0;  // passes since the restart
  int64_t llCalls = 0;   // the last pass's calls and pairs found (Record)
  int64_t llPairs = 0;
};

class CPassProfiler {
 public:
  explicit CPassProfiler(const SPassProfilerDef& def = {});

  void Start();  // reads the clock
  // Reads the clock and records Stop - Start as the current pass (nothing while paused).
  void Stop();
  // The counts of the pass just stopped (nothing while paused).
  void Record(int64_t llCalls, int64_t llPairs);
  // Forgets every pass: the figures read 0 until the next Stop.
  void Restart();
  // While paused, Stop and Record leave the figures as they are.
  void SetPaused(bool bPaused) { m_bPaused = bPaused; }
  bool IsPaused() const { return m_bPaused; }
  const SPassFigures& GetFigures() const { return m_Figures; }

 private:
  SPassProfilerDef m_Def;
  int64_t m_llStartNs = 0;
  int64_t m_llSumNs = 0;
  int64_t m_llMaxNs = 0;
  bool m_bPaused = false;
  SPassFigures m_Figures;
};

// n with its digits in groups of three separated by single blanks: "10 000 000 000", "-1 234".
std::string GroupThousands(int64_t n);
// "pass 287.4 us  avg 290.1  max 512.0  28.7 ns/ball": microseconds with one decimal, the ns per
// ball of the current pass (0.0 without balls).
std::string FormatPassLine(const SPassFigures& figures, int32_t nBalls);
// "calls 10 000 000 000  pairs 559 155".
std::string FormatCountLine(const SPassFigures& figures);
