// The graphics device from Orv_DX.dll in a real window under the X server (Xvfb in the test
// run): the order of device events, resizes, closing, text and dialog drawing, real clicks.
// The window is driven with xdotool and an X client message, and read back with screenshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "orv/IOrvDXDevice.h"
#include "platform/Module.h"
#include "platform/Window.h"
#include "tests/support/ModuleFile.h"
#include "tests/support/XSession.h"

namespace {

constexpr int32_t kCheckId = 40;
constexpr int32_t kFrameLimit = 3000;  // a script that never closes the window fails, not hangs

std::vector<std::string> g_log;  // device events and messages, in order
std::function<void(int)> g_onFrame;
std::function<void(UINT, WPARAM, LPARAM, bool*)> g_onMessage;
std::vector<double> g_times;
std::vector<float> g_elapsed;
std::vector<std::pair<int32_t, int32_t>> g_guiEvents;
IOrvDXDevice* g_device = nullptr;
int g_frames = 0;

void Log(const std::string& s) { g_log.push_back(s); }

HRESULT OnCreated(void* pNative, void*) {
  Log(pNative ? "created" : "created without a native device");
  return 0;
}
HRESULT OnReset(int32_t w, int32_t h) {
  Log("reset " + std::to_string(w) + "x" + std::to_string(h));
  return 0;
}
void OnLost() { Log("lost"); }
void OnDestroyed() { Log("destroyed"); }
void OnFrameMove(double t, float dt) {
  if (g_log.empty() || g_log.back() != "frame") Log("frame");
  g_times.push_back(t);
  g_elapsed.push_back(dt);
  ++g_frames;
  if (g_frames > kFrameLimit) {
    ADD_FAILURE() << "the script did not end the loop";
    platform::SendMessage(g_device->GetWindowHandle(), WM_CLOSE, 0, 0);
    return;
  }
  if (g_onFrame) g_onFrame(g_frames);
}
void OnFrameRender(double, float) {}
LRESULT OnMessage(HWND, UINT msg, WPARAM w, LPARAM l, bool* pbNoFurther) {
  if (msg == WM_DESTROY) Log("WM_DESTROY");
  if (g_onMessage) g_onMessage(msg, w, l, pbNoFurther);
  return 0;
}
void OnGui(int32_t nEvent, int32_t nControl) { g_guiEvents.emplace_back(nEvent, nControl); }

using xtest::Image;
using xtest::Rgb;
using xtest::SendDeleteWindow;
using xtest::Shell;

// Screenshot of the X window with that id.
Image Screenshot(unsigned long window) {
  xtest::XWindow x;
  x.id = std::to_string(window);
  return xtest::Screenshot(x);
}

// Pixels inside [x0, x1) x [y0, y1) that differ between two screenshots.
int Differences(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgb p = a.At(x, y), q = b.At(x, y);
      n += p.r != q.r || p.g != q.g || p.b != q.b;
    }
  return n;
}

ModuleFile<PFN_CreateGFXDevice, PFN_ReleaseGFXDevice> LoadDXModule() {
  return LoadModuleFile<PFN_CreateGFXDevice, PFN_ReleaseGFXDevice>("Orv_DX.dll", "CreateGFXDevice", "ReleaseGFXDevice");
}

class DXWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    g_times.clear();
    g_elapsed.clear();
    g_guiEvents.clear();
    g_frames = 0;
    g_onFrame = nullptr;
    g_onMessage = nullptr;
    const auto file = LoadDXModule();
    ASSERT_TRUE(file.Usable()) << file.error;
    create_ = file.create;
    release_ = file.release;
    ASSERT_EQ(create_(file.handle, &device_), S_OK);
    g_device = device_;
    device_->SetDeviceCreatedCallback(&OnCreated);
    device_->SetDeviceResetCallback(&OnReset);
    device_->SetDeviceLostCallback(&OnLost);
    device_->SetDeviceDestroyedCallback(&OnDestroyed);
    device_->SetFrameRenderCallback(&OnFrameRender);
    device_->SetFrameMoveCallback(&OnFrameMove);
    device_->SetMsgProcCallback(&OnMessage);
    title_ = "Orv-Test-" + std::to_string(::getpid());
    const std::u16string title(title_.begin(), title_.end());
    ASSERT_EQ(device_->CreateMainWindow(title.c_str(), nullptr, nullptr, nullptr, CW_USEDEFAULT, CW_USEDEFAULT), S_OK);
  }
  void TearDown() override {
    if (device_) {
      device_->Cleanup();
      release_(&device_);
    }
    g_device = nullptr;
    g_onFrame = nullptr;
    g_onMessage = nullptr;
  }
  void CreateDevice(int w = 800, int h = 600) {
    ASSERT_EQ(device_->CreateRenderDevice(true, w, h, 0), S_OK);
    const std::string id = Shell("xdotool search --name '^" + title_ + "$' 2>/dev/null");
    xid_ = std::strtoul(id.c_str(), nullptr, 10);
    ASSERT_NE(xid_, 0u) << "no X window titled " << title_;
  }
  void Close() { platform::SendMessage(device_->GetWindowHandle(), WM_CLOSE, 0, 0); }

  PFN_CreateGFXDevice create_ = nullptr;
  PFN_ReleaseGFXDevice release_ = nullptr;
  IOrvDXDevice* device_ = nullptr;
  std::string title_;
  unsigned long xid_ = 0;
};

TEST_F(DXWindow, CreatedAndResetBeforeTheFirstFrameAndCloseEndsTheLoop) {
  CreateDevice(800, 600);
  EXPECT_EQ(g_log, (std::vector<std::string>{"created", "reset 800x600"}));
  EXPECT_NE(device_->GetNativeDevice(), nullptr);
  HWND hwnd = device_->GetWindowHandle();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(SDL_GetWindowID(static_cast<SDL_Window*>(hwnd->native)), hwnd->nativeId);
  EXPECT_NE(Shell("xdotool getwindowgeometry " + std::to_string(xid_)).find("Geometry: 800x600"), std::string::npos);

  bool destroyedInsideSend = false;
  g_onFrame = [&](int frame) {
    if (frame == 5) {
      Close();  // as the game does after its quit prompt
      destroyedInsideSend = g_log.back() == "WM_DESTROY";
    }
  };
  EXPECT_EQ(device_->RunMainLoop(nullptr), S_OK);
  EXPECT_TRUE(destroyedInsideSend);
  EXPECT_EQ(g_frames, 5);
  EXPECT_EQ(g_log, (std::vector<std::string>{"created", "reset 800x600", "frame", "WM_DESTROY", "destroyed"}));
  for (size_t i = 1; i < g_times.size(); ++i) {
    EXPECT_GE(g_times[i], g_times[i - 1]);
    EXPECT_NEAR(g_times[i] - g_times[i - 1], g_elapsed[i], 1e-4);
  }
  // The destroyed window takes no more messages and the loop does not start again.
  Close();
  EXPECT_EQ(g_log.back(), "destroyed");
  EXPECT_NE(device_->RunMainLoop(nullptr), S_OK);
}

// Xvfb offers no direct rendering: OpenGL would run on the CPU, so the device picks SDL's
// software renderer unless SDL_RENDER_DRIVER names one.
TEST_F(DXWindow, WithoutDirectRenderingTheSoftwareRendererDraws) {
  if (std::getenv("SDL_RENDER_DRIVER")) GTEST_SKIP() << "SDL_RENDER_DRIVER chooses the renderer";
  if (Shell("xdpyinfo -queryExtensions 2>/dev/null | grep -c -E 'DRI2|DRI3'").rfind("0", 0) != 0)
    GTEST_SKIP() << "this display renders directly";
  CreateDevice(320, 200);
  SDL_RendererInfo info{};
  ASSERT_EQ(SDL_GetRendererInfo(static_cast<SDL_Renderer*>(device_->GetNativeDevice()), &info), 0);
  EXPECT_STREQ(info.name, "software");
}

