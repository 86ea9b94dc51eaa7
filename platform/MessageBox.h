// Modal message boxes. Each box has a caption, a text, an icon and OK or Yes/No buttons.
// With a display, our own box shows it (platform/MessageBoxWindow.h: an icon of its kind,
// Return answers OK/Yes, Escape answers No/OK, held and repeated keys answer nothing); if
// that box cannot be made, SDL's box shows it.
// Without a display, caption and text go to stderr and the answer is OK or No.
// Stop signals (platform/StopSignals.h): one closes an open box of ours as Escape does, and
// after one every box goes to stderr at once with the answer OK or No, so that nothing keeps
// an ending program waiting.
#pragma once
#include "orv/OrvWinTypes.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONMASK = 0x000000F0;

constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

namespace platform {

// Shows a box and waits for the answer: IDOK, IDYES or IDNO. owner may be null;
// text and caption may be null (shown as empty).
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// Test seam: while a handler is installed, every box goes to it instead of the screen,
// and its answer is returned. Pass null to restore the real boxes. Not thread-safe.
using MessageBoxHandler = int (*)(void* context, const char* text, const char* caption, UINT type);
void SetMessageBoxHandler(MessageBoxHandler handler, void* context);

}  // namespace platform
