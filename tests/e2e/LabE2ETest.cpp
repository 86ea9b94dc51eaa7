// The lab's keys in the real program under an X display: pause and resume, the broad-phase
// view while paused, Up to the largest ball count with the slider following, the next layout,
// and the sweep in the window with its progress and then its chart; the statistics stay where
// they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/E2ESupport.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;
using e2e::Image;
using e2e::Rgb;

namespace {

// Pixels that differ between two screenshots in the field below the statistics' backdrop and
// away from the tree (its leaves stir while it grows).
int FieldDifference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (int y = 320; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (x >= 430 && x < 570 && y >= 370 && y < 510) continue;
      const Rgb p = a.At(x, y), q = b.At(x, y);
      n += p.r != q.r || p.g != q.g || p.b != q.b;
    }
  return n;
}

bool IsDark(Rgb p) { return p.r < 80 && p.g < 80 && p.b < 80; }

// The most ball pixels in any 64 x 64 block of the field below the statistics.
int DensestBlock(const Image& s) {
  int nMost = 0;
  for (int y = 320; y + 64 <= s.height; y += 32)
    for (int x = 0; x + 64 <= s.width; x += 32) nMost = std::max(nMost, s.Count(x, y, x + 64, y + 64, e2e::IsBall));
  return nMost;
}
// Ball pixels in the middle of the field, between the head-on stream's bands, away from the tree.
int MiddleBallPixels(const Image& s) {
  return s.Count(300, 320, 900, s.height, e2e::IsBall) - s.Count(430, 370, 570, 510, e2e::IsBall);
}
bool IsThumb(Rgb p) { return p.b > p.r + 60; }
// The progress bar's fill.
bool IsProgressBlue(Rgb p) { return p.r < 70 && p.g > 50 && p.g < 110 && p.b > 170; }

class LabE2E : public e2e::GameWindowTest {
 protected:
  void SetUp() override {
    GameWindowTest::SetUp();
    if (HasFatalFailure()) return;
    UseSharedDisplay();
  }
  void Start(const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {}) {
    StartGame(m_BinDir, true, args, env);
    ASSERT_TRUE(e2e::WaitForViewable(m_Main, 10.0));
    // The tree has grown: the field changes only where balls move.
    e2e::Sleep(1.5);
  }
  void Key(const std::string& key) { e2e::Shell("xdotool key --window " + m_Main.id + " " + key); }
  // Presses key and waits until the field differs from before by more than nPixels.
  bool KeyChangesField(const std::string& key, int nPixels) {
    const Image before = e2e::Screenshot(m_Main);
    Key(key);
    return WaitForShot([&](const Image& s) { return FieldDifference(before, s) > nPixels; }, 10.0);
  }
  // Waits until two screenshots 0.5 s apart show the same field.
  bool FieldStandsStill() {
    for (int i = 0; i < 20; ++i) {
      const Image a = e2e::Screenshot(m_Main);
      e2e::Sleep(0.5);
      m_Shot = e2e::Screenshot(m_Main);
      if (FieldDifference(a, m_Shot) == 0) return true;
    }
    return false;
  }
};

TEST_F(LabE2E, PFreezesTheFieldAndPAgainMovesIt) {
  Start();
  const Image a = e2e::Screenshot(m_Main);
  e2e::Sleep(0.5);
  EXPECT_GT(FieldDifference(a, e2e::Screenshot(m_Main)), 50) << "the balls do not move before P";
  Key("p");
  ASSERT_TRUE(FieldStandsStill()) << "P froze nothing";
  const Image frozen = m_Shot;
  e2e::Sleep(1.0);
  EXPECT_EQ(FieldDifference(frozen, e2e::Screenshot(m_Main)), 0);
  Key("p");
  EXPECT_TRUE(WaitForShot([&](const Image& s) { return FieldDifference(frozen, s) > 50; }, 10.0)) << "P did not resume";
}

TEST_F(LabE2E, GShowsTheBroadPhaseWhilePausedAndNStepsOnce) {
  Start();
  Key("p");
  ASSERT_TRUE(FieldStandsStill());
  // The clustering's boxes and the contact pairs over the standing field.
  EXPECT_TRUE(KeyChangesField("g", 200)) << "G changed nothing";
  ASSERT_TRUE(FieldStandsStill());
  EXPECT_TRUE(KeyChangesField("g", 200)) << "G again did not hide the view";
  ASSERT_TRUE(FieldStandsStill());
  // One step moves the balls once, and then they stand again.
  EXPECT_TRUE(KeyChangesField("n", 20)) << "N did not step";
  EXPECT_TRUE(FieldStandsStill());
}