TEST_F(DXWindow, AResizeIsALossThenAResetWithTheNewSize) {
  CreateDevice(800, 600);
  bool sawSizeMessage = false;
  g_onMessage = [&](UINT msg, WPARAM, LPARAM l, bool*) {
    if (msg == WM_SIZE && GET_X_LPARAM(l) == 640 && GET_Y_LPARAM(l) == 480) sawSizeMessage = true;
  };
  g_onFrame = [&](int frame) {
    if (frame == 3) Shell("xdotool windowsize " + std::to_string(xid_) + " 640 480");
    if (g_log.size() >= 2 && g_log[g_log.size() - 2] == "reset 640x480") Close();  // a frame after the reset
  };
  EXPECT_EQ(device_->RunMainLoop(nullptr), S_OK);
  EXPECT_TRUE(sawSizeMessage);
  EXPECT_EQ(g_log, (std::vector<std::string>{"created", "reset 800x600", "frame", "lost", "reset 640x480", "frame",
                                             "WM_DESTROY", "destroyed"}));
}

TEST_F(DXWindow, TheUsersCloseRequestDestroysTheWindowUnlessTheGameConsumesIt) {
  CreateDevice();
  int closeRequests = 0;
  g_onMessage = [&](UINT msg, WPARAM, LPARAM, bool* pbNoFurther) {
    if (msg == WM_CLOSE && ++closeRequests == 1) *pbNoFurther = true;  // the game keeps the first one
  };
  g_onFrame = [&](int frame) {
    if (frame == 3 || (frame > 3 && closeRequests == 1 && frame % 50 == 0)) {
      ASSERT_TRUE(SendDeleteWindow(xid_));
    }
  };
  EXPECT_EQ(device_->RunMainLoop(nullptr), S_OK);
  EXPECT_EQ(closeRequests, 2);
  EXPECT_EQ(g_log, (std::vector<std::string>{"created", "reset 800x600", "frame", "WM_DESTROY", "destroyed"}));
}

// SIGTERM or SIGINT: the first closes the window at the next turn of the loop, as the close
// button does (the game sees WM_CLOSE), after the frame under way; a second one ends the
// process at once, by that signal.
TEST_F(DXWindow, AStopSignalClosesTheWindowAndASecondEndsTheProcess) {
  CreateDevice(320, 200);
  int closeMessages = 0;
  g_onMessage = [&](UINT msg, WPARAM, LPARAM, bool*) { closeMessages += msg == WM_CLOSE; };
  g_onFrame = [&](int frame) {
    if (frame == 3) std::raise(SIGTERM);
  };
  EXPECT_EQ(device_->RunMainLoop(nullptr), S_OK);
  EXPECT_EQ(g_frames, 3);
  EXPECT_EQ(closeMessages, 1);
  EXPECT_EQ(g_log, (std::vector<std::string>{"created", "reset 320x200", "frame", "WM_DESTROY", "destroyed"}));

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::raise(SIGINT);
        std::raise(SIGINT);
        std::fprintf(stderr, "still running\n");
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "a second stop signal: the program ends at once");
}

// Wheel events with extreme values: the message's signed 16-bit turn and the mouse callback's
// wheel value stop at the word's bounds (no signed overflow), flipped wheels turn the other way.
std::vector<int> g_wheels;  // non-zero wheel values seen by the mouse callback
void OnMouse(bool, bool, bool, bool, bool, int32_t nWheel, int32_t, int32_t) {
  if (nWheel) g_wheels.push_back(nWheel);
}

