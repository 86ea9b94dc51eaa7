// Orv_DI.dll over the SDL back end in a real window under X: keys and the mouse driven with
// xdotool reach the game's queries; a window in the background keeps the old state.
#include <gtest/gtest.h>
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "orv/IOrvDIDevice.h"
#include "platform/Window.h"
#include "tests/input/InputTestSupport.h"
#include "tests/input/SdlFocus.h"
#include "tests/support/ModuleFile.h"
#include "tests/support/XSession.h"

namespace {

using Lines = std::vector<std::string>;

// One SDL window and its record for the input module.
struct TestWindow {
  explicit TestWindow(const char* title, int x) {
    sdl = SDL_CreateWindow(title, x, 40, 320, 240, SDL_WINDOW_SHOWN);
    if (!sdl) return;
    record.native = sdl;
    record.nativeId = SDL_GetWindowID(sdl);
    xid = XWindowOf(sdl);
  }
  ~TestWindow() {
    if (sdl) SDL_DestroyWindow(sdl);
  }
  SDL_Window* sdl = nullptr;
  PlatformWindow record{};
  unsigned long xid = 0;
};

class OrvDIWindow : public ::testing::Test {
 protected:
  // SDL video stays up for the whole program, as it does in the game.
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");  // xdotool drives X windows
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) videoError_ = SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(videoError_.empty()) << videoError_;
    main_ = std::make_unique<TestWindow>("orv input test", 40);
    ASSERT_NE(main_->sdl, nullptr) << SDL_GetError();
    ASSERT_NE(main_->xid, 0u) << SDL_GetError();
    ASSERT_TRUE(Focus(*main_));

    const auto file =
        LoadModuleFile<PFN_CreateDIDevice, PFN_ReleaseDIDevice>("Orv_DI.dll", "CreateDIDevice", "ReleaseDIDevice");
    ASSERT_TRUE(file.Usable()) << file.error;
    module_ = file.handle;
    create_ = file.create;
    release_ = file.release;
    ASSERT_EQ(create_(module_, &device_), 0);
    const RECT cage{0, 0, 315, 235};
    ASSERT_EQ(device_->Init(&main_->record, &cage, true), 0);
    Frame();
  }

  void TearDown() override {
    xtest::Run("xdotool keyup Escape mouseup 1 >/dev/null 2>&1");
    if (device_) release_(&device_);
    other_.reset();
    main_.reset();
  }

  // What the graphics module does each frame: drain SDL's queue. Then the game's Update.
  int Frame() {
    SDL_Event e;
    SDL_PumpEvents();
    while (SDL_PollEvent(&e)) {
    }
    return device_ ? device_->Update() : 0;
  }

  // Runs frames until `done` holds after one of them (at most about five seconds).
  bool FramesUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
      Frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Gives `w` the keyboard focus; pumps SDL's events meanwhile but runs no Update.
  static bool Focus(const TestWindow& w) { return FocusSdlWindow(w.sdl); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  POINT MousePosition() {
    POINT p{-1, -1};
    EXPECT_EQ(device_->GetPosition(2, &p), 0);
    return p;
  }

  static inline std::string videoError_;
  std::unique_ptr<TestWindow> main_, other_;
  HMODULE module_ = nullptr;
  PFN_CreateDIDevice create_ = nullptr;
  PFN_ReleaseDIDevice release_ = nullptr;
  IOrvDIDevice* device_ = nullptr;
  CScratchDir dir_;
};

TEST_F(OrvDIWindow, EscapeHeldThenReleased) {
  EXPECT_FALSE(device_->IsPressed(0, 1));
  ASSERT_EQ(xtest::Run("xdotool keydown Escape"), 0);
  ASSERT_TRUE(FramesUntil([&] { return device_->IsPressed(0, 1); }));
  EXPECT_FALSE(device_->IsReleased(0, 1));
  ASSERT_EQ(Frame(), 0);
  EXPECT_TRUE(device_->IsPressed(0, 1));  // still held in the next frame
  ASSERT_EQ(xtest::Run("xdotool keyup Escape"), 0);
  ASSERT_TRUE(FramesUntil([&] { return !device_->IsPressed(0, 1); }));
  EXPECT_TRUE(device_->IsReleased(0, 1));
  ASSERT_EQ(Frame(), 0);
  EXPECT_FALSE(device_->IsReleased(0, 1));
}

