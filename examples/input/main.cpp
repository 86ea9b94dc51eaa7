// input: shows the live state of the keyboard, the mouse and the joystick, read through the
// engine module Orv_DI.dll, in a window of the graphics module Orv_DX.dll; both are loaded at
// run time and driven through <orv/...> headers only.
//
//   input [--modules DIR]
//
// --modules DIR: the directory that holds Orv_DX.dll and Orv_DI.dll (default: the installed
// module directory). Needs an X display: the input device reads only while its window has the
// keyboard focus.
//
// The window shows, every frame: the keys held (DirectInput key code and name), the mouse
// position (the sum of its movements since the device started, kept in the window) and the
// buttons held, and the joystick's name, axes (-1 to 1) and buttons held, or that there is none.
// Output on stdout, one line per change seen in a frame:
//   held keys <code>,<code>... buttons <b>,<b>...   the keys or mouse buttons held changed
//                                                   ("none" for an empty set)
//   key <code> released            a key went up (DirectInput key code: 1 Escape, 57 space, ...)
//   button <b> released at <x>,<y>  mouse button 0, 1 or 2 went up, and the mouse position then
// Releasing Escape, or closing the window, ends the program. Diagnostics go to stderr; the input
// module writes Log_OrvInputDevice.txt into the current directory.
//
// Exit status: 0 ended normally, 1 bad command line, 3 a module could not be loaded or gave no
// device, 4 the window or the input device did not start.
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <orv/IOrvDIDevice.h>
#include <orv/IOrvDXDevice.h>
#include <orv/OrvResults.h>

#ifndef KUGELSTURM_MODULE_DIR
#define KUGELSTURM_MODULE_DIR ""  // empty: load by bare file name through the dynamic linker's search
#endif

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitModule = 3;
constexpr int kExitNoStart = 4;

constexpr unsigned kKeyEscape = 1;         // DirectInput key code
constexpr unsigned kJoystickButtons = 12;  // the most the input device keeps

// The graphics device calls back through plain function pointers: the devices live here.
IOrvDXDevice* g_pGraphics = nullptr;
IOrvDIDevice* g_pInput = nullptr;
bool g_bInputStarted = false;
int32_t g_nFont = -1;  // -1 until the render device exists

// What the latest Update read, drawn by the next frame.
struct InputState {
  std::vector<unsigned> keys;     // DirectInput key codes held, ascending
  std::vector<unsigned> buttons;  // mouse buttons held
  POINT mouse{};
  bool bJoystick = false;
  char joystickName[256] = {};
  float joystickX = 0.0f, joystickY = 0.0f;
  std::vector<unsigned> joystickButtons;
};
InputState g_state;

// The name of a DirectInput key code (the PC keyboard's scan codes; 0x80 and up the extended
// keys), or "" for a code without one here.
const char* KeyName(unsigned code) {
  static const char* const kNames[0x59] = {"",
                                           "Escape",
                                           "1",
                                           "2",
                                           "3",
                                           "4",
                                           "5",
                                           "6",
                                           "7",
                                           "8",
                                           "9",
                                           "0",
                                           "-",
                                           "=",
                                           "Backspace",
                                           "Tab",
                                           "Q",
                                           "W",
                                           "E",
                                           "R",
                                           "T",
                                           "Y",
                                           "U",
                                           "I",
                                           "O",
                                           "P",
                                           "[",
                                           "]",
                                           "Return",
                                           "Left Ctrl",
                                           "A",
                                           "S",
                                           "D",
                                           "F",
                                           "G",
                                           "H",
                                           "J",
                                           "K",
                                           "L",
                                           ";",
                                           "'",
                                           "`",
                                           "Left Shift",
                                           "\\",
                                           "Z",
                                           "X",
                                           "C",
                                           "V",
                                           "B",
                                           "N",
                                           "M",
                                           ",",
                                           ".",
                                           "/",
                                           "Right Shift",
                                           "Keypad *",
                                           "Left Alt",
                                           "Space",
                                           "Caps Lock",
                                           "F1",
                                           "F2",
                                           "F3",
                                           "F4",
                                           "F5",
                                           "F6",
                                           "F7",
                                           "F8",
                                           "F9",
                                           "F10",
                                           "Num Lock",
                                           "Scroll Lock",
                                           "Keypad 7",
                                           "Keypad 8",
                                           "Keypad 9",
                                           "Keypad -",
                                           "Keypad 4",
                                           "Keypad 5",
                                           "Keypad 6",
                                           "Keypad +",
                                           "Keypad 1",
                                           "Keypad 2",
                                           "Keypad 3",
                                           "Keypad 0",
                                           "Keypad .",
                                           "",
                                           "",
                                           "",
                                           "F11",
                                           "F12"};
  if (code < 0x59) return kNames[code];
  switch (code) {
    case 0x9C: return "Keypad Enter";
    case 0x9D: return "Right Ctrl";
    case 0xB5: return "Keypad /";
    case 0xB8: return "Right Alt";
    case 0xC7: return "Home";
    case 0xC8: return "Up";
    case 0xC9: return "Page Up";
    case 0xCB: return "Left";
    case 0xCD: return "Right";
    case 0xCF: return "End";
    case 0xD0: return "Down";
    case 0xD1: return "Page Down";
    case 0xD2: return "Insert";
    case 0xD3: return "Delete";
    default: return "";
  }
}