TEST_F(DXWindow, ExtremeWheelTurnsStayInTheMessageWord) {
  CreateDevice(320, 200);
  g_wheels.clear();
  device_->SetMouseCallback(&OnMouse, 0);
  std::vector<int> messages;
  g_onMessage = [&](UINT msg, WPARAM w, LPARAM, bool*) {
    if (msg == WM_MOUSEWHEEL) messages.push_back(static_cast<int16_t>((w >> 16) & 0xFFFF));
  };
  struct Turn {
    int32_t y;
    bool flipped;
  };
  const Turn turns[] = {{1, false},         {-2, false},       {2, true},    {INT32_MAX, false},
                        {INT32_MIN, false}, {INT32_MIN, true}, {273, false}, {-274, false}};
  g_onFrame = [&](int frame) {
    if (frame == 2) {
      for (const Turn& t : turns) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = device_->GetWindowHandle()->nativeId;
        e.wheel.y = t.y;
        e.wheel.direction = t.flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
      }
    }
    if (frame == 4) Close();
  };
  EXPECT_EQ(device_->RunMainLoop(nullptr), S_OK);
  const std::vector<int> expected{120, -240, -240, 32767, -32768, 32767, 32760, -32768};
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(g_wheels, expected);
}

// Keys typed on the X server's keyboard reach the game as key messages with virtual-key codes
// and as character messages with UTF-16 units, a surrogate pair for a character outside the BMP.
TEST_F(DXWindow, RealKeysArriveAsKeyAndCharacterMessages) {
  CreateDevice(320, 200);
  std::vector<std::string> keys;
  g_onMessage = [&](UINT msg, WPARAM w, LPARAM l, bool*) {
    if (msg != WM_KEYDOWN && msg != WM_KEYUP && msg != WM_CHAR) return;
    char text[64];
    std::snprintf(text, sizeof text, "%s %#lx %#lx",
                  msg == WM_CHAR      ? "char"
                  : msg == WM_KEYDOWN ? "down"
                                      : "up",
                  static_cast<unsigned long>(w), static_cast<unsigned long>(l));
    keys.push_back(text);
  };
  g_onFrame = [&](int frame) {
    // xdotool maps characters missing from the keyboard map to a spare key for a moment: the
    // loop must go on reading events meanwhile, so it types in the background. The delay
    // between characters leaves the loop time to read each mapped key before the next change
    // of the map (with 30 ms, 2 of 15 runs on a loaded machine lost U+1F600).
    if (frame == 3)
      Shell("(xdotool windowfocus --sync " + std::to_string(xid_) +
            " key Escape Return Home Next Left Tab space && LC_ALL=C.UTF-8 xdotool type --delay 120 '"
            "a\xC3\xBC\xF0\x9F\x98\x80"
            "b') >/dev/null 2>&1 &");
    if (!keys.empty() && keys.back() == "up 0x42 0xc0000001") Close();  // the last key
  };
  EXPECT_EQ(device_->RunMainLoop(nullptr), S_OK);
  const std::vector<std::string> expected{"down 0x1b 0x1",   "up 0x1b 0xc0000001",  // Escape
                                          "down 0xd 0x1",    "up 0xd 0xc0000001",   // Return
                                          "down 0x24 0x1",   "up 0x24 0xc0000001",  // Home
                                          "down 0x22 0x1",   "up 0x22 0xc0000001",  // Page Down
                                          "down 0x25 0x1",   "up 0x25 0xc0000001",  // Left
                                          "down 0x9 0x1",    "up 0x9 0xc0000001",   // Tab
                                          "down 0x20 0x1",   "char 0x20 0x1",      "up 0x20 0xc0000001",
                                          "down 0x41 0x1",   "char 0x61 0x1",      "up 0x41 0xc0000001",
                                          "char 0xfc 0x1",  // no virtual-key code here: the character alone
                                          "char 0xd83d 0x1", "char 0xde00 0x1",  // U+1F600
                                          "down 0x42 0x1",   "char 0x62 0x1",      "up 0x42 0xc0000001"};
  EXPECT_EQ(keys, expected);
}

