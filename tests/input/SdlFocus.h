// Giving a test's own SDL window the keyboard focus on the X display, as a user's click would:
// xdotool focuses the X window, then SDL's events are pumped until SDL reports the focus.
#pragma once
#include <SDL.h>
#include <SDL_syswm.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/XSession.h"

// The X window of an SDL window, 0 when it has none.
inline unsigned long XWindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    return static_cast<unsigned long>(info.info.x11.window);
  return 0;
}

// True once SDL sees `window` focused (within 5 s). Pumps SDL's events but reads no device.
inline bool FocusSdlWindow(SDL_Window* window) {
  if (const unsigned long xid = XWindowOf(window))
    xtest::Run("xdotool windowfocus --sync " + std::to_string(xid) + " >/dev/null 2>&1");
  for (int i = 0; i < 500; ++i) {
    SDL_Event e;
    SDL_PumpEvents();
    while (SDL_PollEvent(&e)) {
    }
    if (SDL_GetKeyboardFocus() == window) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}
