/*
 * Implements the frame clock on a replaceable time source. BeginFrame and EndFrame bracket each
 * frame and share m_frameStart. The system source reads steady_clock and waits with SDL_Delay.
 */
#include "modules/graphics/FrameClock.h"

#include <SDL.h>

#include <cassert>

namespace orvdx {
namespace {

class CSystemSource final : public IFrameClockSource {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  void Sleep(std::chrono::milliseconds duration) override { SDL_Delay(static_cast<Uint32>(duration.count())); }
};

std::chrono::microseconds MinPeriod(int nMaxFramesPerSecond) {
  assert(nMaxFramesPerSecond > 0);
  // Integer microseconds: 240 frames a second gives 1000000 / 240 = 4166 µs.
  return std::chrono::microseconds(1000000 / nMaxFramesPerSecond);
}

}  // namespace

IFrameClockSource& SystemFrameClockSource() {
  static CSystemSource s_source;
  return s_source;
}

CFrameClock::CFrameClock(IFrameClockSource& source, int nMaxFramesPerSecond)
    : m_source(source), m_minPeriod(MinPeriod(nMaxFramesPerSecond)) {
  m_lastFrame = m_frameStart = m_fpsStart = m_source.Now();
}

void CFrameClock::Restart() {
  m_fTime = 0.0;
  m_lastFrame = m_fpsStart = m_source.Now();
  m_nFpsFrames = 0;
}

void CFrameClock::SetPaused(bool bPaused) {
  if (bPaused != m_bPaused) m_lastFrame = m_source.Now();
  m_bPaused = bPaused;
}

CFrameClock::Frame CFrameClock::BeginFrame() {
  m_frameStart = m_source.Now();
  float elapsed = std::chrono::duration<float>(m_frameStart - m_lastFrame).count();
  m_lastFrame = m_frameStart;
  // Paused frames, and a source whose time goes backwards, both give zero elapsed time.
  if (m_bPaused || elapsed < 0.0f) elapsed = 0.0f;
  m_fTime += elapsed;
  return Frame{m_fTime, elapsed};
}

void CFrameClock::EndFrame() {
  ++m_nFpsFrames;
  const TimePoint end = m_source.Now();
  const double window = std::chrono::duration<double>(end - m_fpsStart).count();
  if (window >= kFpsWindowSeconds) {
    // For example, 120 frames over 0.5 s gives 240.
    m_fFPS = static_cast<float>(m_nFpsFrames / window);
    m_nFpsFrames = 0;
    m_fpsStart = end;
  }
  const auto spent = end - m_frameStart;
  // The wait is rounded down to whole milliseconds: 1.5 ms spent against 4166 µs leaves 2666 µs,
  // which becomes a 2 ms sleep.
  if (spent < m_minPeriod) m_source.Sleep(std::chrono::duration_cast<std::chrono::milliseconds>(m_minPeriod - spent));
}

}  // namespace orvdx