TEST_F(DXWindow, PrintTextChangesThePixelsWhereItWrote) {
  CreateDevice();
  int32_t small = -1, large = -1;
  ASSERT_EQ(device_->AddFont(12, 0, 700, 0, u"ARIAL", &small), S_OK);
  ASSERT_EQ(device_->AddFont(20, 0, 700, 0, u"ARIAL", &large), S_OK);
  EXPECT_EQ(small, 0);
  EXPECT_EQ(large, 1);
  const OrvColour grey{0.85f, 0.85f, 0.85f, 1.0f};
  device_->SetClearColour(&grey);
  Image before, after;
  g_onFrame = [&](int frame) {
    device_->BeginFrame(true, true, false);
    if (frame > 10) device_->PrintText(large, 200, 5, 0, OrvColour{0, 0, 0, 1}, "fps: %0.0f", 59.6);
    device_->FinishFrame();
    device_->EndFrame();
    if (frame == 10) before = Screenshot(xid_);
    if (frame == 20) {
      after = Screenshot(xid_);
      Close();
    }
  };
  EXPECT_EQ(device_->RunMainLoop(nullptr), S_OK);
  ASSERT_EQ(before.width, 800);
  ASSERT_EQ(after.width, 800);
  EXPECT_NEAR(before.At(400, 300).r, 217, 1);                  // the clear colour
  EXPECT_GT(Differences(before, after, 200, 5, 300, 30), 40);  // "fps: 60" in black
  EXPECT_EQ(Differences(before, after, 0, 0, 800, 600), Differences(before, after, 200, 5, 300, 30));
  int dark = 0;
  for (int y = 5; y < 30; ++y)
    for (int x = 200; x < 300; ++x) dark += after.At(x, y).r < 80;
  EXPECT_GT(dark, 30);
}

// Texts (and dialogs) of a frame stay on top of what is drawn after them in the same frame,
// as the unit device's sprite batch is: a red block drawn after PrintText does not cover it.
TEST_F(DXWindow, TextStaysOverLaterDrawing) {
  CreateDevice();
  int32_t large = -1;
  ASSERT_EQ(device_->AddFont(20, 0, 700, 0, u"ARIAL", &large), S_OK);
  Image shot;
  g_onFrame = [&](int frame) {
    device_->BeginFrame(true, true, false);
    device_->PrintText(large, 200, 5, 0, OrvColour{0, 0, 0, 1}, "Calls: %i", 1000000);
    auto* renderer = static_cast<SDL_Renderer*>(device_->GetNativeDevice());
    SDL_SetRenderDrawColor(renderer, 255, 0, 0, 255);
    const SDL_Rect block{150, 0, 300, 40};
    SDL_RenderFillRect(renderer, &block);
    device_->FinishFrame();
    device_->EndFrame();
    if (frame == 10) {
      shot = Screenshot(xid_);
      Close();
    }
  };
  EXPECT_EQ(device_->RunMainLoop(nullptr), S_OK);
  ASSERT_EQ(shot.width, 800);
  int dark = 0, red = 0;
  for (int y = 5; y < 30; ++y)
    for (int x = 200; x < 330; ++x) {
      const Rgb p = shot.At(x, y);
      dark += p.r < 80 && p.g < 80 && p.b < 80;
      red += p.r > 200 && p.g < 60 && p.b < 60;
    }
  EXPECT_GT(dark, 30);  // the text, drawn over the block
  EXPECT_GT(red, 100);  // the block itself is there
}

