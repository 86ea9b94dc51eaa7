// The real SDL message box under an X display, answered with the keyboard through xdotool.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/messagebox.h"

namespace {

std::string Run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Finds the box by its caption in the window tree (SDL's boxes are not found by name search
// reliably), focuses it and presses `key`. Gives up after about 10 seconds.
void PressWhenShown(const std::string& caption, const std::string& key) {
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string id = Run("xwininfo -root -tree | grep '\"" + caption + "\"' | awk '{print $1}' | head -n1");
    if (id.size() > 2) {
      const std::string w = id.substr(0, id.find('\n'));
      Run("xdotool windowfocus --sync " + w + " 2>/dev/null; xdotool key --clearmodifiers " + key);
      return;
    }
  }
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
    std::thread presser(PressWhenShown, std::string(c.caption), std::string(c.key));
    const int answer = platform::MessageBox(nullptr, "Kugelsturm beenden?", c.caption, c.type);
    presser.join();
    EXPECT_EQ(answer, c.answer) << c.caption;
  }
}

}  // namespace
