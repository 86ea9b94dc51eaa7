// The real program with the real modules in a real window (Xvfb): what the user sees, what
// the dialog does, the quit prompt, a resize, a missing module and a missing display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <signal.h>
#include <unistd.h>

#include "tests/e2e/E2ESupport.h"

namespace fs = std::filesystem;
using e2e::Image;
using e2e::kLogName;
using e2e::kMainTitle;
using e2e::kPromptCaption;
using e2e::Rgb;
using e2e::XWindow;

namespace {

using e2e::BallPixels;
using e2e::IsBall;
using e2e::IsGreen;
bool IsBlueText(Rgb p) { return p.b > 170 && p.r < 90 && p.g < 90; }
bool IsDark(Rgb p) { return p.r < 80 && p.g < 80 && p.b < 80; }

class GameE2E : public e2e::GameWindowTest {
 protected:
  void SetUp() override {
    GameWindowTest::SetUp();
    if (HasFatalFailure()) return;
    UseSharedDisplay();
  }

  // Starts the program in dir (the build's bin folder unless a copy is given) without the logs
  // of an earlier run, and waits for its window and for balls in it.
  void StartGame(const std::string& dir = "") {
    const std::string run = dir.empty() ? m_BinDir : dir;
    fs::remove(run + "/" + kLogName);
    fs::remove(run + "/Log_OrvInputDevice.txt");
    GameWindowTest::StartGame(run);
  }

  void QuitWithYes() {
    const std::optional<XWindow> prompt = OpenQuitPrompt();
    ASSERT_TRUE(prompt.has_value()) << "Escape opened no prompt";
    ASSERT_TRUE(Answer(*prompt, "Return")) << "one Return did not answer the box";
  }

