/*
 * Covers the small platform functions: a performance counter ticking in nanoseconds, SendMessage
 * calling a window's procedure synchronously, a process-wide cursor display count, the Escape key
 * state and OutputDebugString writing to stderr.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/DebugOut.h"
#include "platform/Timer.h"
#include "platform/Window.h"

namespace {

TEST(Timer, NanosecondTicksThatNeverGoBack) {
  int64_t freq = 0;
  ASSERT_TRUE(platform::QueryPerformanceFrequency(&freq));
  EXPECT_EQ(freq, 1000000000);
  int64_t a = 0, b = 0;
  ASSERT_TRUE(platform::QueryPerformanceCounter(&a));
  ASSERT_TRUE(platform::QueryPerformanceCounter(&b));
  EXPECT_GT(a, 0);
  EXPECT_GE(b, a);
}

struct Seen {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM w = 0;
  LPARAM l = 0;
};
// RecordingProc is called through a plain function pointer with no context argument, so what it
// saw is kept in this global for the test to read.
Seen g_seen;

LRESULT RecordingProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  g_seen = {window, message, w, l};
  return 77;
}

TEST(Window, SendMessageCallsTheProcedureAtOnce) {
  PlatformWindow record;
  EXPECT_EQ(platform::SendMessage(&record, WM_CLOSE, 0, 0), 0);  // no procedure yet
  record.proc = &RecordingProc;
  // GET_X_LPARAM sign-extends the low 16 bits, so the -3 packed by MAKELPARAM comes back negative.
  EXPECT_EQ(platform::SendMessage(&record, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-3, 900)), 77);
  EXPECT_EQ(g_seen.window, &record);
  EXPECT_EQ(g_seen.message, WM_MOUSEMOVE);
  EXPECT_EQ(GET_X_LPARAM(g_seen.l), -3);
  EXPECT_EQ(GET_Y_LPARAM(g_seen.l), 900);
  EXPECT_EQ(platform::SendMessage(nullptr, WM_CLOSE, 0, 0), 0);
}

TEST(Window, ShowCursorCounts) {
  // The count starts at 0 in a fresh process. Each false lowers it by one, each true raises it by
  // one, and the new count is returned.
  EXPECT_EQ(platform::ShowCursor(false), -1);
  EXPECT_EQ(platform::ShowCursor(false), -2);
  EXPECT_EQ(platform::ShowCursor(true), -1);
  EXPECT_EQ(platform::ShowCursor(true), 0);
  EXPECT_EQ(platform::GetKeyState(VK_ESCAPE), 0);  // never reported as held
}

TEST(DebugOutput, GoesToStderrUnchanged) {
  testing::internal::CaptureStderr();
  platform::OutputDebugString("abc\n");
  // A null string writes nothing, so only the first call's text is captured.
  platform::OutputDebugString(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "abc\n");
}

}  // namespace
