/*
 * Implements the e2e helpers: opening and answering the game's boxes through xdotool, reading ball
 * pixels and radio marks from screenshots, and waiting for changing frames. The GameWindowTest
 * steps build on them: tests call SetUp, then UseSharedDisplay, then StartGame, which sets m_Main
 * for the screenshot helpers. TearDown saves m_Shot only if the test failed, then kills the game.
 */
#include "tests/e2e/E2ESupport.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace e2e {

std::optional<XWindow> OpenQuitPrompt(const XWindow& main) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    Shell("xdotool windowfocus --sync " + main.id + " 2>/dev/null");
    Shell("xdotool keydown Escape");
    // The wait grows with each attempt (3, 6, 9, then 12 s), and Escape stays held through it,
    // because keyup comes only after the wait.
    std::optional<XWindow> prompt = WaitForWindow(kPromptCaption, 3.0 + 3.0 * attempt);
    Shell("xdotool keyup Escape");
    if (prompt) return prompt;
    // Right after a prompt was answered No, Escape counts as released only after 0.3 s of
    // frames; a hold that began earlier is still the answered press. Frames are long under
    // load, at many balls: each pause is longer.
    Sleep(0.5 + 1.5 * attempt);
  }
  return std::nullopt;
}

bool Answer(const XWindow& box, const char* key) {
  if (!WaitForViewable(box, 10.0)) return false;
  Shell(std::string("xdotool key --window ") + box.id + " " + key);
  // Polls 100 times at 0.1 s, so about 10 s, matching the header's promise.
  for (int i = 0; i < 100; ++i) {
    if (!WindowExists(box)) return true;
    Sleep(0.1);
  }
  return false;
}

int BallPixels(const Image& shot) {
  // Counts from row 60 down, then subtracts the 140 by 140 box from (430, 370) to (570, 510)
  // around the tree.
  return shot.Count(0, 60, shot.width, shot.height, IsBall) - shot.Count(430, 370, 570, 510, IsBall);
}

bool WaitForFrames(const XWindow& window, int frames, double timeoutSeconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  Image last = Screenshot(window);
  int seen = 0;
  while (seen < frames && std::chrono::steady_clock::now() < end) {
    Sleep(0.05);
    Image now = Screenshot(window);
    // A zero width marks a failed screenshot. Comparing with the previous shot, not the first,
    // counts each new picture once.
    if (now.width > 0 && now.rgb != last.rgb) ++seen;
    last = std::move(now);
  }
  return seen >= frames;
}

bool RadioChecked(const Image& shot, int y) {
  // The mark reads as checked when more than 4 pixels of the 18 by 20 glyph box have blue
  // exceeding red by over 80.
  return shot.Count(10, y, 28, y + 20, [](Rgb p) { return p.b > p.r + 80; }) > 4;
}

void GameWindowTest::SetUp() {
  const char* bin = std::getenv("ORV_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  m_BinDir = bin;
  ASSERT_TRUE(std::filesystem::exists(m_BinDir + "/Kugelsturm"));
}

void GameWindowTest::TearDown() {
  // Without a screenshot (width 0) there is nothing to save.
  if (HasFailure() && m_Shot.width > 0) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    SavePpm(m_Shot, std::string("e2e_failed_") + info->name() + ".ppm");
  }
  m_Game.Kill();
}

void GameWindowTest::UseSharedDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  ASSERT_TRUE(HoldDisplay(10.0)) << "cannot connect to the X display";
  // No window of an earlier run may be mistaken for ours.
  ASSERT_TRUE(WaitForNoWindow(kMainTitle, 10.0)) << "a game window is still open";
}

void GameWindowTest::StartGame(const std::string& dir, bool waitForBalls, const std::vector<std::string>& args,
                               const std::vector<std::string>& env) {
  m_RunDir = dir;
  ASSERT_TRUE(m_Game.Start(dir + "/Kugelsturm", dir, true, "", args, env));
  const std::optional<XWindow> main = WaitForWindow(kMainTitle, 20.0);
  ASSERT_TRUE(main.has_value()) << "no window; stderr:\n" << m_Game.Stderr();
  m_Main = *main;
  if (waitForBalls) {
    ASSERT_TRUE(WaitForShot([](const Image& s) { return BallPixels(s) > 500; }, 20.0)) << "no balls drawn";
  }
}

}  // namespace e2e