TEST_F(DXWindow, ARealClickOnTheDialogTogglesTheCheckBox) {
  CreateDevice();
  IOrvDialogManager* dialogs = device_->GetDialogManager();
  int32_t dialog = -1;
  ASSERT_EQ(dialogs->AddDialog(&dialog), S_OK);
  const std::string skin = std::string(std::getenv("ORV_SOURCE_DIR")) + "/media/UI/Orv-CONTROL.dds";
  const std::u16string skin16(skin.begin(), skin.end());
  ASSERT_TRUE(dialogs->SetDialogTexture(dialog, 0, skin16.c_str()));
  dialogs->SetDialogSize(dialog, 800, 600);
  dialogs->SetDialogCallback(dialog, &OnGui);
  ASSERT_EQ(dialogs->AddCheckBox(dialog, kCheckId, u"Balls visible", 100, 100, 300, 20, true, 0, 0), S_OK);
  // The game's message callback: the dialog first; a consumed message goes no further.
  std::vector<std::string> buttonMessages;
  g_onMessage = [&](UINT msg, WPARAM w, LPARAM l, bool* pbNoFurther) {
    *pbNoFurther = dialogs->MsgProc(dialog, device_->GetWindowHandle(), msg, w, l);
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP)
      buttonMessages.push_back(std::to_string(msg) + " " + std::to_string(GET_X_LPARAM(l)) + "," +
                               std::to_string(GET_Y_LPARAM(l)) + " keys " + std::to_string(w) +
                               (*pbNoFurther ? " consumed" : ""));
  };
  Image before, after;
  int clickedAt = 0;
  g_onFrame = [&](int frame) {
    device_->BeginFrame(true, true, false);
    dialogs->RenderDialog(dialog, 0.0f);
    device_->FinishFrame();
    device_->EndFrame();
    if (frame == 5) {
      before = Screenshot(xid_);
      Shell("xdotool mousemove --window " + std::to_string(xid_) + " 108 110 click 1");
      clickedAt = frame;
    }
    if (clickedAt && !g_guiEvents.empty() && frame > clickedAt + 3) {
      after = Screenshot(xid_);
      Close();
    }
  };
  EXPECT_EQ(device_->RunMainLoop(nullptr), S_OK);
  EXPECT_EQ(g_guiEvents, (std::vector<std::pair<int32_t, int32_t>>{{0x0401, kCheckId}}));
  EXPECT_FALSE(dialogs->GetCheckBoxChecked(dialog, kCheckId));
  EXPECT_EQ(buttonMessages, (std::vector<std::string>{"513 108,110 keys 1 consumed", "514 108,110 keys 0 consumed"}));
  ASSERT_EQ(after.width, 800);
  // The glyph changed from "on" to "off"; the text beside it did not.
  EXPECT_GT(Differences(before, after, 100, 102, 116, 118), 0);
  EXPECT_EQ(Differences(before, after, 120, 100, 400, 120), 0);
  int dark = 0;  // the text is drawn
  for (int y = 100; y < 120; ++y)
    for (int x = 120; x < 220; ++x) dark += after.At(x, y).r < 100;
  EXPECT_GT(dark, 20);
}

TEST_F(DXWindow, PauseStopsFramesAndTimeUntilResumed) {
  CreateDevice();
  int pausedAt = 0, framesWhilePaused = 0, motions = 0;
  double timeAtPause = 0.0;
  g_onMessage = [&](UINT msg, WPARAM, LPARAM, bool*) {
    if (msg != WM_MOUSEMOVE || !pausedAt) return;
    if (++motions == 3) {
      SDL_Delay(1000);  // paused time: must not show up in the frame times
      device_->Pause(false, false);
    }
  };
  g_onFrame = [&](int frame) {
    if (pausedAt && motions < 3) ++framesWhilePaused;
    if (frame == 5) {
      pausedAt = frame;
      timeAtPause = g_times.back();
      device_->Pause(true, true);
      Shell("xdotool mousemove --window " + std::to_string(xid_) + " 10 10 mousemove --window " + std::to_string(xid_) +
            " 20 20 mousemove --window " + std::to_string(xid_) + " 30 30");
    }
    if (frame == 8) Close();
  };
  EXPECT_EQ(device_->RunMainLoop(nullptr), S_OK);
  EXPECT_EQ(motions, 3);
  EXPECT_EQ(framesWhilePaused, 0);
  ASSERT_EQ(g_times.size(), 8u);
  // The 1000 ms pause is not in the clock; the bound leaves room for slow frames on a busy machine.
  EXPECT_LT(g_times[5] - timeAtPause, 0.5);
  EXPECT_LT(g_elapsed[5], 0.5f);
}

