// One SDL event to the window messages it stands for, with Windows numbers and parameter
// packing. Pure: everything the translation depends on comes in the context, everything the
// device must do comes out in the result.
//
// Mouse messages carry the MK_* bits of the buttons (as they are after the event) and of
// Shift and Ctrl in wParam and the pointer in lParam as two signed 16-bit words. The wheel
// message carries the turn in WHEEL_DELTA units (120 a notch, clamped to a signed 16-bit
// word) in the high word of wParam and the pointer's screen position in lParam. Key messages
// carry the virtual-key code and, in lParam, repeat count 1, bit 30 when the key was down
// before and bit 31 when it is being released; keys without a virtual-key code here produce
// nothing. Text input produces one WM_CHAR (lParam 1) per UTF-16 unit of its text, decoded
// as platform::MultiByteToWideChar decodes (each malformed byte is one U+FFFD).
#pragma once
#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "orv/OrvWinTypes.h"

namespace modules::graphics {

struct WindowMessage {
  UINT uMsg;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const WindowMessage&) const = default;
};

// Text input is the event with the most messages: at most one UTF-16 unit per byte of its
// zero-terminated text.
constexpr size_t kMaxMessagesPerEvent = SDL_TEXTINPUTEVENT_TEXT_SIZE;

struct EventContext {
  uint32_t nWindowId = 0;      // events of other windows produce nothing
  uint32_t nMouseButtons = 0;  // SDL button mask before the event
  uint16_t nModifiers = 0;     // SDL_Keymod at the time of the event
  // Pointer position, read only for wheel events (the others carry their own).
  POINT windowPointer{0, 0};
  POINT screenPointer{0, 0};
};

struct EventTranslation {
  std::array<WindowMessage, kMaxMessagesPerEvent> messages{};
  size_t nMessages = 0;
  uint32_t nMouseButtons = 0;  // SDL button mask after the event
  // Mouse events also go to the mouse callback: wheel turn (WHEEL_DELTA units) and the
  // pointer in window coordinates.
  bool bMouseReport = false;
  int32_t nWheel = 0;
  int32_t x = 0;
  int32_t y = 0;
  bool bResized = false;            // the window's size changed
  bool bRenderDeviceReset = false;  // the renderer lost every texture

  std::span<const WindowMessage> Messages() const { return {messages.data(), nMessages}; }
};

EventTranslation TranslateEvent(const SDL_Event& e, const EventContext& context);

}  // namespace modules::graphics
