// Window handles, window messages and the mouse-cursor show counter.
// A window's owner (the graphics module) fills a PlatformWindow record with its window
// procedure; HWND points to that record. SendMessage calls the procedure at once, on the
// caller's thread, and returns its result: no registry, no queue.
#pragma once
#include "orv/OrvWinTypes.h"

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct PlatformWindow {
  WNDPROC proc = nullptr;  // null: messages are ignored
  void* owner = nullptr;   // the owner's object, for its procedure
  void* native = nullptr;  // the owner's native window (SDL_Window*), may be null
  uint32_t nativeId = 0;   // the owner's native window id (SDL window id), 0 if none
};

namespace platform {

// Calls window->proc(window, message, wParam, lParam); 0 for a null window or procedure.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The show-cursor counter: true increments, false decrements; the cursor is visible while
// the counter is >= 0 (it starts at 0). Returns the new counter. The visibility is applied
// to SDL's cursor when SDL video is running.
int ShowCursor(bool show);

// The window system's key-state query. This platform has no global key state: every key
// answers "not held" (0). Key input reaches the program through the input module.
int16_t GetKeyState(int virtualKey);

}  // namespace platform
