// The precise pass timing on a clock the test sets: microseconds with their fraction, the
// average and maximum since the last restart, nothing recorded while paused, 64-bit counts,
// and the two lines the lab prints.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/collision/PassProfiler.h"

namespace {

// The profiler reads time through a plain function pointer and a context pointer, so Read casts
// the context back to the fixture's clock; tests move llNowNs by hand, which makes every measured
// duration exact.
struct FakeClock {
  int64_t llNowNs = 0;
  static int64_t Read(void* pContext) { return static_cast<FakeClock*>(pContext)->llNowNs; }
};

class PassProfilerTest : public ::testing::Test {
 protected:
  // Each profiler made here is handed the address of m_Clock, so all of them read the one clock
  // that Pass advances.
  CPassProfiler MakeProfiler() {
    SPassProfilerDef def;
    def.pfnNowNs = &FakeClock::Read;
    def.pContext = &m_Clock;
    return CPassProfiler(def);
  }
  // One pass of llNs nanoseconds.
  void Pass(CPassProfiler& profiler, int64_t llNs) {
    profiler.Start();
    m_Clock.llNowNs += llNs;
    profiler.Stop();
    m_Clock.llNowNs += 1000000;  // time between passes is not measured
  }
  FakeClock m_Clock;
};

TEST_F(PassProfilerTest, FiguresInMicrosecondsSinceTheLastRestart) {
  struct Case {
    const char* name;
    std::vector<int64_t> before;  // passes before the restart (none: no restart)
    std::vector<int64_t> after;
    double current, average, max;
  };
  // Worked figures: passes of 287400 and 292800 ns are 287.4 and 292.8 us, so current 292.8 (the
  // last), average 290.1 and max 292.8. In the restart case the 5 s and 7 s passes are forgotten,
  // leaving 1.5 and 2.5 us: average 2.0, max 2.5.
  const Case cases[] = {
      {"sub-millisecond passes keep their fraction", {}, {287400, 292800}, 292.8, 290.1, 292.8},
      {"one pass", {}, {512049}, 512.049, 512.049, 512.049},
      {"the maximum is the longest, not the last", {}, {100000, 900000, 200000}, 200.0, 400.0, 900.0},
      {"a restart forgets a slow mode", {5000000000, 7000000000}, {1500, 2500}, 2.5, 2.0, 2.5},
      {"a restart forgets a long maximum", {9000000}, {300}, 0.3, 0.3, 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPassProfiler profiler = MakeProfiler();
    for (int64_t ns : c.before) Pass(profiler, ns);
    // The zero checks that follow hold both for a fresh profiler and for one just restarted.
    if (!c.before.empty()) profiler.Restart();
    EXPECT_EQ(profiler.GetFigures().llPasses, 0);
    EXPECT_EQ(profiler.GetFigures().fMaxUs, 0.0);
    for (int64_t ns : c.after) Pass(profiler, ns);
    const SPassFigures& f = profiler.GetFigures();
    EXPECT_EQ(f.llPasses, static_cast<int64_t>(c.after.size()));
    EXPECT_NEAR(f.fCurrentUs, c.current, 1e-9);
    EXPECT_NEAR(f.fAverageUs, c.average, 1e-9);
    EXPECT_NEAR(f.fMaxUs, c.max, 1e-9);
  }
}

TEST_F(PassProfilerTest, WhilePausedNothingIsRecordedAndTheFiguresStay) {
  CPassProfiler profiler = MakeProfiler();
  Pass(profiler, 4000);
  // Record adds call and pair counts beside the timings; the paused pass and Record(99, 99) below
  // must leave these at 10 and 2.
  profiler.Record(10, 2);
  profiler.SetPaused(true);
  Pass(profiler, 1000000);
  profiler.Record(99, 99);
  const SPassFigures& f = profiler.GetFigures();
  EXPECT_EQ(f.llPasses, 1);
  EXPECT_EQ(f.fCurrentUs, 4.0);
  EXPECT_EQ(f.fAverageUs, 4.0);
  EXPECT_EQ(f.fMaxUs, 4.0);
  EXPECT_EQ(f.llCalls, 10);
  EXPECT_EQ(f.llPairs, 2);
  // Resumed, the average goes on from where it paused.
  profiler.SetPaused(false);
  // An average of 6.0 means (4 + 8) / 2: the 1000 us pass made while paused counted neither as a
  // pass nor in the sum.
  Pass(profiler, 8000);
  EXPECT_EQ(profiler.GetFigures().llPasses, 2);
  EXPECT_EQ(profiler.GetFigures().fAverageUs, 6.0);
  EXPECT_EQ(profiler.GetFigures().fMaxUs, 8.0);
}

TEST_F(PassProfilerTest, ThePassAndCountLines) {
  struct Case {
    int64_t ns;
    int32_t balls;
    int64_t calls, pairs;
    const char* pass;
    const char* counts;
  };
  // Worked numbers: 287400 ns over 10000 balls is 28.74 ns a ball, printed as 28.7; 50 ns is 0.05
  // us, printed as 0.1; zero balls prints 0.0 ns/ball.
  const Case cases[] = {
      {287400, 10000, 10000000000, 559155, "pass 287.4 us  avg 287.4  max 287.4  28.7 ns/ball",
       "calls 10 000 000 000  pairs 559 155"},
      // Counts beyond 2^31 and 2^32 keep every digit.
      {1000, 1, 2147483648, 4294967296, "pass 1.0 us  avg 1.0  max 1.0  1000.0 ns/ball",
       "calls 2 147 483 648  pairs 4 294 967 296"},
      {50, 0, 0, 0, "pass 0.1 us  avg 0.1  max 0.1  0.0 ns/ball", "calls 0  pairs 0"},
      {1234567891, 99999, 999, 1000, "pass 1234567.9 us  avg 1234567.9  max 1234567.9  12345.8 ns/ball",
       "calls 999  pairs 1 000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pass);
    CPassProfiler profiler = MakeProfiler();
    Pass(profiler, c.ns);
    profiler.Record(c.calls, c.pairs);
    EXPECT_EQ(FormatPassLine(profiler.GetFigures(), c.balls), c.pass);
    EXPECT_EQ(FormatCountLine(profiler.GetFigures()), c.counts);
  }
}

// The two 64-bit extremes check every digit and the sign, including the minimum, which has no
// positive counterpart.
TEST(GroupThousands, GroupsOfThreeDigits) {
  const struct {
    int64_t n;
    const char* text;
  } cases[] = {{0, "0"},
               {999, "999"},
               {1000, "1 000"},
               {100000, "100 000"},
               {-1234, "-1 234"},
               {INT64_MAX, "9 223 372 036 854 775 807"},
               {INT64_MIN, "-9 223 372 036 854 775 808"}};
  for (const auto& c : cases) EXPECT_EQ(GroupThousands(c.n), c.text) << c.n;
}

// The real duration is unknown here, so only the pass count and a non-negative time can be
// checked.
TEST_F(PassProfilerTest, ThePlatformClockMeasuresAPass) {
  CPassProfiler profiler;  // the platform's monotonic counter
  profiler.Start();
  profiler.Stop();
  EXPECT_EQ(profiler.GetFigures().llPasses, 1);
  EXPECT_GE(profiler.GetFigures().fCurrentUs, 0.0);
}

}  // namespace