// A tap that begins and ends between two frames (a long frame under load) reads as pressed
// in the next frame, once.
TEST_F(OrvDIWindow, ATapBetweenTwoFramesReadsAsPressedOnce) {
  EXPECT_FALSE(device_->IsPressed(0, 1));
  ASSERT_EQ(xtest::Run("xdotool keydown Escape keyup Escape"), 0);
  // SDL takes both events in (as the graphics module's drain would) before the next Update.
  bool released = false;
  for (int i = 0; i < 500 && !released; ++i) {
    SDL_PumpEvents();
    SDL_Event events[64];
    const int n = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_KEYUP, SDL_KEYUP);
    for (int k = 0; k < n; ++k) released = released || events[k].key.keysym.scancode == SDL_SCANCODE_ESCAPE;
    if (!released) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(released) << "the tap did not arrive";
  ASSERT_EQ(Frame(), 0);
  EXPECT_TRUE(device_->IsPressed(0, 1));
  ASSERT_EQ(Frame(), 0);
  EXPECT_FALSE(device_->IsPressed(0, 1));
}

TEST_F(OrvDIWindow, MouseMotionAndClickReachTheMouse) {
  ASSERT_EQ(xtest::Run("xdotool mousemove --window " + std::to_string(main_->xid) + " 100 100"), 0);
  Frames(20);  // let the entering motion settle
  const POINT start = MousePosition();
  ASSERT_EQ(xtest::Run("xdotool mousemove_relative -- 40 30"), 0);
  ASSERT_TRUE(FramesUntil([&] {
    const POINT p = MousePosition();
    return p.x > start.x && p.y > start.y;
  })) << "start "
      << start.x << "," << start.y;
  const POINT moved = MousePosition();
  EXPECT_LE(moved.x, 315);
  EXPECT_LE(moved.y, 235);

  ASSERT_EQ(xtest::Run("xdotool click 1"), 0);
  EXPECT_TRUE(FramesUntil([&] { return device_->IsReleased(2, 0); }));
  EXPECT_FALSE(device_->IsPressed(2, 0));
  EXPECT_FALSE(device_->IsPressed(2, 3));
}

TEST_F(OrvDIWindow, StartWithoutJoystickWarnsAndSucceeds) {
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) {
    const int n = SDL_NumJoysticks();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    if (n > 0) GTEST_SKIP() << "a game controller is attached";
  }
  EXPECT_TRUE(device_->IsRunning());
  EXPECT_FALSE(device_->GetJoystick(nullptr));
  float x = 1, y = 1;
  EXPECT_EQ(device_->GetJoystickAxes(&x, &y), 0);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  const Lines log = input_test::LogLines();  // flushed: Init was told to flush
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "warning: no joystick active");
  EXPECT_EQ(log.back(), "initialized (online and ready)");
}

TEST_F(OrvDIWindow, WindowInTheBackgroundKeepsTheStateUntilItIsInFrontAgain) {
  ASSERT_EQ(xtest::Run("xdotool keydown Escape"), 0);
  ASSERT_TRUE(FramesUntil([&] { return device_->IsPressed(0, 1); }));

  other_ = std::make_unique<TestWindow>("orv input test other", 600);
  ASSERT_NE(other_->sdl, nullptr);
  ASSERT_TRUE(Focus(*other_));
  ASSERT_EQ(xtest::Run("xdotool keyup Escape"), 0);
  ASSERT_EQ(xtest::Run("xdotool mousemove --window " + std::to_string(other_->xid) + " 50 50"), 0);
  const POINT before = MousePosition();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Frame(), 0);                  // the reads succeed ...
    EXPECT_TRUE(device_->IsPressed(0, 1));  // ... and deliver nothing
    EXPECT_FALSE(device_->IsReleased(0, 1));
  }
  const POINT after = MousePosition();
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);

  ASSERT_TRUE(Focus(*main_));
  ASSERT_TRUE(FramesUntil([&] { return !device_->IsPressed(0, 1); }));
  EXPECT_TRUE(device_->IsReleased(0, 1));
}

