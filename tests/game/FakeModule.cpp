// A fake engine module file for the loader tests: one recording device of the kind chosen at
// build time (FAKE_TAG, FAKE_DEVICE, FAKE_INTERFACE), exported through FAKE_FACTORY and
// FAKE_RELEASE unless FAKE_NO_FACTORY / FAKE_NO_RELEASE leave one out. At run time:
//   FAKE_TRACE         file that every call is appended to, one line each
//   FAKE_CREATE_<TAG>  the factory's result (default 0); a negative result creates nothing
//   FAKE_DX_WINDOW     result of the graphics device's CreateMainWindow (default 0)
//   FAKE_DX_LOOP       1: the graphics device's main loop runs frames, a loss and the end
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Export.h"
#include "tests/game/FakeDevices.h"

namespace {

[[maybe_unused]] void AppendToTraceFile(const std::string& line) {
  const char* path = std::getenv("FAKE_TRACE");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

[[maybe_unused]] int EnvInt(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : 0;
}

// Whether hModule is this file's own handle.
[[maybe_unused]] bool IsOwnHandle(HMODULE hModule) {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&IsOwnHandle), &info) || !info.dli_fname) return false;
  void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (self) dlclose(self);
  return self == hModule;
}

}  // namespace

#ifndef FAKE_NO_FACTORY
ORV_EXTERN_C HRESULT FAKE_FACTORY(HMODULE hModule, FAKE_INTERFACE** ppDevice) {
  fake::g_sink = &AppendToTraceFile;
  const int result = EnvInt("FAKE_CREATE_" FAKE_TAG);
  fake::Note("create " FAKE_TAG " %s %d", IsOwnHandle(hModule) ? "self" : "other", result);
  if (result < 0) return result;
  auto* device = new fake::FAKE_DEVICE();
#ifdef FAKE_IS_DX
  device->createWindowResult = EnvInt("FAKE_DX_WINDOW");
  device->runLoop = EnvInt("FAKE_DX_LOOP") != 0;
#endif
  *ppDevice = device;
  return result;
}
#endif

#ifndef FAKE_NO_RELEASE
ORV_EXTERN_C HRESULT FAKE_RELEASE(FAKE_INTERFACE** ppDevice) {
  fake::g_sink = &AppendToTraceFile;
  fake::Note("release " FAKE_TAG);
  if (!*ppDevice) return 2;
  delete static_cast<fake::FAKE_DEVICE*>(*ppDevice);
  *ppDevice = nullptr;
  return 0;
}
#endif
