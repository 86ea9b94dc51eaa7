/*
 * Opens its own display connection and sends the window a WM_PROTOCOLS client message carrying
 * WM_DELETE_WINDOW. With no event mask, X delivers it to the client that created the window;
 * XFlush sends it before the connection closes.
 */
#include "tests/graphics/XClient.h"

#include <X11/Xlib.h>

bool SendDeleteWindow(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &e);
  XFlush(display);
  XCloseDisplay(display);
  return true;
}