TEST_F(OrvDIWindow, MouseBufferKeepsTheOldestSixteenEvents) {
  // Sixteen right moves, then left moves that do not fit: only the right ones arrive.
  Frames(5);
  const POINT start = MousePosition();
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = main_->record.nativeId;
  for (int i = 0; i < 24; ++i) {
    e.motion.xrel = i < 16 ? 1 : -1;
    e.motion.yrel = 0;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  ASSERT_EQ(device_->Update(), 0);
  const POINT p = MousePosition();
  EXPECT_EQ(p.x, std::min(start.x + 16, 315));
  EXPECT_EQ(device_->GetMouseDelta().x, 1);
}

// Movements within one cage after another (the device started again with each): the position
// starts inside the cage and stays in it; a right edge of -1 means no cage at all.
TEST_F(OrvDIWindow, TheMouseStaysInItsCageAndARightEdgeOfMinusOneIsNoCage) {
  const struct Case {
    RECT cage;
    POINT start, afterMove;  // the move is (+300, +300), then (-1000, -1000)
    POINT afterBack;
  } cases[] = {
      {{0, 0, 315, 235}, {0, 0}, {300, 235}, {0, 0}},
      {{100, 120, 200, 220}, {100, 120}, {200, 220}, {100, 120}},
      {{10, 10, -1, 20}, {0, 0}, {300, 300}, {-700, -700}},  // no cage
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "cage " << c.cage.left << ", " << c.cage.top << ", " << c.cage.right << ", "
                                      << c.cage.bottom);
    ASSERT_EQ(device_->Init(&main_->record, &c.cage, true), 0);
    Frames(3);  // acquired, the queue drained
    POINT p = MousePosition();
    EXPECT_EQ(p.x, c.start.x);
    EXPECT_EQ(p.y, c.start.y);
    for (const auto& [by, expected] : {std::pair{300, c.afterMove}, std::pair{-1000, c.afterBack}}) {
      SDL_Event e{};
      e.type = SDL_MOUSEMOTION;
      e.motion.windowID = main_->record.nativeId;
      e.motion.xrel = by;
      e.motion.yrel = by;
      ASSERT_EQ(SDL_PushEvent(&e), 1);
      ASSERT_EQ(device_->Update(), 0);
      p = MousePosition();
      EXPECT_EQ(p.x, expected.x) << "after " << by;
      EXPECT_EQ(p.y, expected.y) << "after " << by;
    }
  }
}

TEST_F(OrvDIWindow, SdlButtonsBecomeTheMouseButtonsOfTheGame) {
  struct Case {
    Uint8 sdlButton;
    int expected;  // module button, -1: none
  };
  for (const Case& c :
       {Case{SDL_BUTTON_LEFT, 0}, Case{SDL_BUTTON_RIGHT, 1}, Case{SDL_BUTTON_MIDDLE, 2}, Case{SDL_BUTTON_X1, -1}}) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = main_->record.nativeId;
    e.button.button = c.sdlButton;
    e.button.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    ASSERT_EQ(device_->Update(), 0);
    for (unsigned b = 0; b < 3; ++b)
      EXPECT_EQ(device_->IsPressed(2, b), static_cast<int>(b) == c.expected) << int(c.sdlButton) << " " << b;
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    ASSERT_EQ(device_->Update(), 0);
    for (unsigned b = 0; b < 3; ++b) {
      EXPECT_FALSE(device_->IsPressed(2, b));
      EXPECT_EQ(device_->IsReleased(2, b), static_cast<int>(b) == c.expected) << int(c.sdlButton) << " " << b;
    }
  }
}

TEST_F(OrvDIWindow, VirtualControllerReachesTheJoystickQueries) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 16, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* stick = SDL_JoystickOpen(index);
  ASSERT_NE(stick, nullptr) << SDL_GetError();
  const std::string expectedName = SDL_JoystickName(stick) ? SDL_JoystickName(stick) : "";
  SDL_JoystickSetVirtualAxis(stick, 0, 32767);
  SDL_JoystickSetVirtualAxis(stick, 1, -32768);
  SDL_JoystickSetVirtualButton(stick, 3, 1);
  SDL_JoystickSetVirtualButton(stick, 13, 1);

  // Started again, the module finds the controller (and releases what it replaces).
  const RECT cage{0, 0, 315, 235};
  ASSERT_EQ(device_->Init(&main_->record, &cage, true), 0);
  char name[256];
  ASSERT_TRUE(device_->GetJoystick(name));
  EXPECT_EQ(std::string(name), expectedName);
  ASSERT_TRUE(FramesUntil([&] { return device_->IsPressed(1, 3); }));
  POINT p{};
  EXPECT_EQ(device_->GetPosition(1, &p), 0);
  EXPECT_EQ(p.x, 1000);
  EXPECT_EQ(p.y, -1000);
  float x = 0, y = 0;
  EXPECT_EQ(device_->GetJoystickAxes(&x, &y), 0);
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_FLOAT_EQ(y, -1.0f);
  EXPECT_FALSE(device_->IsPressed(1, 13));  // beyond the twelve buttons kept

  SDL_JoystickSetVirtualAxis(stick, 0, 0);
  SDL_JoystickSetVirtualButton(stick, 3, 0);
  ASSERT_TRUE(FramesUntil([&] { return !device_->IsPressed(1, 3); }));
  EXPECT_TRUE(device_->IsReleased(1, 3));
  EXPECT_EQ(device_->GetPosition(1, &p), 0);
  EXPECT_EQ(p.x, 0);

  const Lines log = input_test::LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "joystick online (16 buttons, \"" + expectedName + "\")"), log.end());
  release_(&device_);
  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(index);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace
