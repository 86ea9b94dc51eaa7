// Driving the real game under an X display: its names, its quit prompt and its message boxes,
// on top of the shared X session helpers (which e2e:: names too).
#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/XSession.h"

namespace e2e {

using namespace xtest;

// The game's names: its main window's title, the quit prompt's caption, its event log.
inline constexpr const char* kMainTitle = "Brunsel";
inline constexpr const char* kPromptCaption = "Kugelsturm";
inline constexpr const char* kLogName = "RDC Test.html";

// Holds Escape on the focused game window until the quit prompt shows, then lets go; a hold
// that shows none is let go and tried again, longer (up to 22 s in all). The prompt, or
// nothing.
std::optional<XWindow> OpenQuitPrompt(const XWindow& main);
// Answers a box by one press and release of a key sent to the box once it is viewable:
// Return picks Yes (or OK), Escape picks No. True when the box closed within 10 s; the
// caller checks what the answer did.
[[nodiscard]] bool Answer(const XWindow& box, const char* key);

// Colours of the game's pictures in a screenshot: a ball's red, the tree's green.
inline bool IsBall(Rgb p) { return p.r > 140 && p.g < 90 && p.b < 90; }
inline bool IsGreen(Rgb p) { return p.g > p.r + 40 && p.g > p.b + 40; }
// Ball pixels below the dialog row, leaving out the box of the tree (foot at (500, 500)).
int BallPixels(const Image& shot);
// Waits until the window has shown `frames` new pictures (screenshots that differ from the
// one before; balls move in every frame), up to timeoutSeconds; true when it has.
bool WaitForFrames(const XWindow& window, int frames, double timeoutSeconds);
// The mark of a radio button of the game's dialog (skinned look) in the row at y.
bool RadioChecked(const Image& shot, int y);

// Base of the tests that run the game in a window: the build's bin folder, the game's process,
// its main window and the last screenshot, which TearDown keeps next to the test program
// (e2e_failed_<test>.ppm) when the test failed.
class GameWindowTest : public ::testing::Test {
 protected:
  // Fails without ORV_BIN_DIR or without the program in it.
  void SetUp() override;
  // Keeps the screenshot of a failed test, then ends the game.
  void TearDown() override;
  // For tests on the display of the test run: skips without DISPLAY; fails when the display
  // cannot be held or a game window of an earlier run is still open.
  void UseSharedDisplay();
  // Starts <dir>/Kugelsturm with dir as its current directory and waits for its main window;
  // with waitForBalls also until balls are drawn.
  // args and env (NAME=value) go to the program's command line and environment.
  void StartGame(const std::string& dir, bool waitForBalls = true, const std::vector<std::string>& args = {},
                 const std::vector<std::string>& env = {});
  // Takes screenshots until one passes (or the time is up); the last one is kept in m_Shot.
  template <typename Pred>
  bool WaitForShot(Pred pred, double timeoutSeconds) {
    return e2e::WaitForShot(m_Main, &m_Shot, pred, timeoutSeconds);
  }
  void Click(int x, int y) { e2e::Click(m_Main, x, y); }
  std::optional<XWindow> OpenQuitPrompt() { return e2e::OpenQuitPrompt(m_Main); }
  [[nodiscard]] static bool Answer(const XWindow& box, const char* key) { return e2e::Answer(box, key); }

  std::string m_BinDir, m_RunDir;
  Program m_Game;
  XWindow m_Main;
  Image m_Shot;
};

}  // namespace e2e
