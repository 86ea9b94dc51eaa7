// The frame clock of the main loop: time since start (paused time excluded), elapsed time per
// frame, frames per second and the frame limiter.
//
// Per frame: BeginFrame gives the time and the seconds since the last frame began; EndFrame
// counts the frame, measures the rate over windows of at least kFpsWindowSeconds (0 until the
// first window is complete) and waits, in whole milliseconds rounded down, for what is left of
// the shortest frame period 1 / nMaxFramesPerSecond after the time from BeginFrame to EndFrame.
#pragma once
#include <chrono>

namespace orvdx {

constexpr int kMaxFramesPerSecond = 240;
constexpr double kFpsWindowSeconds = 0.5;

// Where the clock reads the time and how it waits; tests drive the clock with their own.
class IFrameClockSource {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~IFrameClockSource() = default;
  virtual TimePoint Now() = 0;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// std::chrono::steady_clock, and SDL_Delay for the waits.
IFrameClockSource& SystemFrameClockSource();

class CFrameClock {
 public:
  explicit CFrameClock(IFrameClockSource& source = SystemFrameClockSource(),
                       int nMaxFramesPerSecond = kMaxFramesPerSecond);

  // Time 0; the next frame's elapsed time and the rate's window start now. The rate measured
  // so far is kept.
  void Restart();
  // While paused, frames have no elapsed time. A change of pause restarts the span measured
  // by the next frame's elapsed time, so the paused span never shows up.
  void SetPaused(bool bPaused);

  struct Frame {
    double fTime;    // seconds since Restart, paused time excluded
    float fElapsed;  // seconds since the last frame began; never negative
  };
  Frame BeginFrame();
  void EndFrame();

  float GetFPS() const { return m_fFPS; }

 private:
  using TimePoint = IFrameClockSource::TimePoint;
  IFrameClockSource& m_source;
  std::chrono::microseconds m_minPeriod;
  TimePoint m_lastFrame;
  TimePoint m_frameStart;
  TimePoint m_fpsStart;
  double m_fTime = 0.0;
  int m_nFpsFrames = 0;
  float m_fFPS = 0.0f;
  bool m_bPaused = false;
};

}  // namespace orvdx