  std::string Log() const { return e2e::ReadFile(m_RunDir + "/" + kLogName); }
};

TEST_F(GameE2E, TheWindowShowsBallsDialogTreeAndStatistics) {
  StartGame();
  // The tree grows on "SHOW" over its first frames: wait until it stands.
  EXPECT_TRUE(WaitForShot([](const Image& shot) { return shot.Count(450, 380, 550, 470, IsGreen) > 800; }, 10.0));
  const Image& s = m_Shot;
  EXPECT_GT(BallPixels(s), 2000);
  // The six radio buttons at x 10, y 10 / 30 / ... / 110: each glyph has its outline, and only
  // the second (" recursive dimensional clustering") its blue mark.
  const auto outline = [](Rgb p) { return p.r < 130 && p.g < 130 && p.b < 140; };
  for (int y : {10, 30, 50, 70, 90, 110}) {
    EXPECT_GT(s.Count(10, y, 28, y + 20, outline), 20) << "radio button at y " << y;
    if (y != 30) {
      EXPECT_EQ(s.Count(10, y, 28, y + 20, IsBlueText), 0) << "radio button at y " << y;
    }
  }
  EXPECT_GT(s.Count(10, 30, 28, 50, [](Rgb p) { return p.b > p.r + 80; }), 4);
  // Their texts right of the glyphs (the last one's lower half beside "ave").
  for (int y : {10, 30, 50, 70, 90, 110}) EXPECT_GT(s.Count(30, y, 150, y + 10, IsDark), 15) << "text at y " << y;
  // The slider track along x 300 .. 950 at y 10 .. 20.
  EXPECT_GT(s.Count(320, 10, 940, 20, [](Rgb p) { return std::abs(p.r - p.b) < 40 && p.r < 190 && p.r > 100; }), 600);
  // The check box at (900, 20), checked (blue tick), and its label.
  EXPECT_GT(s.Count(900, 20, 918, 40, outline), 20);
  EXPECT_GT(s.Count(900, 20, 918, 40, [](Rgb p) { return p.b > p.r + 80; }), 4);
  EXPECT_GT(s.Count(920, 20, 1000, 40, IsDark), 20);
  // The tree, grown, above its foot at (500, 500).
  EXPECT_GT(s.Count(450, 380, 550, 470, IsGreen), 800);
  // Statistics in black: "ave" at y 120, "Calls" 180, "Collisions" 200, "RDC Subdivision" 220,
  // "Balls" at (200, 25), "fps" at (200, 5).
  for (int y : {120, 180, 200, 220}) EXPECT_GT(s.Count(10, y, 160, y + 20, IsDark), 40) << "statistics at y " << y;
  EXPECT_GT(s.Count(200, 25, 320, 45, IsDark), 40) << "Balls";
  EXPECT_GT(s.Count(200, 5, 280, 25, IsDark), 30) << "fps";
  // No "brute force checked" in the default mode.
  EXPECT_EQ(s.Count(10, 140, 160, 156, IsBlueText), 0);

  QuitWithYes();
  ASSERT_EQ(m_Game.WaitForExit(20.0), std::optional<int>(0)) << m_Game.Stderr();
  const std::string log = Log();
  const size_t first = log.find("<li>"), second = log.find("<li>", first + 1);
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_NE(log.substr(first, second - first).find("CGame::CGame()"), std::string::npos) << log;
  EXPECT_NE(log.substr(second, log.find("<li>", second + 1) - second).find("CGame() created"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("#7f0000"), std::string::npos) << "a failure entry:\n" << log;
}

TEST_F(GameE2E, BruteForceRadioButtonAndBallsVisibleCheckBox) {
  StartGame();
  Click(18, 20);  // " brute force"
  EXPECT_TRUE(WaitForShot([](const Image& s) { return s.Count(10, 140, 160, 156, IsBlueText) > 40; }, 20.0))
      << "no \"brute force checked\"";
  EXPECT_GT(m_Shot.Count(10, 10, 28, 30, [](Rgb p) { return p.b > p.r + 80; }), 4);  // its mark moved

  // "Balls visible" off: the balls go, and the tree drops its leaves ("DROP").
  const auto crown = [](const Image& s) { return s.Count(450, 380, 550, 470, IsGreen); };
  Click(908, 30);
  EXPECT_TRUE(WaitForShot([](const Image& s) { return BallPixels(s) == 0; }, 20.0))
      << "balls still drawn: " << BallPixels(m_Shot);
  EXPECT_TRUE(WaitForShot([&](const Image& s) { return crown(s) < 100; }, 20.0)) << "tree kept its leaves";
  // And on again: the balls come back and the tree grows anew ("SHOW").
  Click(908, 30);
  EXPECT_TRUE(WaitForShot([](const Image& s) { return BallPixels(s) > 2000; }, 20.0))
      << "balls not back: " << BallPixels(m_Shot);
  EXPECT_TRUE(WaitForShot([&](const Image& s) { return crown(s) > 800; }, 20.0)) << "tree did not grow again";

  QuitWithYes();
  EXPECT_EQ(m_Game.WaitForExit(20.0), std::optional<int>(0)) << m_Game.Stderr();
}

// Black text and its grey edges; not the dark red rim of a ball in the same rows.
bool IsTextGrey(Rgb p) { return IsDark(p) && std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) < 30; }

// Right end of the dark text in a band of rows (-1 when there is none).
int RightmostDark(const Image& s, int y0, int y1) {
  for (int x = 400; x >= 0; --x)
    if (s.Count(x, y0, x + 1, y1, IsTextGrey) > 0) return x;
  return -1;
}

TEST_F(GameE2E, UniformGridRadioButtonShowsItsCountersAndTheBallsMoveOn) {
  StartGame();
  // Clustering at start: "RDC Subdivision: " with a count of two digits or more.
  const int clusteringEnd = RightmostDark(m_Shot, 220, 238);
  ASSERT_GT(clusteringEnd, 100);
  Click(18, 80);  // " uniform grid"
  // The grid subdivides nothing: "RDC Subdivision: 0" ends at least one digit earlier.
  EXPECT_TRUE(WaitForShot([&](const Image& s) { return RightmostDark(s, 220, 238) < clusteringEnd - 4; }, 20.0))
      << "subdivision count still as long as before";
  EXPECT_GT(m_Shot.Count(10, 70, 28, 90, [](Rgb p) { return p.b > p.r + 80; }), 4);  // its mark moved
  EXPECT_EQ(m_Shot.Count(10, 140, 300, 156, IsBlueText), 0) << "neither \"brute force checked\" nor an error";
  EXPECT_GT(RightmostDark(m_Shot, 180, 198), 60) << "no Calls";
  EXPECT_GT(RightmostDark(m_Shot, 200, 218), 60) << "no Collisions";
  // The balls keep moving (and bouncing) under the grid's test.
  const Image before = m_Shot;
  EXPECT_TRUE(WaitForShot(
      [&](const Image& s) {
        int changed = 0;
        for (int y = 260; y < s.height && y < before.height; y += 2)
          for (int x = 0; x < s.width && x < before.width; x += 2)
            changed += IsBall(s.At(x, y)) != IsBall(before.At(x, y));
        return changed > 200;
      },
      20.0));
  QuitWithYes();
  EXPECT_EQ(m_Game.WaitForExit(20.0), std::optional<int>(0)) << m_Game.Stderr();
}

// Whether the radio button at (10, y) shows its blue mark.
bool RadioMarked(const Image& s, int y) {
  return s.Count(10, y, 28, y + 20, [](Rgb p) { return p.b > p.r + 80; }) > 4;
}

// Sort and sweep and the dynamic AABB tree, each selected by its radio button: its mark shows
// alone, and its statistics are a pair mode's: no subdivisions, and candidate pairs tested
// (more digits than the pairs found) and pairs found (two digits or more at 1000 balls), each
// longer than the "0" that no collision check shows.
TEST_F(GameE2E, SortAndSweepAndTreeRadioButtonsRunTheirModesWithPlausibleCounters) {
  StartGame();
  const int clusteringEnd = RightmostDark(m_Shot, 220, 238);
  ASSERT_GT(clusteringEnd, 100);
  Click(18, 60);  // " no collision check": "Calls: 0", "Collisions: 0"
  ASSERT_TRUE(WaitForShot([](const Image& s) { return RadioMarked(s, 50) && !RadioMarked(s, 30); }, 20.0));
  e2e::Sleep(1.0);
  ASSERT_TRUE(WaitForShot([](const Image&) { return true; }, 5.0));
  const int callsZeroEnd = RightmostDark(m_Shot, 180, 198), collisionsZeroEnd = RightmostDark(m_Shot, 200, 218);
  ASSERT_GT(callsZeroEnd, 60);
  ASSERT_GT(collisionsZeroEnd, callsZeroEnd);
  const struct {
    const char* name;
    int y;
  } radios[] = {{"sort and sweep", 90}, {"dynamic AABB tree", 110}};
  for (const auto& radio : radios) {
    SCOPED_TRACE(radio.name);
    Click(18, radio.y + 10);
    EXPECT_TRUE(WaitForShot(
        [&](const Image& s) {
          const int calls = RightmostDark(s, 180, 198) - callsZeroEnd;
          const int collisions = RightmostDark(s, 200, 218) - collisionsZeroEnd;
          return RadioMarked(s, radio.y) && RightmostDark(s, 220, 238) < clusteringEnd - 4 && collisions > 6 &&
                 calls > collisions + 6;
        },
        20.0))
        << "mark " << RadioMarked(m_Shot, radio.y) << ", subdivision text ends at " << RightmostDark(m_Shot, 220, 238)
        << ", calls beyond a 0 by " << RightmostDark(m_Shot, 180, 198) - callsZeroEnd << ", collisions by "
        << RightmostDark(m_Shot, 200, 218) - collisionsZeroEnd;
    for (int y : {10, 30, 50, 70, 90, 110})
      if (y != radio.y) {
        EXPECT_FALSE(RadioMarked(m_Shot, y)) << "radio button at y " << y;
      }
    EXPECT_EQ(m_Shot.Count(10, 140, 300, 156, IsBlueText), 0) << "neither \"brute force checked\" nor an error";
  }
  QuitWithYes();
  EXPECT_EQ(m_Game.WaitForExit(20.0), std::optional<int>(0)) << m_Game.Stderr();
}

// The dialog is built anew at every device reset; the radio buttons show the mode that runs:
// after a resize, and after the emergency switch has turned testing off.
TEST_F(GameE2E, RadioButtonsShowTheRunningModeAfterAResizeAndTheEmergencySwitch) {
  StartGame();
  const int clusteringEnd = RightmostDark(m_Shot, 220, 238);
  ASSERT_GT(clusteringEnd, 100);
  Click(18, 80);  // " uniform grid"
  ASSERT_TRUE(WaitForShot([](const Image& s) { return RadioMarked(s, 70) && !RadioMarked(s, 30); }, 20.0));

  e2e::Shell("xdotool windowmove " + m_Main.id + " 0 0");
  e2e::Shell("xdotool windowsize " + m_Main.id + " 1300 1000");
  ASSERT_TRUE(WaitForShot([](const Image& s) { return s.width == 1300 && s.height == 1000; }, 20.0));
  // The rebuilt dialog (its skin drawn again) marks the grid, not the clustering, and the
  // statistics are the grid's: "RDC Subdivision: 0", and calls and collisions counted.
  EXPECT_TRUE(WaitForShot(
      [&](const Image& s) {
        return RadioMarked(s, 70) && !RadioMarked(s, 30) && RightmostDark(s, 220, 238) < clusteringEnd - 4 &&
               RightmostDark(s, 180, 198) > 60 && RightmostDark(s, 200, 218) > 60;
      },
      20.0))
      << "grid mark " << RadioMarked(m_Shot, 70) << ", clustering mark " << RadioMarked(m_Shot, 30)
      << ", subdivision text ends at " << RightmostDark(m_Shot, 220, 238);
  for (int y : {10, 30, 50}) EXPECT_FALSE(RadioMarked(m_Shot, y)) << "radio button at y " << y;

  // Brute force over every ball: well below 3 frames per second. A frame of more than 4.5 s
  // (the program held for 6 s) then switches testing off.
  Click(18, 20);  // " brute force"
  ASSERT_TRUE(WaitForShot([](const Image& s) { return RadioMarked(s, 10); }, 20.0));
  Click(950, 15);   // the slider's end: 99999 balls
  e2e::Sleep(4.0);  // a few slow frames: the rate falls below 3
  ASSERT_EQ(::kill(m_Game.Pid(), SIGSTOP), 0);
  e2e::Sleep(6.0);
  ASSERT_EQ(::kill(m_Game.Pid(), SIGCONT), 0);
  EXPECT_TRUE(WaitForShot([](const Image& s) { return RadioMarked(s, 50) && !RadioMarked(s, 10); }, 30.0))
      << "\" no collision check\" not selected";
  // Testing is off: no "brute force checked", calls 0.
  EXPECT_TRUE(WaitForShot([](const Image& s) { return s.Count(10, 140, 160, 156, IsBlueText) == 0; }, 20.0));

  QuitWithYes();
  EXPECT_EQ(m_Game.WaitForExit(30.0), std::optional<int>(0)) << m_Game.Stderr();
}

TEST_F(GameE2E, EscapeAsksNoResumesYesEndsTheProgram) {
  StartGame();
  std::optional<XWindow> prompt = OpenQuitPrompt();
  ASSERT_TRUE(prompt.has_value());
  ASSERT_TRUE(Answer(*prompt, "Escape")) << "one Escape did not answer the box";  // No
  ASSERT_TRUE(e2e::WaitForNoWindow(kPromptCaption, 10.0));
  // The game runs on: the balls move between two screenshots, and no prompt comes back.
  const Image before = e2e::Screenshot(m_Main);
  e2e::Sleep(1.0);
  const Image after = e2e::Screenshot(m_Main);
  ASSERT_EQ(before.rgb.size(), after.rgb.size());
  EXPECT_NE(before.rgb, after.rgb);
  EXPECT_TRUE(m_Game.Running());
  for (const XWindow& w : e2e::ListWindows()) EXPECT_NE(w.name, kPromptCaption);

  prompt = OpenQuitPrompt();
  ASSERT_TRUE(prompt.has_value());
  ASSERT_TRUE(Answer(*prompt, "Return")) << "one Return did not answer the box";  // Yes
  EXPECT_EQ(m_Game.WaitForExit(20.0), std::optional<int>(0)) << m_Game.Stderr();
  EXPECT_TRUE(e2e::WaitForNoWindow(kMainTitle, 5.0));
}

TEST_F(GameE2E, ResizingLosesAndResetsTheDeviceOnce) {
  StartGame();
  const int oldWidth = m_Main.width;
  // At the screen's corner the whole larger window is on screen, so screenshots see all of it.
  e2e::Shell("xdotool windowmove " + m_Main.id + " 0 0");
  e2e::Shell("xdotool windowsize " + m_Main.id + " 1300 1000");
  ASSERT_TRUE(WaitForShot([](const Image& s) { return s.width == 1300 && s.height == 1000; }, 20.0));
  // The new ball world fills the larger back buffer, also beyond the old width.
  ASSERT_TRUE(
      WaitForShot([oldWidth](const Image& s) { return s.Count(oldWidth + 5, 60, 1200, 900, IsBall) > 20; }, 20.0));
  // The dialog was rebuilt for the new size and still answers.
  Click(908, 30);
  EXPECT_TRUE(WaitForShot([](const Image& s) { return BallPixels(s) == 0; }, 20.0));
  Click(908, 30);
  EXPECT_TRUE(WaitForShot([](const Image& s) { return BallPixels(s) > 2000; }, 20.0));

  QuitWithYes();
  ASSERT_EQ(m_Game.WaitForExit(20.0), std::optional<int>(0)) << m_Game.Stderr();
  EXPECT_EQ(e2e::CountOf(Log(), "GameApp->OnLostDevice sucessfull"), 1u) << Log();
  // The input device was initialised again, with the mouse cage of the new size.
  EXPECT_EQ(e2e::CountOf(e2e::ReadFile(m_RunDir + "/Log_OrvInputDevice.txt"), "calling initialization"), 2u);
}

TEST_F(GameE2E, WithoutTheGeneralModuleTheGameRunsAndReportsAtExit) {
  const fs::path dir = fs::temp_directory_path() / ("kugelsturm_nogen_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(m_BinDir)) {
    const std::string name = entry.path().filename().string();
    if (name == "Kugelsturm" || (entry.path().extension() == ".dll" && name != "Orv_GEN.dll"))
      fs::copy(entry.path(), dir / name);
  }
  fs::copy(m_BinDir + "/media", dir / "media", fs::copy_options::recursive);
  ASSERT_FALSE(fs::exists(dir / "Orv_GEN.dll"));

  StartGame(dir.string());
  EXPECT_GT(BallPixels(m_Shot), 2000);
  QuitWithYes();
  const std::optional<XWindow> box = e2e::WaitForWindow("ReleaseGENDevice()", 20.0);
  ASSERT_TRUE(box.has_value()) << "no ReleaseGENDevice() box";
  ASSERT_TRUE(Answer(*box, "Return")) << "one Return did not answer the box";
  EXPECT_EQ(m_Game.WaitForExit(20.0), std::optional<int>(0)) << m_Game.Stderr();
  fs::remove_all(dir);
}

TEST_F(GameE2E, WithoutADisplayTheGermanMessageGoesToStderr) {
  m_RunDir = m_BinDir;
  ASSERT_TRUE(m_Game.Start(m_BinDir + "/Kugelsturm", m_BinDir, /*withDisplay=*/false));
  ASSERT_EQ(m_Game.WaitForExit(30.0), std::optional<int>(0)) << m_Game.Stderr();
  EXPECT_NE(m_Game.Stderr().find("Orv-Engine konnte nicht initialisiert werden, Anwendung wird geschlossen."),
            std::string::npos)
      << m_Game.Stderr();
  for (const XWindow& w : e2e::ListWindows()) EXPECT_NE(w.name, kMainTitle);
}

}  // namespace
