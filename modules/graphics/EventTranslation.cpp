/*
 * Turns one SDL event into the window messages that a Windows-style message handler expects, plus
 * flags and a pointer report that the caller reads from the returned EventTranslation.
 * TranslateEvent builds a CTranslator for each event. Translate dispatches on the event type to
 * the handlers for each kind, which append messages through Add and record the pointer through
 * Report. Events of other windows are ignored, except quitting and a render device reset, which
 * take no window. The mouse button mask starts from the context and button events update it, so
 * the key-state bits of a message already show the button change that the message reports.
 */
#include "modules/graphics/EventTranslation.h"

#include <algorithm>
#include <cstring>

#include "platform/Text.h"

namespace modules::graphics {
namespace {

// Window messages and key-state bits that the platform header does not name.
constexpr UINT kWmXButtonDown = 0x020B;
constexpr UINT kWmXButtonUp = 0x020C;
constexpr WPARAM kMkXButton1 = 0x0020;
constexpr WPARAM kMkXButton2 = 0x0040;
constexpr int32_t kWheelDelta = 120;  // one wheel notch

constexpr uint32_t kKeyRepeated = 0x40000000u;  // lParam bit 30: the key was down before
constexpr uint32_t kKeyReleased = 0x80000000u;  // lParam bit 31: the key is being released

// Packs two 16-bit words: MakeWParam(0, 2) gives 0x00020000, and a high word of -120 is stored as
// 0xFF88, which reads back as -120 when taken as signed.
WPARAM MakeWParam(uint32_t lo, uint32_t hi) { return static_cast<WPARAM>((lo & 0xFFFFu) | ((hi & 0xFFFFu) << 16)); }

// Windows virtual-key code of an SDL key, 0 for keys without one here.
WPARAM VirtualKey(SDL_Keycode key) {
  // Letters map to upper-case codes ('a' gives 0x41) and digits map to themselves; F1 to F12
  // become 0x70 to 0x7B and keypad 1 to 9 become 0x61 to 0x69, which relies on those SDL keycodes
  // being consecutive.
  if (key >= 'a' && key <= 'z') return static_cast<WPARAM>(key - 'a' + 'A');
  if (key >= '0' && key <= '9') return static_cast<WPARAM>(key);
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<WPARAM>(0x70 + (key - SDLK_F1));
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return static_cast<WPARAM>(0x61 + (key - SDLK_KP_1));
  // Left and right modifier keys share one code.
  switch (key) {
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 0x0D;
    case SDLK_SPACE: return 0x20;
    case SDLK_TAB: return 0x09;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_DELETE: return 0x2E;
    case SDLK_INSERT: return 0x2D;
    case SDLK_HOME: return 0x24;
    case SDLK_END: return 0x23;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 0x11;
    case SDLK_LALT:
    case SDLK_RALT: return 0x12;
    case SDLK_PAUSE: return 0x13;
    case SDLK_CAPSLOCK: return 0x14;
    case SDLK_KP_0: return 0x60;
    default: return 0;
  }
}

// Mouse buttons, Shift and Ctrl become the MK_ bits of a mouse message's wParam; Alt has no bit.
WPARAM KeyStateBits(uint32_t nMouseButtons, uint16_t nModifiers) {
  WPARAM bits = 0;
  if (nMouseButtons & SDL_BUTTON_LMASK) bits |= MK_LBUTTON;
  if (nMouseButtons & SDL_BUTTON_RMASK) bits |= MK_RBUTTON;
  if (nMouseButtons & SDL_BUTTON_MMASK) bits |= MK_MBUTTON;
  if (nMouseButtons & SDL_BUTTON_X1MASK) bits |= kMkXButton1;
  if (nMouseButtons & SDL_BUTTON_X2MASK) bits |= kMkXButton2;
  if (nModifiers & KMOD_SHIFT) bits |= MK_SHIFT;
  if (nModifiers & KMOD_CTRL) bits |= MK_CONTROL;
  return bits;
}

class CTranslator {
 public:
  explicit CTranslator(const EventContext& context) : m_context(context) {
    // Starts from the caller's button state; button events update this copy, and the result hands
    // it back.
    m_result.nMouseButtons = context.nMouseButtons;
  }

  EventTranslation Translate(const SDL_Event& e);

 private:
  void Add(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Once the fixed message array is full, further messages are dropped.
    if (m_result.nMessages < m_result.messages.size())
      m_result.messages[m_result.nMessages++] = WindowMessage{uMsg, wParam, lParam};
  }
  void AddMouse(UINT uMsg, WPARAM extra, int32_t x, int32_t y) {
    // Client coordinates go into the low and high words of lParam.
    Add(uMsg, KeyStateBits(m_result.nMouseButtons, m_context.nModifiers) | extra, MAKELPARAM(x, y));
  }
  void Report(int32_t nWheel, int32_t x, int32_t y) {
    m_result.bMouseReport = true;
    m_result.nWheel = nWheel;
    m_result.x = x;
    m_result.y = y;
  }
  void Window(const SDL_WindowEvent& e);
  void Button(const SDL_MouseButtonEvent& e);
  void Wheel(const SDL_MouseWheelEvent& e);
  void Key(const SDL_KeyboardEvent& e);
  void Text(const SDL_TextInputEvent& e);