TEST_F(LabE2E, UpReachesTheLargestCountAndTheSliderShowsIt) {
  Start({}, {});
  // The slider starts at its left end.
  EXPECT_GT(m_Shot.Count(295, 5, 325, 25, IsThumb), 10);
  // Grid mode keeps the frames quick at the larger counts.
  Click(18, 80);
  for (int i = 0; i < 11; ++i) {
    Key("Up");
    e2e::Sleep(0.3);
  }
  EXPECT_TRUE(WaitForShot([](const Image& s) { return s.Count(925, 5, 960, 25, IsThumb) > 10; }, 20.0))
      << "the slider's thumb is not at its right end";
  EXPECT_EQ(m_Shot.Count(295, 5, 325, 25, IsThumb), 0);
  // 99999 balls cover the field.
  EXPECT_GT(e2e::BallPixels(m_Shot), 150000);
  // Down steps back: the thumb leaves the right end.
  Key("Down");
  EXPECT_TRUE(WaitForShot([](const Image& s) { return s.Count(925, 5, 960, 25, IsThumb) == 0; }, 20.0));
}

TEST_F(LabE2E, LChangesTheLayoutAndTheStatisticsStayInPlace) {
  Start();
  Key("p");
  ASSERT_TRUE(FieldStandsStill());
  const Image uniform = m_Shot;
  // Clumps: half the balls gather in 20 dense discs.
  EXPECT_TRUE(KeyChangesField("l", 2000)) << "L changed nothing";
  ASSERT_TRUE(FieldStandsStill());
  EXPECT_GT(DensestBlock(m_Shot), 2 * DensestBlock(uniform));
  // The seed's statistics keep their rows: "ave" at 120, the counters at 180, 200, 220.
  for (int y : {120, 180, 200, 220}) EXPECT_GT(m_Shot.Count(10, y, 120, y + 18, IsDark), 40) << "row " << y;
  // The head-on stream: two bands at the field's ends, nothing between them.
  EXPECT_TRUE(KeyChangesField("l", 2000)) << "the second L changed nothing";
  ASSERT_TRUE(FieldStandsStill());
  EXPECT_GT(MiddleBallPixels(uniform), 500);
  EXPECT_EQ(MiddleBallPixels(m_Shot), 0);
  // Resumed, the bands fly toward each other: the middle fills.
  Key("p");
  EXPECT_TRUE(WaitForShot([](const Image& s) { return MiddleBallPixels(s) > 100; }, 30.0));
}

TEST_F(LabE2E, SShowsProgressThenTheChartAndWritesTheSweep) {
  CScratchDir state;
  Start({"--modes", "brute,grid", "--balls", "8000,16000", "--frames", "60"},
        {"XDG_STATE_HOME=" + state.Path().string()});
  const int x0 = m_Main.width / 2 - 230, y0 = m_Main.height / 2 + 1;
  Key("s");
  EXPECT_TRUE(
      WaitForShot([&](const Image& s) { return s.Count(x0, y0, x0 + 460, y0 + 18, IsProgressBlue) > 30; }, 30.0))
      << "no progress bar";
  // The chart's frame: a dark column at its left edge below the statistics.
  const auto chartShown = [](const Image& s) { return s.Count(70, 360, 71, 660, IsDark) > 290; };
  EXPECT_TRUE(WaitForShot(chartShown, 180.0)) << "no chart after the sweep";
  fs::path written;
  for (const auto& entry : fs::directory_iterator(state.Path() / "kugelsturm"))
    if (entry.path().extension() == ".csv") written = entry.path();
  ASSERT_FALSE(written.empty());
  EXPECT_TRUE(fs::exists(fs::path(written).replace_extension(".svg")));
  EXPECT_NE(e2e::ReadFile(written.string()).find("brute,16000,60,"), std::string::npos);
  EXPECT_NE(m_Game.Stdout().find(written.string()), std::string::npos);
  // C closes the chart.
  Key("c");
  EXPECT_TRUE(WaitForShot([&](const Image& s) { return !chartShown(s); }, 10.0));
}

}  // namespace
