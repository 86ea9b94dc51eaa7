// The quit prompt of the real program under a window manager (openbox), which gives each new
// window the keyboard focus as a desktop does, with keys from the X server's test extension
// (xdotool without --window), which the server auto-repeats while they are held.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/MessageBoxWindow.h"
#include "tests/e2e/E2ESupport.h"

namespace fs = std::filesystem;
using e2e::Image;
using e2e::kMainTitle;
using e2e::kPromptCaption;
using e2e::Rgb;
using e2e::XWindow;

namespace {

class QuitPromptE2E : public e2e::GameWindowTest {
 protected:
  void SetUp() override {
    GameWindowTest::SetUp();
    if (HasFatalFailure()) return;
    UseSharedDisplay();
    if (HasFatalFailure() || IsSkipped()) return;
    std::string error;
    if (ManagerFirst()) {
      ASSERT_TRUE(m_Manager.Start(20.0, &error)) << error;
    }
    StartGame(m_BinDir);
    if (HasFatalFailure()) return;
    if (!ManagerFirst()) {
      ASSERT_TRUE(m_Manager.Start(20.0, &error)) << error;
    }
    Activate(m_Main);
  }

  // Whether the window manager runs before the game starts, as on a desktop.
  virtual bool ManagerFirst() const { return true; }

  void TearDown() override {
    e2e::Shell("xdotool keyup Escape");
    GameWindowTest::TearDown();
  }

  static void Activate(const XWindow& window) {
    e2e::Shell("xdotool windowactivate --sync " + window.id + " 2>/dev/null");
  }

  // Ids of the prompts open now.
  static std::set<std::string> Prompts() {
    std::set<std::string> ids;
    for (const XWindow& w : e2e::ListWindows())
      if (w.name == kPromptCaption) ids.insert(w.id);
    return ids;
  }

  // Presses Return (to the focused window) until the prompt is gone; true when it went.
  static bool AnswerWithReturn(const XWindow& prompt) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      e2e::Shell("xdotool key Return");
      for (int i = 0; i < 15; ++i) {
        if (!e2e::WindowExists(prompt)) return true;
        e2e::Sleep(0.1);
      }
    }
    return false;
  }

  e2e::WindowManager m_Manager;
};

TEST_F(QuitPromptE2E, HeldEscapeOpensOnePromptThatStaysOpenAndReturnEndsTheGame) {
  // Every prompt that shows during the hold, and whether one closed again.
  std::set<std::string> seen;
  bool closed = false;
  e2e::Shell("xdotool keydown Escape");
  for (double waited = 0; waited < 2.5; waited += 0.1) {
    const std::set<std::string> now = Prompts();
    if (now.empty() && !seen.empty()) closed = true;
    seen.insert(now.begin(), now.end());
    e2e::Sleep(0.1);
  }
  e2e::Shell("xdotool keyup Escape");
  e2e::Sleep(0.5);
  const std::set<std::string> open = Prompts();
  EXPECT_EQ(seen.size(), 1u) << "prompts shown while Escape was held";
  EXPECT_FALSE(closed) << "a prompt closed while Escape was held";
  ASSERT_EQ(open.size(), 1u) << "prompts open after the release";
  EXPECT_EQ(*open.begin(), *seen.begin());
  EXPECT_TRUE(m_Game.Running());

  // It is the question: its icon in the teal of the question kind.
  const std::optional<XWindow> prompt = e2e::WaitForWindow(kPromptCaption, 1.0);
  ASSERT_TRUE(prompt.has_value());
  const Image shot = e2e::Screenshot(*prompt);
  const uint8_t* teal = platform::MessageBoxColours::kQuestion;
  const int m = platform::MessageBoxLayout::kMargin, size = platform::MessageBoxLayout::kIconSize;
  EXPECT_GT(shot.Count(m, m, m + size, m + size,
                       [teal](Rgb p) {
                         return std::abs(p.r - teal[0]) < 24 && std::abs(p.g - teal[1]) < 24 &&
                                std::abs(p.b - teal[2]) < 24;
                       }),
            size * size / 2);

  ASSERT_TRUE(AnswerWithReturn(*prompt)) << "Return did not answer the prompt";
  EXPECT_EQ(m_Game.WaitForExit(20.0), std::optional<int>(0)) << m_Game.Stderr();
}