// "a,b,c", or "none" for an empty list.
std::string List(const std::vector<unsigned>& values) {
  if (values.empty()) return "none";
  std::string text;
  for (unsigned v : values) text += (text.empty() ? "" : ",") + std::to_string(v);
  return text;
}

// A module file opened by name and its two exports.
struct Module {
  void* handle = nullptr;
  void* create = nullptr;
  void* release = nullptr;
};

bool Open(const std::string& dir, const char* file, const char* createName, const char* releaseName, Module& m) {
  const std::string path = dir.empty() ? file : dir + "/" + file;
  m.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m.handle) {
    std::fprintf(stderr, "input: cannot load %s: %s\n", path.c_str(), dlerror());
    return false;
  }
  m.create = dlsym(m.handle, createName);
  m.release = dlsym(m.handle, releaseName);
  if (!m.create || !m.release) {
    std::fprintf(stderr, "input: %s lacks %s or %s\n", path.c_str(), createName, releaseName);
    return false;
  }
  return true;
}

// Called by the graphics device once its render device exists: the font of the state lines.
HRESULT OnDeviceCreated(void* /*native*/, void* /*context*/) {
  if (g_pGraphics->AddFont(18, 0, 400, 0, u"ARIAL", &g_nFont) != 0) g_nFont = -1;
  return 0;
}

// [doc:di-reset]
// Called by the graphics device once its render device exists and again after every resize,
// with the new size: the input device starts (again) for the window, the mouse caged to it.
HRESULT OnDeviceReset(int32_t width, int32_t height) {
  g_pGraphics->OnDeviceReset(width, height);
  const RECT cage{0, 0, width - 1, height - 1};
  const int result = g_pInput->Init(g_pGraphics->GetWindowHandle(), &cage, false);
  g_bInputStarted = result == ORV_OK;
  if (!g_bInputStarted) std::fprintf(stderr, "input: Init failed (%d); see Log_OrvInputDevice.txt\n", result);
  return 0;
}
// [/doc:di-reset]

// [doc:di-frame]
// Called by the graphics device once per frame: read every device once, then ask.
void OnFrameMove(double /*time*/, float /*elapsed*/) {
  if (g_pInput->Update() != ORV_OK) return;  // not started, or a device could not be read
  InputState now;
  for (unsigned key = 0; key < 256; ++key) {
    if (g_pInput->IsPressed(ORV_DI_KEYBOARD, key)) now.keys.push_back(key);
    if (g_pInput->IsReleased(ORV_DI_KEYBOARD, key)) std::printf("key %u released\n", key);
  }
  g_pInput->GetPosition(ORV_DI_MOUSE, &now.mouse);  // ORV_UNSUPPORTED for the keyboard: it has none
  for (unsigned button = 0; button < 3; ++button) {
    if (g_pInput->IsPressed(ORV_DI_MOUSE, button)) now.buttons.push_back(button);
    if (g_pInput->IsReleased(ORV_DI_MOUSE, button))
      std::printf("button %u released at %d,%d\n", button, now.mouse.x, now.mouse.y);
  }
  now.bJoystick = g_pInput->GetJoystick(now.joystickName);  // false without a joystick
  g_pInput->GetJoystickAxes(&now.joystickX, &now.joystickY);
  for (unsigned button = 0; button < kJoystickButtons; ++button)
    if (g_pInput->IsPressed(ORV_DI_JOYSTICK, button)) now.joystickButtons.push_back(button);
  if (now.keys != g_state.keys || now.buttons != g_state.buttons)
    std::printf("held keys %s buttons %s\n", List(now.keys).c_str(), List(now.buttons).c_str());
  std::fflush(stdout);
  g_state = now;
  if (g_pInput->IsReleased(ORV_DI_KEYBOARD, kKeyEscape)) g_pGraphics->OnWindowDestroyed();  // ends the loop
}
// [/doc:di-frame]

