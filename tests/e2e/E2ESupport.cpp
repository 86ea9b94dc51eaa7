#include "tests/e2e/E2ESupport.h"

#include <cstdlib>
#include <filesystem>

namespace e2e {

std::optional<XWindow> OpenQuitPrompt(const XWindow& main) {
  Shell("xdotool windowfocus --sync " + main.id + " 2>/dev/null");
  Shell("xdotool keydown Escape");
  std::optional<XWindow> prompt = WaitForWindow(kPromptCaption, 15.0);
  Shell("xdotool keyup Escape");
  return prompt;
}

void Answer(const XWindow& box, const char* key) {
  WaitForViewable(box, 10.0);
  for (int attempt = 0; attempt < 10; ++attempt) {
    Shell("xdotool key --window " + box.id + " " + key);
    for (int i = 0; i < 15; ++i) {
      if (!WindowExists(box)) return;
      Sleep(0.1);
    }
  }
}

int BallPixels(const Image& shot) {
  return shot.Count(0, 60, shot.width, shot.height, IsBall) - shot.Count(430, 370, 570, 510, IsBall);
}

void GameWindowTest::SetUp() {
  const char* bin = std::getenv("ORV_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  m_BinDir = bin;
  ASSERT_TRUE(std::filesystem::exists(m_BinDir + "/Kugelsturm"));
}

void GameWindowTest::TearDown() {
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
