// The message box drawn by us in an SDL window: the caption as window title, an icon of
// the box's kind (error: red disc with a white cross; information: blue disc with a white
// "i"; question: teal disc with a white "?"; none without an icon flag), the text in the
// project's sans-serif face (fontconfig + SDL2_ttf), and the buttons (OK, or Yes and No).
//
// Keys: Return (or keypad Enter) answers OK/Yes, Escape answers No (OK in an OK box), when
// the key is released. Auto-repeated presses never answer, and a key that is already held
// when the box opens (or when it gains the keyboard focus) answers only after it was
// released, pressed and released anew; once the X server has reported it released, its next
// press counts, whatever the focus does meanwhile. A click on a button answers with it;
// closing the window answers like Escape.
//
// Focus: the box is raised and takes the keyboard focus when it opens, with or without a
// window manager; a box without an owner is kept above the program's window that had the
// keyboard. A stop signal (platform/StopSignals.h) answers like Escape.
#pragma once
#include "orv/OrvWinTypes.h"

#include <cstdint>

struct SDL_Window;

namespace platform {

// Geometry of the box's client area in pixels, fixed so that tests can find the parts.
struct MessageBoxLayout {
  static constexpr int kMargin = 16;
  static constexpr int kIconSize = 40;  // the icon's square: (kMargin, kMargin) to + kIconSize
  static constexpr int kTextLeft = kMargin + kIconSize + 14;
  static constexpr int kButtonWidth = 88;
  static constexpr int kButtonHeight = 28;
  static constexpr int kButtonGap = 10;
};

// Icon colours (r, g, b) of the three kinds; the marks on them are white.
struct MessageBoxColours {
  static constexpr uint8_t kError[3] = {200, 32, 32};
  static constexpr uint8_t kInformation[3] = {32, 96, 208};
  static constexpr uint8_t kQuestion[3] = {24, 144, 128};
};

// Shows the box, modal, and waits for the answer (IDOK, IDYES or IDNO). parent, when not
// null, is the owner's window: the box is kept above it. Returns -1 without showing
// anything when there is no X11 or Wayland display, or when the window, its renderer or
// the font cannot be made. While the box is open, events of other windows are held back
// and handed on afterwards (window events and quit requests) or dropped (input). Takes a
// share of SDL's video for the box's life (starting it when it is not running).
int ShowMessageBoxWindow(SDL_Window* parent, const char* text, const char* caption, UINT type);

}  // namespace platform
