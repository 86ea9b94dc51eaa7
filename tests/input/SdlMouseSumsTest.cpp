// The SDL mouse of the input service in a focused X window: motion and wheel events with
// extreme values add up to sums that stop at the 32-bit bounds instead of wrapping around
// (signed overflow, fatal under UBSan), and the wheel records carry bounded values too.
#include <gtest/gtest.h>
#include <SDL.h>
#include <SDL_syswm.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/dinput/DirectInput.h"
#include "platform/Window.h"
#include "tests/input/SdlFocus.h"

namespace {

// Each test gets its own focused SDL window and a fresh input service whose mouse buffers wheel
// and motion records; the events are pushed by the test itself rather than driven from X.
class SdlMouseSums : public ::testing::Test {
 protected:
  // The video driver is forced to x11 before SDL starts, so windows are X windows that
  // FocusSdlWindow can look up. A start failure is kept in videoError_ for SetUp to report, since
  // suite setup cannot fail a test.
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) videoError_ = SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

  // The window gets the focus before the mouse is created and acquired, because the mouse asks for
  // foreground cooperation with this window.
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(videoError_.empty()) << videoError_;
    window_ = SDL_CreateWindow("orv mouse sums", 40, 40, 320, 240, SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    record_.native = window_;
    record_.nativeId = SDL_GetWindowID(window_);
    ASSERT_TRUE(Focus()) << "the test window did not get the keyboard focus";

    ASSERT_EQ(platform::dinput::CreateSdlService(&input_), DI_OK);
    ASSERT_EQ(input_->CreateDevice(GUID_SysMouse, &mouse_, nullptr), DI_OK);
    ASSERT_EQ(mouse_->SetDataFormat(&c_dfDIMouse), DI_OK);
    ASSERT_EQ(mouse_->SetCooperativeLevel(&record_, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    // The header covers the whole device (object 0, DIPH_DEVICE). A buffer of 64 records equals
    // the 64 that WheelRecords reads in one call, so no case's records can be split across two
    // reads.
    DIPROPDWORD size{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 64};
    ASSERT_EQ(mouse_->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
    ASSERT_EQ(mouse_->Acquire(), DI_OK);
  }

  // The mouse is released before the service that made it, and both before the window they refer
  // to.
  void TearDown() override {
    if (mouse_) mouse_->Release();
    if (input_) input_->Release();
    if (window_) SDL_DestroyWindow(window_);
  }

  bool Focus() { return FocusSdlWindow(window_); }

  // The mouse sees pushed events through its event watch, as it sees the ones SDL reads from X.
  void Motion(int32_t dx, int32_t dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = record_.nativeId;
    e.motion.which = 0;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
  }
  void Wheel(int32_t notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = record_.nativeId;
    e.wheel.which = 0;
    e.wheel.y = notches;
    SDL_PushEvent(&e);
  }

  DIMOUSESTATE State() {
    DIMOUSESTATE state{};
    EXPECT_EQ(mouse_->GetDeviceState(sizeof(state), &state), DI_OK);
    return state;
  }
  // Flags 0 takes the records out of the buffer, so the next call starts empty. dwData is read
  // back as signed, so a turn toward the user shows as negative.
  std::vector<LONG> WheelRecords() {
    DIDEVICEOBJECTDATA records[64];
    DWORD count = 64;
    EXPECT_EQ(mouse_->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DI_OK);
    std::vector<LONG> values;
    for (DWORD i = 0; i < count; ++i)
      if (records[i].dwOfs == DIMOFS_Z) values.push_back(static_cast<LONG>(records[i].dwData));
    return values;
  }

  static inline std::string videoError_;
  SDL_Window* window_ = nullptr;
  PlatformWindow record_{};
  IDirectInput8A* input_ = nullptr;
  IDirectInputDevice8A* mouse_ = nullptr;
};

TEST_F(SdlMouseSums, ExtremeMotionAndWheelEventsStopAtTheBounds) {
  struct Event {
    bool wheel;
    int32_t a, b;  // motion: x, y; wheel: notches
  };
  struct Case {
    const char* name;
    std::vector<Event> events;
    LONG x, y, z;
    std::vector<LONG> wheelRecords;
  };
  // One notch counts 120. In the fourth case x goes INT_MAX, then INT_MAX + INT_MAX stops at
  // INT_MAX, then + INT_MIN gives -1. In the last case 17895697 × 120 = 2147483640 still fits, and
  // INT_MIN plus it gives -8.
  const Case cases[] = {
      {"ordinary moves add up",
       {{false, 3, -4}, {false, -10, 7}, {true, 2, 0}, {true, -1, 0}},
       -7,
       3,
       120,
       {240, -120}},
      {"two largest moves stay at the top", {{false, INT_MAX, INT_MAX}, {false, INT_MAX, 1}}, INT_MAX, INT_MAX, 0, {}},
      {"two smallest moves stay at the bottom",
       {{false, INT_MIN, INT_MIN}, {false, -1, INT_MIN}},
       INT_MIN,
       INT_MIN,
       0,
       {}},
      {"a bounded sum comes back from the bound",
       {{false, INT_MAX, INT_MIN}, {false, INT_MAX, INT_MIN}, {false, INT_MIN, INT_MAX}},
       -1,
       -1,
       0,
       {}},
      {"an extreme wheel turn is one bounded record",
       {{true, INT_MAX, 0}, {true, 1, 0}},
       0,
       0,
       INT_MAX,
       {INT_MAX, 120}},
      {"extreme turns both ways",
       {{true, INT_MIN, 0}, {true, INT_MIN, 0}, {true, 17895697, 0}},
       0,
       0,
       INT_MIN + 17895697 * 120,
       {INT_MIN, INT_MIN, 17895697 * 120}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These reads drain sums and records left from the previous case, so each case is checked from
    // zero.
    State();  // starts from zero sums
    WheelRecords();
    for (const Event& e : c.events) {
      if (e.wheel)
        Wheel(e.a);
      else
        Motion(e.a, e.b);
    }
    const DIMOUSESTATE state = State();
    EXPECT_EQ(state.lX, c.x);
    EXPECT_EQ(state.lY, c.y);
    EXPECT_EQ(state.lZ, c.z);
    EXPECT_EQ(WheelRecords(), c.wheelRecords);
    const DIMOUSESTATE again = State();  // a read takes the sums
    EXPECT_EQ(again.lX, 0);
    EXPECT_EQ(again.lZ, 0);
  }
}

}  // namespace
