// input: reads the keyboard and the mouse through the engine module Orv_DI.dll in a window of the
// graphics module Orv_DX.dll, both loaded at run time and driven through <orv/...> headers only.
//
//   input [--modules DIR]
//
// --modules DIR: the directory that holds Orv_DX.dll and Orv_DI.dll (default: the installed
// module directory). Needs an X display: the input device reads only while its window has the
// keyboard focus.
//
// Output on stdout, one line per event seen in a frame:
//   key <code> released            a key went up (DirectInput key code: 1 Escape, 57 space, ...)
//   button <b> released at <x>,<y>  mouse button 0, 1 or 2 went up; the mouse position then: the
//                                   sum of its movements since the device started, kept in the window
// Releasing Escape, or closing the window, ends the program. Diagnostics go to stderr; the input
// module writes Log_OrvInputDevice.txt into the current directory.
//
// Exit status: 0 ended normally, 1 bad command line, 3 a module could not be loaded or gave no
// device, 4 the window or the input device did not start.
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <string_view>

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

constexpr unsigned kKeyEscape = 1;  // DirectInput key code

// The graphics device calls back through plain function pointers: the devices live here.
IOrvDXDevice* g_pGraphics = nullptr;
IOrvDIDevice* g_pInput = nullptr;
bool g_bInputStarted = false;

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
  for (unsigned key = 0; key < 256; ++key)
    if (g_pInput->IsReleased(ORV_DI_KEYBOARD, key)) std::printf("key %u released\n", key);
  for (unsigned button = 0; button < 3; ++button) {
    if (!g_pInput->IsReleased(ORV_DI_MOUSE, button)) continue;
    POINT at{};
    g_pInput->GetPosition(ORV_DI_MOUSE, &at);  // ORV_UNSUPPORTED for the keyboard: it has none
    std::printf("button %u released at %d,%d\n", button, at.x, at.y);
  }
  std::fflush(stdout);
  if (g_pInput->IsReleased(ORV_DI_KEYBOARD, kKeyEscape)) g_pGraphics->OnWindowDestroyed();  // ends the loop
}
// [/doc:di-frame]

void OnFrameRender(double /*time*/, float /*elapsed*/) {
  g_pGraphics->BeginFrame(true, false, false);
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
  g_pInput->Release();         // frees the devices, closes Log_OrvInputDevice.txt
  releaseInput(&g_pInput);     // destroys the device and sets the pointer to null
  releaseGraphics(&g_pGraphics);
  dlclose(di.handle);
  dlclose(dx.handle);
  // [/doc:di-release]
  return status;
}