  const EventContext& m_context;
  EventTranslation m_result;
};

EventTranslation CTranslator::Translate(const SDL_Event& e) {
  // Events of other windows are skipped below, while SDL_QUIT and SDL_RENDER_DEVICE_RESET apply
  // whatever the window.
  const uint32_t ours = m_context.nWindowId;
  switch (e.type) {
    case SDL_QUIT: Add(WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT:
      if (e.window.windowID == ours) Window(e.window);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.windowID != ours) break;
      AddMouse(WM_MOUSEMOVE, 0, e.motion.x, e.motion.y);
      Report(0, e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.windowID == ours) Button(e.button);
      break;
    case SDL_MOUSEWHEEL:
      if (e.wheel.windowID == ours) Wheel(e.wheel);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (e.key.windowID == ours) Key(e.key);
      break;
    case SDL_TEXTINPUT:
      if (e.text.windowID == ours) Text(e.text);
      break;
    case SDL_RENDER_DEVICE_RESET: m_result.bRenderDeviceReset = true; break;
    default: break;
  }
  return m_result;
}

void CTranslator::Window(const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: Add(WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // The new size goes into lParam, width low and height high.
      m_result.bResized = true;
      Add(WM_SIZE, 0, MAKELPARAM(e.data1, e.data2));
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: Add(WM_SETFOCUS, 0, 0); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: Add(WM_KILLFOCUS, 0, 0); break;
    default: break;
  }
}

void CTranslator::Button(const SDL_MouseButtonEvent& e) {
  const bool down = e.type == SDL_MOUSEBUTTONDOWN;
  // Only buttons 1 to 32 have a bit in the mask; SDL numbers further X buttons on.
  if (e.button >= 1 && e.button <= 32) {
    // SDL_BUTTON(n) is the bit 1 << (n - 1).
    const uint32_t mask = SDL_BUTTON(e.button);
    m_result.nMouseButtons = down ? (m_result.nMouseButtons | mask) : (m_result.nMouseButtons & ~mask);
  }
  UINT msg = 0;
  WPARAM extra = 0;
  switch (e.button) {
    case SDL_BUTTON_LEFT: msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case SDL_BUTTON_RIGHT: msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    case SDL_BUTTON_X1:
      msg = down ? kWmXButtonDown : kWmXButtonUp;
      extra = MakeWParam(0, 1);
      break;
    case SDL_BUTTON_X2:
      msg = down ? kWmXButtonDown : kWmXButtonUp;
      extra = MakeWParam(0, 2);
      break;
    // Other buttons send no message but still report the pointer.
    default: break;
  }
  if (msg) AddMouse(msg, extra, e.x, e.y);
  Report(0, e.x, e.y);
}

void CTranslator::Wheel(const SDL_MouseWheelEvent& e) {
  // The message carries the turn as a signed 16-bit word: larger turns stay at its bounds.
  const int64_t notches = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -int64_t{e.y} : e.y;
  // Three notches give 360, and a flipped device gives -360; 300 notches would give 36000, which
  // is held at 32767.
  const auto delta = static_cast<int32_t>(std::clamp<int64_t>(notches * kWheelDelta, INT16_MIN, INT16_MAX));
  const POINT& screen = m_context.screenPointer;
  // lParam takes the pointer's screen coordinates, while the report takes window coordinates.
  Add(WM_MOUSEWHEEL,
      KeyStateBits(m_result.nMouseButtons, m_context.nModifiers) | MakeWParam(0, static_cast<uint32_t>(delta)),
      MAKELPARAM(screen.x, screen.y));
  Report(delta, m_context.windowPointer.x, m_context.windowPointer.y);
}

void CTranslator::Key(const SDL_KeyboardEvent& e) {
  const WPARAM vk = VirtualKey(e.keysym.sym);
  if (!vk) return;
  // lParam carries a repeat count of 1 and no scan code.
  uint32_t bits = 1;  // repeat count
  // A key-up sets both bit 30 and bit 31; a key-down sent by auto-repeat sets bit 30 only.
  if (e.type == SDL_KEYUP)
    bits |= kKeyRepeated | kKeyReleased;
  else if (e.repeat)
    bits |= kKeyRepeated;
  Add(e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, vk, static_cast<LPARAM>(bits));
}

void CTranslator::Text(const SDL_TextInputEvent& e) {
  // The text is zero-terminated within its array; a missing terminator ends it at the array's end.
  const int length = static_cast<int>(strnlen(e.text, sizeof e.text));
  if (length == 0) return;
  // A UTF-16 text never has more units than its UTF-8 form has bytes, so one unit per byte of the
  // array is enough room.
  std::array<char16_t, sizeof e.text> units{};
  const int n = platform::MultiByteToWideChar(e.text, length, units.data(), static_cast<int>(units.size()));
  // Each unit becomes its own WM_CHAR, so a character outside the basic plane sends two, its
  // surrogates in order; lParam 1 is the repeat count.
  for (int i = 0; i < n; ++i) Add(WM_CHAR, units[static_cast<size_t>(i)], 1);
}

}  // namespace

EventTranslation TranslateEvent(const SDL_Event& e, const EventContext& context) {
  // A new translator for each event, so no state carries over from one call to the next.
  return CTranslator(context).Translate(e);
}

}  // namespace modules::graphics
