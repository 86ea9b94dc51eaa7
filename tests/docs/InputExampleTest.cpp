// The input example as its users meet it: the program built from examples/input, started on the
// X display under a window manager (which gives its window the keyboard focus), driven with
// xdotool. Its window shows the keys and buttons held and the mouse position as they change,
// its stdout names each change, and releasing Escape ends it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/XSession.h"

namespace {

const std::string kProgram = std::string(ORV_TEST_EXAMPLES_DIR) + "/input";
const std::string kTitle = "Kugelsturm input example";

// Dark pixels (the state lines' ink) in the rows of one text line.
int Ink(const xtest::Image& shot, int top, int bottom) {
  return shot.Count(0, top, shot.width, bottom, [](xtest::Rgb p) { return p.r + p.g + p.b < 300; });
}

// Pixels of the rows [top, bottom) that differ between two shots of the same size.
int Changed(const xtest::Image& a, const xtest::Image& b, int top, int bottom) {
  int n = 0;
  for (int y = top; y < bottom && y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const xtest::Rgb p = a.At(x, y), q = b.At(x, y);
      n += (p.r != q.r || p.g != q.g || p.b != q.b) ? 1 : 0;
    }
  return n;
}

class InputExample : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(xtest::HoldDisplay(10.0));
    std::string error;
    ASSERT_TRUE(m_Manager.Start(10.0, &error)) << error;
    m_work = std::filesystem::temp_directory_path() / ("orv-input-example-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_work);
    ASSERT_TRUE(m_Program.Start(kProgram, m_work.string()));
    m_window = xtest::WaitForWindow(kTitle, 15.0);
    ASSERT_TRUE(m_window.has_value()) << m_Program.Stderr();
    ASSERT_TRUE(xtest::WaitForViewable(*m_window, 10.0));
  }
  void TearDown() override {
    xtest::Run("xdotool keyup a keyup space mouseup 1 >/dev/null 2>&1");
    m_Program.Kill();
    std::error_code ec;
    if (!m_work.empty()) std::filesystem::remove_all(m_work, ec);
  }

  // Waits up to 10 s for a line of the program's stdout.
  bool WaitForLine(const std::string& line) {
    for (int i = 0; i < 100; ++i) {
      if (("\n" + m_Program.Stdout()).find("\n" + line + "\n") != std::string::npos) return true;
      xtest::Sleep(0.1);
    }
    return false;
  }

  xtest::WindowManager m_Manager;
  xtest::Program m_Program;
  std::optional<xtest::XWindow> m_window;
  std::filesystem::path m_work;
};

// Lines of text in the window, by their rows: keys held, mouse, joystick.
constexpr int kKeysTop = 15, kKeysBottom = 45, kMouseTop = 45, kMouseBottom = 75, kJoystickBottom = 105;

TEST_F(InputExample, WindowShowsKeysButtonsAndMouseAsTheyChangeAndEscapeEndsIt) {
  const std::string id = m_window->id;
  xtest::Image idle;
  const auto hasText = [](const xtest::Image& s) { return Ink(s, kKeysTop, kKeysBottom) > 0; };
  ASSERT_TRUE(xtest::WaitForShot(*m_window, &idle, hasText, 10.0)) << "no text in the window";
  const int idleKeys = Ink(idle, kKeysTop, kKeysBottom);
  EXPECT_GT(Ink(idle, kMouseBottom, kJoystickBottom), 0) << "no joystick line";

  ASSERT_EQ(xtest::Run("xdotool mousemove --window " + id + " 100 100"), 0);
  xtest::Sleep(0.5);
  ASSERT_EQ(xtest::Run("xdotool mousemove_relative -- 40 30"), 0);
  ASSERT_EQ(xtest::Run("xdotool keydown a keydown space mousedown 1"), 0);
  EXPECT_TRUE(WaitForLine("held keys 30,57 buttons 0")) << m_Program.Stdout();

  // "Keys held: 30 A, 57 Space" takes more ink than "Keys held: none" (about 1.4 times); the mouse
  // line names the button and the place.
  xtest::Image held;
  EXPECT_TRUE(xtest::WaitForShot(
      *m_window, &held, [&](const xtest::Image& s) { return 4 * Ink(s, kKeysTop, kKeysBottom) > 5 * idleKeys; }, 10.0))
      << "keys line: " << Ink(held, kKeysTop, kKeysBottom) << " dark pixels against " << idleKeys << " idle";
  EXPECT_GT(Changed(idle, held, kMouseTop, kMouseBottom), 0) << "the mouse line did not change";

  ASSERT_EQ(xtest::Run("xdotool keyup a keyup space mouseup 1"), 0);
  EXPECT_TRUE(WaitForLine("held keys none buttons none")) << m_Program.Stdout();
  EXPECT_TRUE(WaitForLine("key 30 released")) << m_Program.Stdout();
  xtest::Image released;
  EXPECT_TRUE(xtest::WaitForShot(
      *m_window, &released, [&](const xtest::Image& s) { return Changed(idle, s, kKeysTop, kKeysBottom) == 0; }, 10.0))
      << "the keys line does not read as when nothing was held";

  ASSERT_EQ(xtest::Run("xdotool key Escape"), 0);
  EXPECT_EQ(m_Program.WaitForExit(15.0), std::optional<int>(0)) << m_Program.Stderr();
  const std::string out = m_Program.Stdout();
  EXPECT_NE(out.find("button 0 released at "), std::string::npos) << out;
  EXPECT_NE(out.find("key 1 released"), std::string::npos) << out;
}

}  // namespace
