// The real message box under an X display, answered with the keyboard through xdotool.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/MessageBox.h"
#include "platform/MessageBoxWindow.h"
#include "tests/support/XSession.h"

extern char** environ;

namespace {

// Presses `key` on the box captioned `caption`, again and again until stopped: the box is
// listed in the window tree before it is mapped and able to take keys, and a press in that
// gap is lost. The presser is a separate process, not a thread: SDL shows the box from a
// forked child, and a fork while another thread holds an allocator lock can leave that
// child waiting forever. Gives up by itself after about 60 seconds.
// The shell function `box` sets w to the id of the viewable window captioned $1, or fails.
const char* const kFindBox =
    "box() {"
    "  w=$(xwininfo -root -tree | grep -F \"\\\"$1\\\"\" | awk '{print $1}' | head -n1);"
    "  [ -n \"$w\" ] && xwininfo -id \"$w\" 2>/dev/null | grep -q IsViewable;"
    "};";

// Runs script (with kFindBox before it) in a shell of its own process group, with the
// given positional arguments.
pid_t StartScript(const std::string& script, const std::vector<std::string>& args) {
  const std::string full = std::string(kFindBox) + script;
  std::vector<const char*> argv = {"sh", "-c", full.c_str(), "boxscript"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "sh", nullptr, &attr, const_cast<char* const*>(argv.data()), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attr);
  return pid;
}

// Connects to the display and keeps SDL's video running for the rest of the test program,
// as a game that shows a box has it running. A box that starts video itself stops it again,
// and SDL then unloads the X libraries it opened, with their per-display records: the leak
// checker sees those as leaks it cannot name.
bool HoldDisplayAndVideo() {
  static const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  return xtest::HoldDisplay(10.0) && video;
}

pid_t StartPresser(const std::string& caption, const std::string& key) {
  return StartScript(
      "for i in $(seq 600); do"
      "  sleep 0.1;"
      "  box \"$1\" || continue;"
      "  xdotool windowfocus --sync \"$w\" 2>/dev/null; xdotool key --clearmodifiers \"$2\";"
      "  sleep 0.4;"
      "done",
      {caption, key});
}

void StopPresser(pid_t pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

TEST(MessageBoxOnScreen, ReturnAnswersYesAndEscapeAnswersNo) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
  ASSERT_TRUE(HoldDisplayAndVideo()) << "cannot connect to the X display";
  const struct {
    const char* caption;
    UINT type;
    const char* key;
    int answer;
  } cases[] = {
      {"Frage Return", MB_YESNO | MB_ICONQUESTION, "Return", IDYES},
      {"Frage Escape", MB_YESNO | MB_ICONQUESTION, "Escape", IDNO},
      {"Fehler Return", MB_OK | MB_ICONERROR, "Return", IDOK},
  };
  for (const auto& c : cases) {
    const pid_t presser = StartPresser(c.caption, c.key);
    ASSERT_GT(presser, 0) << "could not start the key presser";
    const int answer = platform::MessageBox(nullptr, "Kugelsturm beenden?", c.caption, c.type);
    StopPresser(presser);
    EXPECT_EQ(answer, c.answer) << c.caption;
  }
}

// A stop signal while a box waits answers it as Escape does (No); once the program is
// ending, a later box waits for nobody: its text goes to stderr and it answers at once.
TEST(MessageBoxOnScreen, AStopSignalAnswersLikeEscapeAndLaterBoxesDoNotWait) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
  ASSERT_TRUE(HoldDisplayAndVideo()) << "cannot connect to the X display";
  const pid_t signaller =
      StartScript("for i in $(seq 600); do sleep 0.1; box \"$1\" && kill -TERM \"$2\" && exit 0; done",
                  {"Frage Signal", std::to_string(::getpid())});
  ASSERT_GT(signaller, 0);
  const int answer = platform::MessageBox(nullptr, "Kugelsturm beenden?", "Frage Signal", MB_YESNO | MB_ICONQUESTION);
  int status = 0;
  ::waitpid(signaller, &status, 0);
  EXPECT_EQ(answer, IDNO);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(platform::MessageBox(nullptr, "Danach", "Fehler danach", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_EQ(platform::MessageBox(nullptr, "Noch eine Frage", "Frage danach", MB_YESNO | MB_ICONQUESTION), IDNO);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Fehler danach: Danach"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Frage danach: Noch eine Frage"), std::string::npos) << errors;
}

using platform::MessageBoxColours;