TEST_F(QuitPromptE2E, AfterNoEscapeStillHeldAsksNothingUntilPressedAnew) {
  e2e::Shell("xdotool keydown Escape");
  std::optional<XWindow> prompt = e2e::WaitForWindow(kPromptCaption, 15.0);
  ASSERT_TRUE(prompt.has_value()) << "Escape opened no prompt";
  ASSERT_TRUE(e2e::WaitForViewable(*prompt, 10.0));
  // "No" is the right-hand button at the bottom right corner. The window manager places the
  // box after it was mapped, and a click before the box has seen the pointer arrive can be
  // lost: read where the box is and click again while it stays open.
  using platform::MessageBoxLayout;
  for (int attempt = 0; attempt < 5 && e2e::WindowExists(*prompt); ++attempt) {
    e2e::Sleep(0.5);
    const std::optional<XWindow> now = e2e::WaitForWindow(kPromptCaption, 1.0);
    if (!now) break;
    const int x = now->x + now->width - MessageBoxLayout::kMargin - MessageBoxLayout::kButtonWidth / 2;
    const int y = now->y + now->height - MessageBoxLayout::kMargin - MessageBoxLayout::kButtonHeight / 2;
    e2e::Shell("xdotool mousemove " + std::to_string(x - 5) + " " + std::to_string(y));
    e2e::Sleep(0.2);
    e2e::Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
    e2e::Sleep(0.2);
    e2e::Shell("xdotool click 1");
    for (int i = 0; i < 10 && e2e::WindowExists(*prompt); ++i) e2e::Sleep(0.1);
  }
  if (e2e::WindowExists(*prompt)) {
    XWindow screen;
    screen.id = "root";
    e2e::SavePpm(e2e::Screenshot(screen), "e2e_failed_click_on_no.ppm");
  }
  ASSERT_TRUE(e2e::WaitForNoWindow(kPromptCaption, 10.0)) << "the click on No did not answer";

  // The game has the focus again and sees Escape still down: no new prompt.
  Activate(m_Main);
  for (double waited = 0; waited < 1.5; waited += 0.1) {
    EXPECT_TRUE(Prompts().empty()) << "a prompt while the answered Escape was still held";
    e2e::Sleep(0.1);
  }
  EXPECT_TRUE(m_Game.Running());

  // Released (for longer than the 0.3 s a release must last) and pressed anew: the prompt
  // asks again.
  e2e::Shell("xdotool keyup Escape");
  e2e::Sleep(0.8);
  e2e::Shell("xdotool keydown Escape");
  prompt = e2e::WaitForWindow(kPromptCaption, 15.0);
  e2e::Shell("xdotool keyup Escape");
  ASSERT_TRUE(prompt.has_value()) << "a new press of Escape opened no prompt";
  ASSERT_TRUE(e2e::WaitForViewable(*prompt, 10.0));
  ASSERT_TRUE(AnswerWithReturn(*prompt));
  EXPECT_EQ(m_Game.WaitForExit(20.0), std::optional<int>(0)) << m_Game.Stderr();
}

// A window manager that starts after the game (a late or restarted session manager) keeps
// new windows below the focused one unless they are raised: the prompt still comes above the
// game with the keyboard focus, so that the user's own Escape (to the focused window, not
// sent to the prompt) answers it.
class LateWindowManagerE2E : public QuitPromptE2E {
 protected:
  bool ManagerFirst() const override { return false; }

  // The X window that has the keyboard focus, as "0x..." (xdotool prints it in decimal).
  static std::string FocusedWindow() {
    const std::string decimal = e2e::Shell("xdotool getwindowfocus 2>/dev/null");
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", std::strtoul(decimal.c_str(), nullptr, 10));
    return hex;
  }
};

TEST_F(LateWindowManagerE2E, TheQuitPromptComesAboveTheGameWithTheFocus) {
  const std::optional<XWindow> prompt = OpenQuitPrompt();
  ASSERT_TRUE(prompt.has_value()) << "Escape opened no prompt";
  ASSERT_TRUE(e2e::WaitForViewable(*prompt, 10.0));
  bool focused = false;
  for (int i = 0; i < 100 && !(focused = FocusedWindow() == prompt->id); ++i) e2e::Sleep(0.1);
  EXPECT_TRUE(focused) << "the focus is on " << FocusedWindow() << ", the prompt is " << prompt->id;

  // On screen, where the prompt lies over the game, its question icon shows.
  const std::optional<XWindow> placed = e2e::WaitForWindow(kPromptCaption, 1.0);
  ASSERT_TRUE(placed.has_value());
  XWindow screen;
  screen.id = "root";
  const uint8_t* teal = platform::MessageBoxColours::kQuestion;
  const int m = platform::MessageBoxLayout::kMargin, size = platform::MessageBoxLayout::kIconSize;
  const auto isTeal = [teal](Rgb p) {
    return std::abs(p.r - teal[0]) < 24 && std::abs(p.g - teal[1]) < 24 && std::abs(p.b - teal[2]) < 24;
  };
  Image shot;
  EXPECT_TRUE(e2e::WaitForShot(
      screen, &shot,
      [&](const Image& s) {
        return s.Count(placed->x + m, placed->y + m, placed->x + m + size, placed->y + m + size, isTeal) >
               size * size / 2;
      },
      10.0))
      << "the prompt is not on top";
  if (HasFailure()) e2e::SavePpm(shot, "e2e_failed_late_manager.ppm");

  // One Escape of the user's keyboard answers No.
  e2e::Shell("xdotool key Escape");
  EXPECT_TRUE(e2e::WaitForNoWindow(kPromptCaption, 10.0)) << "one Escape did not answer the prompt";
  EXPECT_TRUE(m_Game.Running());
}

}  // namespace
