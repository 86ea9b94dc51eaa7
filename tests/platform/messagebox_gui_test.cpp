// The real SDL message box under an X display, answered with the keyboard through xdotool.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "platform/messagebox.h"

extern char** environ;

namespace {

// Presses `key` on the box captioned `caption`, again and again until stopped: the box is
// listed in the window tree before it is mapped and able to take keys, and a press in that
// gap is lost. The presser is a separate process, not a thread: SDL shows the box from a
// forked child, and a fork while another thread holds an allocator lock can leave that
// child waiting forever. Gives up by itself after about 60 seconds.
pid_t StartPresser(const std::string& caption, const std::string& key) {
  static const char* const kScript =
      "for i in $(seq 600); do"
      "  sleep 0.1;"
      "  w=$(xwininfo -root -tree | grep -F \"\\\"$1\\\"\" | awk '{print $1}' | head -n1);"
      "  [ -n \"$w\" ] || continue;"
      "  xwininfo -id \"$w\" 2>/dev/null | grep -q IsViewable || continue;"
      "  xdotool windowfocus --sync \"$w\" 2>/dev/null; xdotool key --clearmodifiers \"$2\";"
      "  sleep 0.4;"
      "done";
  const char* argv[] = {"sh", "-c", kScript, "presser", caption.c_str(), key.c_str(), nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "sh", nullptr, &attr, const_cast<char* const*>(argv), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attr);
  return pid;
}

void StopPresser(pid_t pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

TEST(MessageBoxOnScreen, ReturnAnswersYesAndEscapeAnswersNo) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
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

}  // namespace