// Every kind of box shows its icon: the disc in the kind's colour with a white mark in the
// icon's square, and no disc of another kind; a box without an icon flag shows none.
TEST(MessageBoxOnScreen, EachKindShowsItsIcon) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
  ASSERT_TRUE(HoldDisplayAndVideo()) << "cannot connect to the X display";
  using Colour = const uint8_t*;
  const auto near = [](xtest::Rgb p, Colour c) {
    return std::abs(p.r - c[0]) < 24 && std::abs(p.g - c[1]) < 24 && std::abs(p.b - c[2]) < 24;
  };
  const auto white = [](xtest::Rgb p) { return p.r > 250 && p.g > 250 && p.b > 250; };  // not the grey 240
  const Colour kinds[] = {MessageBoxColours::kError, MessageBoxColours::kInformation, MessageBoxColours::kQuestion};
  const struct {
    const char* caption;
    UINT type;
    Colour colour;  // null: no icon
  } cases[] = {
      {"Symbol Fehler", MB_OK | MB_ICONERROR, MessageBoxColours::kError},
      {"Symbol Information", MB_OK | MB_ICONINFORMATION, MessageBoxColours::kInformation},
      {"Symbol Frage", MB_YESNO | MB_ICONQUESTION, MessageBoxColours::kQuestion},
      {"Symbol keins", MB_OK, nullptr},
  };
  using platform::MessageBoxLayout;
  const int x0 = MessageBoxLayout::kMargin, y0 = MessageBoxLayout::kMargin;
  const int x1 = x0 + MessageBoxLayout::kIconSize, y1 = y0 + MessageBoxLayout::kIconSize;
  // White inside the icon: the mark's share of the disc, which tells the marks apart.
  int marks[3] = {0, 0, 0};
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    const std::string shot = "messagebox_icon_" + std::to_string(::getpid()) + "_" + std::to_string(k) + ".ppm";
    std::filesystem::remove(shot);
    // Waits until the box is drawn, takes its picture, then answers it with Return.
    const pid_t shooter = StartScript(
        "for i in $(seq 600); do sleep 0.1; box \"$1\" && break; done;"
        "sleep 0.5; import -window \"$w\" -depth 8 ppm:\"$2\" 2>/dev/null;"
        "for i in $(seq 100); do"
        "  xdotool windowfocus --sync \"$w\" 2>/dev/null; xdotool key --clearmodifiers Return; sleep 0.4;"
        "done",
        {c.caption, shot});
    ASSERT_GT(shooter, 0);
    const int answer = platform::MessageBox(nullptr, "Ein Text neben dem Symbol.", c.caption, c.type);
    StopPresser(shooter);
    EXPECT_EQ(answer, (c.type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK) << c.caption;
    const xtest::Image image = xtest::ReadPpm(shot);
    ASSERT_GT(image.width, 0) << "no picture of " << c.caption;
    if (std::getenv("ORV_KEEP_SHOTS") == nullptr) std::filesystem::remove(shot);
    const int square = MessageBoxLayout::kIconSize * MessageBoxLayout::kIconSize;
    for (Colour other : kinds) {
      const int n = image.Count(x0, y0, x1, y1, [&](xtest::Rgb p) { return near(p, other); });
      if (other == c.colour)
        EXPECT_GT(n, square / 2) << c.caption;  // the disc is 79 % of its square, less the mark
      else
        EXPECT_LT(n, 8) << c.caption;
    }
    // Outside the icon's square no icon colour at all (the text is black).
    for (Colour any : kinds)
      EXPECT_LT(image.Count(x1 + 2, 0, image.width, image.height, [&](xtest::Rgb p) { return near(p, any); }), 8)
          << c.caption;
    const int mark = image.Count(x0, y0, x1, y1, white);
    if (c.colour) {
      EXPECT_GT(mark, 60) << c.caption;
      marks[k] = mark;
    } else {
      EXPECT_EQ(mark, 0) << "an icon in a box without one";
    }
  }
  // The cross, the "i" and the "?" cover different amounts of their discs.
  EXPECT_NE(marks[0], marks[1]);
  EXPECT_NE(marks[1], marks[2]);
}

// With a window manager, which gives the box the keyboard focus: Escape held down before the
// box opens, auto-repeated by the X server for 2.5 s, answers nothing; released and Return
// pressed, the box answers Yes.
TEST(MessageBoxOnScreen, AHeldAndRepeatedEscapeAnswersNothing) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
  ASSERT_TRUE(HoldDisplayAndVideo()) << "cannot connect to the X display";
  xtest::WindowManager manager;
  std::string error;
  ASSERT_TRUE(manager.Start(20.0, &error)) << error;
  const std::string marker = "messagebox_held_" + std::to_string(::getpid()) + ".txt";
  std::filesystem::remove(marker);
  const pid_t holder = StartScript(
      "xdotool keydown Escape;"
      "for i in $(seq 600); do sleep 0.1; box \"$1\" && break; done;"
      "sleep 2.5;"
      "if xwininfo -id \"$w\" >/dev/null 2>&1; then echo open > \"$2\"; fi;"
      "xdotool keyup Escape; sleep 0.3;"
      "for i in $(seq 100); do xdotool key Return; sleep 0.4; done",
      {"Gehalten", marker});
  ASSERT_GT(holder, 0);
  const int answer = platform::MessageBox(nullptr, "Kugelsturm beenden?", "Gehalten", MB_YESNO | MB_ICONQUESTION);
  StopPresser(holder);
  xtest::Shell("xdotool keyup Escape");
  EXPECT_EQ(xtest::ReadFile(marker), "open\n") << "the held Escape answered the box";
  EXPECT_EQ(answer, IDYES);
  std::filesystem::remove(marker);
}

}  // namespace