TEST_F(DXWindow, FramesPerSecondAreMeasured) {
  CreateDevice();
  g_onFrame = [&](int) {
    if (g_times.back() > 0.7) Close();
  };
  EXPECT_EQ(device_->GetFPS(), 0.0f);
  EXPECT_EQ(device_->RunMainLoop(nullptr), S_OK);
  EXPECT_GT(device_->GetFPS(), 0.0f);
  EXPECT_LE(device_->GetFPS(), 250.0f);  // the device limits its frame rate
}

TEST(DXDeviceStart, StartFailuresAreReportedWithTheirReason) {
  const auto file = LoadDXModule();
  ASSERT_TRUE(file.Usable()) << file.error;
  HMODULE module = file.handle;
  const auto create = file.create;
  const auto release = file.release;
  g_log.clear();

  // No display: the window cannot be made.
  const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  IOrvDXDevice* device = nullptr;
  ASSERT_EQ(create(module, &device), S_OK);
  setenv("DISPLAY", ":9999", 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_NE(device->CreateMainWindow(u"x", nullptr, nullptr, nullptr, CW_USEDEFAULT, CW_USEDEFAULT), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Orv_DX: cannot open the display"), std::string::npos) << err;
  EXPECT_EQ(device->GetWindowHandle(), nullptr);
  // No display and no driver asked for: SDL's invisible fallback drivers do not count.
  unsetenv("DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  ::testing::internal::CaptureStderr();
  EXPECT_NE(device->CreateMainWindow(u"x", nullptr, nullptr, nullptr, CW_USEDEFAULT, CW_USEDEFAULT), 0);
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Orv_DX: cannot open the display"), std::string::npos) << err;
  EXPECT_EQ(device->GetWindowHandle(), nullptr);
  release(&device);
  setenv("DISPLAY", display.c_str(), 1);

  // Render devices asked for without a window, at a size that cannot be, or twice.
  ASSERT_EQ(create(module, &device), S_OK);
  device->SetDeviceCreatedCallback(&OnCreated);
  device->SetDeviceResetCallback(&OnReset);
  struct Case {
    const char* what;
    int32_t w, h;
    const char* reason;
  };
  const Case refused[] = {{"no window", 800, 600, "there is no window"},
                          {"zero width", 0, 600, "bad size"},
                          {"negative height", 800, -1, "bad size"},
                          {"absurd size", 100000, 100000, "bad size"}};
  for (const Case& c : refused) {
    if (c.reason != refused[0].reason && !device->GetWindowHandle()) {
      ASSERT_EQ(device->CreateMainWindow(u"x", nullptr, nullptr, nullptr, CW_USEDEFAULT, CW_USEDEFAULT), 0);
    }
    ::testing::internal::CaptureStderr();
    EXPECT_NE(device->CreateRenderDevice(true, c.w, c.h, 0), 0) << c.what;
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(device->GetNativeDevice(), nullptr) << c.what;
    EXPECT_TRUE(g_log.empty()) << c.what;  // no device: no device callbacks
  }
  ASSERT_EQ(device->CreateRenderDevice(true, 320, 200, 0), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"created", "reset 320x200"}));
  ::testing::internal::CaptureStderr();
  EXPECT_NE(device->CreateRenderDevice(true, 320, 200, 0), 0);
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("exists already"), std::string::npos) << err;
  EXPECT_EQ(g_log.size(), 2u);
  release(&device);
}

}  // namespace
