/*
 * Delivers window messages straight to the record's procedure and keeps one process-wide
 * show-cursor counter whose sign sets SDL's cursor visibility.
 */
#include "platform/Window.h"

#include <SDL.h>

namespace platform {
namespace {
int g_cursorCounter = 0;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window || !window->proc) return 0;
  return window->proc(window, message, wParam, lParam);
}

int ShowCursor(bool show) {
  g_cursorCounter += show ? 1 : -1;
  // Without SDL video the counter still moves; only the visibility is not applied.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(g_cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return g_cursorCounter;
}

int16_t GetKeyState(int /*virtualKey*/) { return 0; }

}  // namespace platform
