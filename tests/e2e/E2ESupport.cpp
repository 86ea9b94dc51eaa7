#include "tests/e2e/E2ESupport.h"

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

}  // namespace e2e
