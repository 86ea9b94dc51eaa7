// The frame clock under a scripted clock: the time moves only when the test says so, and a
// wait of the limiter moves it by the time waited.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "modules/graphics/FrameClock.h"

namespace {

using modules::graphics::CFrameClock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

class CScriptedClock final : public modules::graphics::IFrameClockSource {
 public:
  TimePoint Now() override { return m_now; }
  void Sleep(milliseconds duration) override {
    m_sleeps.push_back(duration);
    m_now += duration;
  }
  void Advance(microseconds duration) { m_now += duration; }

  std::vector<milliseconds> m_sleeps;

 private:
  TimePoint m_now{std::chrono::seconds(1000)};
};

// A frame whose work between BeginFrame and EndFrame takes `work`.
CFrameClock::Frame RunFrame(CFrameClock& clock, CScriptedClock& source, microseconds work) {
  const CFrameClock::Frame frame = clock.BeginFrame();
  source.Advance(work);
  clock.EndFrame();
  return frame;
}

TEST(FrameClock, ElapsedIsTheSpanBetweenFrameStartsAndTimeTheirSum) {
  CScriptedClock source;
  CFrameClock clock(source);
  source.Advance(milliseconds(500));  // before the restart: not counted
  clock.Restart();
  source.Advance(milliseconds(3));
  const struct {
    microseconds work;  // of this frame; the next one's elapsed time
    float elapsed;
    double time;
  } frames[] = {
      {milliseconds(10), 0.003f, 0.003}, {milliseconds(25), 0.010f, 0.013},   {milliseconds(250), 0.025f, 0.038},
      {milliseconds(5), 0.250f, 0.288},  {microseconds(4200), 0.005f, 0.293}, {milliseconds(5), 0.0042f, 0.2972},
  };
  for (size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const CFrameClock::Frame f = RunFrame(clock, source, frames[i].work);
    EXPECT_NEAR(f.fElapsed, frames[i].elapsed, 1e-6);
    EXPECT_NEAR(f.fTime, frames[i].time, 1e-6);
  }
  EXPECT_TRUE(source.m_sleeps.empty());  // every frame took longer than the shortest period
}

TEST(FrameClock, PausedSpansAreNeverCounted) {
  CScriptedClock source;
  CFrameClock clock(source);
  clock.Restart();
  source.Advance(milliseconds(10));
  RunFrame(clock, source, milliseconds(10));  // time 0.010
  clock.SetPaused(true);
  source.Advance(milliseconds(100));
  CFrameClock::Frame f = RunFrame(clock, source, milliseconds(100));
  EXPECT_EQ(f.fElapsed, 0.0f);
  EXPECT_NEAR(f.fTime, 0.010, 1e-6);
  clock.SetPaused(true);  // still paused: no change
  source.Advance(milliseconds(50));
  clock.SetPaused(false);  // the span from here on counts
  source.Advance(milliseconds(20));
  f = RunFrame(clock, source, milliseconds(10));
  EXPECT_NEAR(f.fElapsed, 0.020, 1e-6);
  EXPECT_NEAR(f.fTime, 0.030, 1e-6);
  clock.SetPaused(false);  // not paused: the span goes on
  source.Advance(milliseconds(30));
  f = RunFrame(clock, source, milliseconds(10));
  EXPECT_NEAR(f.fElapsed, 0.040, 1e-6);
  EXPECT_NEAR(f.fTime, 0.070, 1e-6);
}

TEST(FrameClock, AClockThatGoesBackGivesNoElapsedTime) {
  CScriptedClock source;
  CFrameClock clock(source);
  source.Advance(milliseconds(100));
  RunFrame(clock, source, milliseconds(10));
  source.Advance(-milliseconds(50));
  const CFrameClock::Frame f = RunFrame(clock, source, milliseconds(10));
  EXPECT_EQ(f.fElapsed, 0.0f);
  EXPECT_NEAR(f.fTime, 0.100, 1e-6);
}

TEST(FrameClock, FramesPerSecondOverHalfSecondWindows) {
  const struct {
    microseconds period;
    int framesToFirstRate;  // frames until the window reaches half a second
    float fps;
  } cases[] = {
      {milliseconds(10), 50, 100.0f},
      {milliseconds(40), 13, 25.0f},
      {milliseconds(300), 2, 1.0f / 0.3f},
      {milliseconds(700), 1, 1.0f / 0.7f},
      {microseconds(16667), 30, 1.0f / 0.016667f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.period.count()) + " us a frame");
    CScriptedClock source;
    CFrameClock clock(source);
    for (int i = 1; i < c.framesToFirstRate; ++i) RunFrame(clock, source, c.period);
    EXPECT_EQ(clock.GetFPS(), 0.0f);
    RunFrame(clock, source, c.period);
    EXPECT_NEAR(clock.GetFPS(), c.fps, c.fps * 1e-5f);
  }
}

