#include "platform/MessageBox.h"

#include "platform/MessageBoxWindow.h"
#include "platform/StopSignals.h"
#include "platform/Window.h"

#include <SDL.h>

#include <cstdio>

namespace platform {
namespace {

MessageBoxHandler g_handler = nullptr;
void* g_handlerContext = nullptr;

int Headless(const char* text, const char* caption, UINT type) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
  return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
}

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler, void* context) {
  g_handler = handler;
  g_handlerContext = context;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  if (!text) text = "";
  if (!caption) caption = "";
  if (g_handler) return g_handler(g_handlerContext, text, caption, type);
  // A stop signal closes an open box as Escape does; once the program is ending, no box waits.
  WatchStopSignals();
  if (StopSignalCount() > 0) return Headless(text, caption, type);

  SDL_Window* parent = owner ? static_cast<SDL_Window*>(owner->native) : nullptr;
  const int own = ShowMessageBoxWindow(parent, text, caption, type);
  if (own >= 0) return own;

  // Our box could not be made (no font, no renderer): SDL's own box, without an icon.
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: flags = SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONQUESTION: flags = SDL_MESSAGEBOX_WARNING; break;
    default: break;
  }
  const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
  // SDL lays buttons out in array order; Return picks Yes/OK, Escape picks No (or OK).
  SDL_MessageBoxButtonData buttons[2];
  int count = 0;
  if (yesNo) {
    buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
    buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
  } else {
    buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"};
  }
  SDL_MessageBoxData data{flags, parent, caption, text, count, buttons, nullptr};
  int answer = -1;
  if (SDL_ShowMessageBox(&data, &answer) != 0 || answer < 0) {
    // No display (or the box could not be shown): the text still reaches the user.
    return Headless(text, caption, type);
  }
  return answer;
}

}  // namespace platform
