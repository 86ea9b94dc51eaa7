// X client requests that the window tests make as another X client would (kept apart
// from the test code: Xlib's macros clash with GoogleTest's names).
#pragma once

// Sends WM_DELETE_WINDOW, what a window manager sends when the user clicks the window's
// close button. False when the display cannot be opened.
bool SendDeleteWindow(unsigned long window);