TEST(FrameClock, TheRateFollowsAChangeOfSpeedAndSurvivesARestart) {
  CScriptedClock source;
  CFrameClock clock(source);
  for (int i = 0; i < 50; ++i) RunFrame(clock, source, milliseconds(10));
  EXPECT_NEAR(clock.GetFPS(), 100.0f, 1e-3f);
  // Slower frames: the old rate stays until a whole new window has been measured.
  for (int i = 0; i < 4; ++i) RunFrame(clock, source, milliseconds(100));
  EXPECT_NEAR(clock.GetFPS(), 100.0f, 1e-3f);
  RunFrame(clock, source, milliseconds(100));
  EXPECT_NEAR(clock.GetFPS(), 10.0f, 1e-4f);
  // A restart starts a new window and keeps the rate measured so far.
  for (int i = 0; i < 3; ++i) RunFrame(clock, source, milliseconds(100));
  clock.Restart();
  EXPECT_NEAR(clock.GetFPS(), 10.0f, 1e-4f);
  for (int i = 0; i < 24; ++i) RunFrame(clock, source, milliseconds(20));
  EXPECT_NEAR(clock.GetFPS(), 10.0f, 1e-4f);
  RunFrame(clock, source, milliseconds(20));
  EXPECT_NEAR(clock.GetFPS(), 50.0f, 1e-3f);
}

TEST(FrameClock, TheLimiterWaitsForTheRestOfTheShortestFramePeriod) {
  const struct {
    int maxFps;
    microseconds idle;  // before BeginFrame: not part of the frame
    microseconds work;
    std::vector<milliseconds> sleeps;  // whole milliseconds, rounded down
  } cases[] = {
      {240, microseconds(0), microseconds(0), {milliseconds(4)}},  // 1/240 s is 4166 us
      {240, milliseconds(10), milliseconds(1), {milliseconds(3)}},
      {240, microseconds(0), microseconds(3166), {milliseconds(1)}},
      {240, microseconds(0), microseconds(3167), {milliseconds(0)}},
      {240, microseconds(0), microseconds(4166), {}},
      {240, microseconds(0), milliseconds(20), {}},
      {60, microseconds(0), milliseconds(2), {milliseconds(14)}},  // 16666 us
      {1000, microseconds(0), microseconds(0), {milliseconds(1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxFps) + " fps, " + std::to_string(c.work.count()) + " us of work");
    CScriptedClock source;
    CFrameClock clock(source, c.maxFps);
    source.Advance(c.idle);
    RunFrame(clock, source, c.work);
    EXPECT_EQ(source.m_sleeps, c.sleeps);
  }
}

TEST(FrameClock, FastFramesAreHeldNearTheLimit) {
  CScriptedClock source;
  CFrameClock clock(source);
  float elapsed = 0.0f;
  for (int i = 0; i < 300; ++i) elapsed = RunFrame(clock, source, microseconds(100)).fElapsed;
  // 0.1 ms of work and a wait of 4 ms: 4.1 ms a frame, about 244 frames a second.
  EXPECT_NEAR(elapsed, 0.0041f, 1e-6f);
  EXPECT_NEAR(clock.GetFPS(), 1.0f / 0.0041f, 0.01f);
}

}  // namespace