void OnFrameRender(double /*time*/, float /*elapsed*/) {
  g_pGraphics->BeginFrame(true, false, false);
  const OrvColour ink{0.1f, 0.1f, 0.15f, 1.0f};
  std::string keys;
  for (unsigned key : g_state.keys) {
    const char* name = KeyName(key);
    keys += (keys.empty() ? "" : ", ") + std::to_string(key) + (*name ? std::string(" ") + name : "");
  }
  static const char* const kButtons[3] = {"0 left", "1 right", "2 middle"};
  std::string buttons;
  for (unsigned button : g_state.buttons) buttons += (buttons.empty() ? "" : ", ") + std::string(kButtons[button]);
  g_pGraphics->PrintText(g_nFont, 20, 20, 0, ink, "Keys held: %s", keys.empty() ? "none" : keys.c_str());
  g_pGraphics->PrintText(g_nFont, 20, 50, 0, ink, "Mouse: %d, %d   buttons held: %s", g_state.mouse.x, g_state.mouse.y,
                         buttons.empty() ? "none" : buttons.c_str());
  if (g_state.bJoystick) {
    g_pGraphics->PrintText(g_nFont, 20, 80, 0, ink, "Joystick: %s", g_state.joystickName);
    g_pGraphics->PrintText(g_nFont, 20, 110, 0, ink, "   x %+.2f   y %+.2f   buttons held: %s",
                           static_cast<double>(g_state.joystickX), static_cast<double>(g_state.joystickY),
                           List(g_state.joystickButtons).c_str());
  } else {
    g_pGraphics->PrintText(g_nFont, 20, 80, 0, ink, "Joystick: none");
  }
  g_pGraphics->PrintText(g_nFont, 20, 150, 0, ink, "Release Escape, or close the window, to end.");
  g_pGraphics->EndFrame();
}

}  // namespace

int main(int argc, char** argv) {
  std::string moduleDir = KUGELSTURM_MODULE_DIR;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--modules" && i + 1 < argc) {
      moduleDir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: input [--modules DIR]\n");
      return kExitUsage;
    }
  }

  Module dx, di;
  if (!Open(moduleDir, "Orv_DX.dll", "CreateGFXDevice", "ReleaseGFXDevice", dx) ||
      !Open(moduleDir, "Orv_DI.dll", "CreateDIDevice", "ReleaseDIDevice", di)) {
    if (di.handle) dlclose(di.handle);
    if (dx.handle) dlclose(dx.handle);
    return kExitModule;
  }
  const auto createGraphics = reinterpret_cast<PFN_CreateGFXDevice>(dx.create);
  const auto releaseGraphics = reinterpret_cast<PFN_ReleaseGFXDevice>(dx.release);
  // [doc:di-create]
  const auto createInput = reinterpret_cast<PFN_CreateDIDevice>(di.create);
  const auto releaseInput = reinterpret_cast<PFN_ReleaseDIDevice>(di.release);
  if (createInput(di.handle, &g_pInput) != ORV_OK || !g_pInput) {
    std::fprintf(stderr, "input: CreateDIDevice failed\n");
    dlclose(di.handle);
    dlclose(dx.handle);
    return kExitModule;
  }
  // [/doc:di-create]
  if (createGraphics(dx.handle, &g_pGraphics) < 0 || !g_pGraphics) {
    std::fprintf(stderr, "input: CreateGFXDevice failed\n");
    releaseInput(&g_pInput);
    dlclose(di.handle);
    dlclose(dx.handle);
    return kExitModule;
  }

  int status = 0;
  const OrvColour background{0.92f, 0.92f, 0.9f, 1.0f};
  g_pGraphics->SetClearColour(&background);
  g_pGraphics->SetDeviceCreatedCallback(OnDeviceCreated);
  g_pGraphics->SetDeviceResetCallback(OnDeviceReset);
  g_pGraphics->SetFrameMoveCallback(OnFrameMove);
  g_pGraphics->SetFrameRenderCallback(OnFrameRender);
  if (g_pGraphics->CreateMainWindow(u"Kugelsturm input example", nullptr, nullptr, nullptr, CW_USEDEFAULT,
                                    CW_USEDEFAULT) != 0 ||
      g_pGraphics->CreateRenderDevice(true, 640, 480, 0) != 0 || !g_bInputStarted) {
    std::fprintf(stderr, "input: the window or the input device did not start\n");
    status = kExitNoStart;
  } else {
    g_pGraphics->RunMainLoop(nullptr);
  }
  g_pGraphics->Cleanup();

  // [doc:di-release]
  g_pInput->Release();      // frees the devices, closes Log_OrvInputDevice.txt
  releaseInput(&g_pInput);  // destroys the device and sets the pointer to null
  releaseGraphics(&g_pGraphics);
  dlclose(di.handle);
  dlclose(dx.handle);
  // [/doc:di-release]
  return status;
}
