/*
 * Checks platform::MessageBox two ways. With a handler installed through SetMessageBoxHandler,
 * each call goes to that handler with its context pointer, and the handler's return value becomes
 * the answer. With neither DISPLAY nor WAYLAND_DISPLAY set, the box's caption and text are written
 * to stderr instead. The handler is process-wide state, so the first test removes it before the
 * second test runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace {

struct Box {
  std::string text, caption;
  UINT type;
};

// Handle is a plain static function so it can be installed as a callback. ctx carries the
// Recorder, and answer is read on every call, so changing it between calls changes what MessageBox
// returns.
struct Recorder {
  std::vector<Box> boxes;
  int answer = IDOK;
  static int Handle(void* ctx, const char* text, const char* caption, UINT type) {
    auto* self = static_cast<Recorder*>(ctx);
    self->boxes.push_back({text, caption, type});
    return self->answer;
  }
};

TEST(MessageBox, HandlerRecordsAndAnswers) {
  Recorder r;
  r.answer = IDYES;
  platform::SetMessageBoxHandler(&Recorder::Handle, &r);
  EXPECT_EQ(platform::MessageBox(nullptr, "Kugelsturm beenden?", "Frage", MB_YESNO | MB_ICONQUESTION), IDYES);
  r.answer = IDOK;
  EXPECT_EQ(platform::MessageBox(nullptr, nullptr, nullptr, MB_OK | MB_ICONERROR), IDOK);
  platform::SetMessageBoxHandler(nullptr, nullptr);
  ASSERT_EQ(r.boxes.size(), 2u);
  EXPECT_EQ(r.boxes[0].text, "Kugelsturm beenden?");
  EXPECT_EQ(r.boxes[0].caption, "Frage");
  EXPECT_EQ(r.boxes[0].type, MB_YESNO | MB_ICONQUESTION);
  // A null text must reach the handler as an empty string, because Handle builds a std::string
  // from it. The flags passed were MB_OK | MB_ICONERROR, so the next check pins their combined
  // value to 0x10.
  EXPECT_EQ(r.boxes[1].text, "");
  EXPECT_EQ(r.boxes[1].type, 0x10u);
}

// Without a display the box cannot be shown: caption and text reach stderr, and the answer is
// the one that does nothing (OK, or No for a question).
TEST(MessageBox, WithoutDisplayWritesToStderr) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const struct {
    UINT type;
    int answer;
  } cases[] = {{MB_OK | MB_ICONERROR, IDOK}, {MB_YESNO | MB_ICONQUESTION, IDNO}, {MB_OK | MB_ICONINFORMATION, IDOK}};
  for (auto c : cases) {
    testing::internal::CaptureStderr();
    const int answer =
        platform::MessageBox(nullptr, "Loading Orv_DX.dll from lib failed.", "OrvEngine - error", c.type);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, c.answer);
    EXPECT_NE(err.find("OrvEngine - error: Loading Orv_DX.dll from lib failed.\n"), std::string::npos) << err;
  }
  if (display) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
