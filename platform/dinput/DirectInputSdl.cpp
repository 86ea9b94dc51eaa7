// The SDL2 back end of the input service (its behaviour is described in DirectInput.h).
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>

#include "platform/dinput/DirectInput.h"
#include "platform/dinput/ServiceCore.h"
#include "platform/Window.h"

namespace platform::dinput {

// A lookup table built from the pair list maps each SDL scancode to a DIK code. Unlisted scancodes
// map to 0, meaning no key, and two SDL codes may share one DIK code, such as backslash and the
// non-US hash key.
uint8_t KeyCodeFromSdlScancode(int scancode) {
  struct Pair {
    SDL_Scancode sdl;
    uint8_t dik;
  };
  static const Pair kPairs[] = {
      {SDL_SCANCODE_ESCAPE, DIK_ESCAPE},
      {SDL_SCANCODE_1, DIK_1},
      {SDL_SCANCODE_2, DIK_2},
      {SDL_SCANCODE_3, DIK_3},
      {SDL_SCANCODE_4, DIK_4},
      {SDL_SCANCODE_5, DIK_5},
      {SDL_SCANCODE_6, DIK_6},
      {SDL_SCANCODE_7, DIK_7},
      {SDL_SCANCODE_8, DIK_8},
      {SDL_SCANCODE_9, DIK_9},
      {SDL_SCANCODE_0, DIK_0},
      {SDL_SCANCODE_MINUS, DIK_MINUS},
      {SDL_SCANCODE_EQUALS, DIK_EQUALS},
      {SDL_SCANCODE_BACKSPACE, DIK_BACK},
      {SDL_SCANCODE_TAB, DIK_TAB},
      {SDL_SCANCODE_Q, DIK_Q},
      {SDL_SCANCODE_W, DIK_W},
      {SDL_SCANCODE_E, DIK_E},
      {SDL_SCANCODE_R, DIK_R},
      {SDL_SCANCODE_T, DIK_T},
      {SDL_SCANCODE_Y, DIK_Y},
      {SDL_SCANCODE_U, DIK_U},
      {SDL_SCANCODE_I, DIK_I},
      {SDL_SCANCODE_O, DIK_O},
      {SDL_SCANCODE_P, DIK_P},
      {SDL_SCANCODE_LEFTBRACKET, DIK_LBRACKET},
      {SDL_SCANCODE_RIGHTBRACKET, DIK_RBRACKET},
      {SDL_SCANCODE_RETURN, DIK_RETURN},
      {SDL_SCANCODE_LCTRL, DIK_LCONTROL},
      {SDL_SCANCODE_A, DIK_A},
      {SDL_SCANCODE_S, DIK_S},
      {SDL_SCANCODE_D, DIK_D},
      {SDL_SCANCODE_F, DIK_F},
      {SDL_SCANCODE_G, DIK_G},
      {SDL_SCANCODE_H, DIK_H},
      {SDL_SCANCODE_J, DIK_J},
      {SDL_SCANCODE_K, DIK_K},
      {SDL_SCANCODE_L, DIK_L},
      {SDL_SCANCODE_SEMICOLON, DIK_SEMICOLON},
      {SDL_SCANCODE_APOSTROPHE, DIK_APOSTROPHE},
      {SDL_SCANCODE_GRAVE, DIK_GRAVE},
      {SDL_SCANCODE_LSHIFT, DIK_LSHIFT},
      {SDL_SCANCODE_BACKSLASH, DIK_BACKSLASH},
      {SDL_SCANCODE_NONUSHASH, DIK_BACKSLASH},
      {SDL_SCANCODE_Z, DIK_Z},
      {SDL_SCANCODE_X, DIK_X},
      {SDL_SCANCODE_C, DIK_C},
      {SDL_SCANCODE_V, DIK_V},
      {SDL_SCANCODE_B, DIK_B},
      {SDL_SCANCODE_N, DIK_N},
      {SDL_SCANCODE_M, DIK_M},
      {SDL_SCANCODE_COMMA, DIK_COMMA},
      {SDL_SCANCODE_PERIOD, DIK_PERIOD},
      {SDL_SCANCODE_SLASH, DIK_SLASH},
      {SDL_SCANCODE_RSHIFT, DIK_RSHIFT},
      {SDL_SCANCODE_KP_MULTIPLY, DIK_MULTIPLY},
      {SDL_SCANCODE_LALT, DIK_LMENU},
      {SDL_SCANCODE_SPACE, DIK_SPACE},
      {SDL_SCANCODE_CAPSLOCK, DIK_CAPITAL},
      {SDL_SCANCODE_F1, DIK_F1},
      {SDL_SCANCODE_F2, DIK_F2},
      {SDL_SCANCODE_F3, DIK_F3},
      {SDL_SCANCODE_F4, DIK_F4},
      {SDL_SCANCODE_F5, DIK_F5},
      {SDL_SCANCODE_F6, DIK_F6},
      {SDL_SCANCODE_F7, DIK_F7},
      {SDL_SCANCODE_F8, DIK_F8},
      {SDL_SCANCODE_F9, DIK_F9},
      {SDL_SCANCODE_F10, DIK_F10},
      {SDL_SCANCODE_NUMLOCKCLEAR, DIK_NUMLOCK},
      {SDL_SCANCODE_SCROLLLOCK, DIK_SCROLL},
      {SDL_SCANCODE_KP_7, DIK_NUMPAD7},
      {SDL_SCANCODE_KP_8, DIK_NUMPAD8},
      {SDL_SCANCODE_KP_9, DIK_NUMPAD9},
      {SDL_SCANCODE_KP_MINUS, DIK_SUBTRACT},
      {SDL_SCANCODE_KP_4, DIK_NUMPAD4},
      {SDL_SCANCODE_KP_5, DIK_NUMPAD5},
      {SDL_SCANCODE_KP_6, DIK_NUMPAD6},
      {SDL_SCANCODE_KP_PLUS, DIK_ADD},
      {SDL_SCANCODE_KP_1, DIK_NUMPAD1},
      {SDL_SCANCODE_KP_2, DIK_NUMPAD2},
      {SDL_SCANCODE_KP_3, DIK_NUMPAD3},
      {SDL_SCANCODE_KP_0, DIK_NUMPAD0},
      {SDL_SCANCODE_KP_PERIOD, DIK_DECIMAL},
      {SDL_SCANCODE_NONUSBACKSLASH, DIK_OEM_102},
      {SDL_SCANCODE_F11, DIK_F11},
      {SDL_SCANCODE_F12, DIK_F12},
      {SDL_SCANCODE_F13, DIK_F13},
      {SDL_SCANCODE_F14, DIK_F14},
      {SDL_SCANCODE_F15, DIK_F15},
      {SDL_SCANCODE_INTERNATIONAL2, DIK_KANA},
      {SDL_SCANCODE_INTERNATIONAL1, DIK_ABNT_C1},
      {SDL_SCANCODE_INTERNATIONAL4, DIK_CONVERT},
      {SDL_SCANCODE_INTERNATIONAL5, DIK_NOCONVERT},
      {SDL_SCANCODE_INTERNATIONAL3, DIK_YEN},
      {SDL_SCANCODE_KP_EQUALS, DIK_NUMPADEQUALS},
      {SDL_SCANCODE_AUDIOPREV, DIK_PREVTRACK},
      {SDL_SCANCODE_AUDIONEXT, DIK_NEXTTRACK},
      {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER},
      {SDL_SCANCODE_RCTRL, DIK_RCONTROL},
      {SDL_SCANCODE_AUDIOMUTE, DIK_MUTE},
      {SDL_SCANCODE_CALCULATOR, DIK_CALCULATOR},
      {SDL_SCANCODE_AUDIOPLAY, DIK_PLAYPAUSE},
      {SDL_SCANCODE_AUDIOSTOP, DIK_MEDIASTOP},
      {SDL_SCANCODE_VOLUMEDOWN, DIK_VOLUMEDOWN},
      {SDL_SCANCODE_VOLUMEUP, DIK_VOLUMEUP},
      {SDL_SCANCODE_AC_HOME, DIK_WEBHOME},
      {SDL_SCANCODE_KP_COMMA, DIK_NUMPADCOMMA},
      {SDL_SCANCODE_KP_DIVIDE, DIK_DIVIDE},
      {SDL_SCANCODE_PRINTSCREEN, DIK_SYSRQ},
      {SDL_SCANCODE_SYSREQ, DIK_SYSRQ},
      {SDL_SCANCODE_RALT, DIK_RMENU},
      {SDL_SCANCODE_PAUSE, DIK_PAUSE},
      {SDL_SCANCODE_HOME, DIK_HOME},
      {SDL_SCANCODE_UP, DIK_UP},
      {SDL_SCANCODE_PAGEUP, DIK_PRIOR},
      {SDL_SCANCODE_LEFT, DIK_LEFT},
      {SDL_SCANCODE_RIGHT, DIK_RIGHT},
      {SDL_SCANCODE_END, DIK_END},
      {SDL_SCANCODE_DOWN, DIK_DOWN},
      {SDL_SCANCODE_PAGEDOWN, DIK_NEXT},
      {SDL_SCANCODE_INSERT, DIK_INSERT},
      {SDL_SCANCODE_DELETE, DIK_DELETE},
      {SDL_SCANCODE_LGUI, DIK_LWIN},
      {SDL_SCANCODE_RGUI, DIK_RWIN},
      {SDL_SCANCODE_APPLICATION, DIK_APPS},
      {SDL_SCANCODE_POWER, DIK_POWER},
      {SDL_SCANCODE_SLEEP, DIK_SLEEP},
      {SDL_SCANCODE_AC_SEARCH, DIK_WEBSEARCH},
      {SDL_SCANCODE_AC_BOOKMARKS, DIK_WEBFAVORITES},
      {SDL_SCANCODE_AC_REFRESH, DIK_WEBREFRESH},
      {SDL_SCANCODE_AC_STOP, DIK_WEBSTOP},
      {SDL_SCANCODE_AC_FORWARD, DIK_WEBFORWARD},
      {SDL_SCANCODE_AC_BACK, DIK_WEBBACK},
      {SDL_SCANCODE_COMPUTER, DIK_MYCOMPUTER},
      {SDL_SCANCODE_MAIL, DIK_MAIL},
      {SDL_SCANCODE_MEDIASELECT, DIK_MEDIASELECT},
  };
  // A function-local static, so the table is built once, on first call.
  static const auto kTable = [] {
    std::array<uint8_t, SDL_NUM_SCANCODES> table{};
    for (const Pair& p : kPairs) table[p.sdl] = p.dik;
    return table;
  }();
  // Negative or too-large scancodes give 0 instead of indexing outside the table.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
  return kTable[static_cast<size_t>(scancode)];
}

namespace {

// What the three kinds of device share: the accepted format, the foreground window.
class SdlDevice : public CDeviceCore {
 public:
  // DataFormat accepts only this pointer, compared by address: a copy of the same format at
  // another address is refused.
  explicit SdlDevice(const DIDATAFORMAT* accepted) : m_pAccepted(accepted) {}

 protected:
  HRESULT Capabilities(DIDEVCAPS* caps) override {
    // Zeroing first leaves every field that FillCaps does not set at 0.
    std::memset(caps, 0, sizeof(DIDEVCAPS));
    caps->dwSize = sizeof(DIDEVCAPS);
    caps->dwFlags = Attached() ? DIDC_ATTACHED : 0;
    FillCaps(caps);
    return DI_OK;
  }
  // Default for the keyboard; the mouse and the joystick override it for their own properties.
  HRESULT Property(DIPROPID, const DIPROPHEADER&) override { return E_NOTIMPL; }
  HRESULT DataFormat(const DIDATAFORMAT* format) override { return format == m_pAccepted ? DI_OK : DIERR_INVALIDPARAM; }
  HRESULT CooperativeLevel(HWND window, DWORD) override {
    // Keeps the SDL id of the platform window; a null window stores 0, which makes InForeground
    // false whenever the foreground level applies.
    m_nWindowId = window ? window->nativeId : 0;
    return DI_OK;
  }
  HRESULT MayAcquire() override {
    // Being unplugged is reported before the foreground check.
    if (!Attached()) return DIERR_UNPLUGGED;
    if (!InForeground()) return DIERR_OTHERAPPHASPRIO;
    return DI_OK;
  }
  // Losing the foreground or the controller ends the acquisition.
  HRESULT StillAcquired() override { return InForeground() && Attached() ? DI_OK : DIERR_INPUTLOST; }
  // Only the mouse overrides this, so keyboard and joystick reads of buffered data report
  // DIERR_NOTBUFFERED.
  HRESULT Data(DIDEVICEOBJECTDATA*, DWORD, DWORD*) override { return DIERR_NOTBUFFERED; }

  // Keyboard and mouse count as always attached; only the joystick asks SDL.
  virtual bool Attached() { return true; }
  virtual void FillCaps(DIDEVCAPS* caps) = 0;

  bool InForeground() const {
    // When ForegroundLevel() is false, focus does not matter and the device always counts as in
    // the foreground.
    if (!ForegroundLevel()) return true;
    // Without a window id or an initialised video subsystem there is no focus to compare, so the
    // device counts as in the background.
    if (m_nWindowId == 0 || !SDL_WasInit(SDL_INIT_VIDEO)) return false;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    return focus && SDL_GetWindowID(focus) == m_nWindowId;
  }

 private:
  const DIDATAFORMAT* m_pAccepted;
  uint32_t m_nWindowId = 0;
};

class SdlKeyboard final : public SdlDevice {
 public:
  // The watch is registered with this; the destructor removes it before the object is freed, so
  // SDL holds no pointer to a dead keyboard.
  SdlKeyboard() : SdlDevice(&c_dfDIKeyboard) { SDL_AddEventWatch(&SdlKeyboard::Watch, this); }
  ~SdlKeyboard() override { SDL_DelEventWatch(&SdlKeyboard::Watch, this); }

 protected:
  HRESULT State(DWORD, void* data) override {
    auto* keys = static_cast<uint8_t*>(data);
    // Clears the 256 key bytes of the keyboard format before setting the pressed ones.
    std::memset(keys, 0, 256);
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
      // A key reads as down if SDL reports it held now or if it was pressed since the last read.
      // The null check and the count bound guard the SDL state array.
      const bool down = (state && sc < count && state[sc]) || m_pressedSinceRead[static_cast<size_t>(sc)];
      const uint8_t dik = down ? KeyCodeFromSdlScancode(sc) : 0;
      if (dik) keys[dik] = 0x80;
    }
    // Clearing after each read reports a tap once, not on every later read.
    m_pressedSinceRead.fill(false);
    return DI_OK;
  }

  // Cleared on both acquire and unacquire, so presses from outside an acquisition are never
  // reported.
  void AcquiredChanged(bool) override { m_pressedSinceRead.fill(false); }

  void FillCaps(DIDEVCAPS* caps) override {
    caps->dwDevType = 0x13;  // DI8DEVTYPE_KEYBOARD
    caps->dwButtons = 128;
  }

 private:
  static int Watch(void* self, SDL_Event* event) {
    static_cast<SdlKeyboard*>(self)->OnEvent(*event);
    return 0;
  }

  // A press that is released again before the next read (a short tap during a long frame)
  // still reads as down once.
  void OnEvent(const SDL_Event& e) {
    // Auto-repeat presses are skipped; only the first press of a key is remembered.
    if (e.type != SDL_KEYDOWN || e.key.repeat) return;
    // Holding m_mutex keeps the acquisition check and the write to m_pressedSinceRead together.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!IsAcquired() || !InForeground()) return;
    const int sc = e.key.keysym.scancode;
    if (sc >= 0 && sc < SDL_NUM_SCANCODES) m_pressedSinceRead[static_cast<size_t>(sc)] = true;
  }

  std::array<bool, SDL_NUM_SCANCODES> m_pressedSinceRead{};
};

class SdlMouse final : public SdlDevice {
 public:
  SdlMouse() : SdlDevice(&c_dfDIMouse) { SDL_AddEventWatch(&SdlMouse::Watch, this); }
  ~SdlMouse() override { SDL_DelEventWatch(&SdlMouse::Watch, this); }

 protected:
  HRESULT Property(DIPROPID property, const DIPROPHEADER& header) override {
    // The header size is checked before the property id, so a bad header is refused even for
    // unsupported properties.
    if (header.dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
    if (property != DIPROP_BUFFERSIZE) return E_NOTIMPL;
    // Only the whole-device form is accepted: DIPH_DEVICE with object 0.
    if (header.dwSize != sizeof(DIPROPDWORD) || header.dwHow != DIPH_DEVICE || header.dwObj != 0)
      return DIERR_INVALIDPARAM;
    // The buffer cannot be resized while the mouse is acquired.
    if (IsAcquired()) return DIERR_ACQUIRED;
    // Capped at 1024 records: asking for 5000 gives 1024. A size of 0 leaves the mouse unbuffered.
    m_nCapacity = std::min<DWORD>(reinterpret_cast<const DIPROPDWORD*>(&header)->dwData, 1024);
    return DI_OK;
  }

  HRESULT State(DWORD, void* data) override {
    DIMOUSESTATE state{};
    // The axes are motion summed since the last read; the buttons come from SDL's current state.
    state.lX = m_nSumX;
    state.lY = m_nSumY;
    state.lZ = m_nSumZ;
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    state.rgbButtons[0] = (buttons & SDL_BUTTON_LMASK) ? 0x80 : 0;
    state.rgbButtons[1] = (buttons & SDL_BUTTON_RMASK) ? 0x80 : 0;
    state.rgbButtons[2] = (buttons & SDL_BUTTON_MMASK) ? 0x80 : 0;
    // Resetting the sums makes the next read report only movement after this one.
    m_nSumX = m_nSumY = m_nSumZ = 0;
    std::memcpy(data, &state, sizeof(state));
    return DI_OK;
  }

  HRESULT Data(DIDEVICEOBJECTDATA* records, DWORD capacity, DWORD* count) override {
    // Buffered reads work only after a nonzero DIPROP_BUFFERSIZE.
    if (m_nCapacity == 0) return DIERR_NOTBUFFERED;
    if (!records) {  // flush: drop up to `capacity` records
      // n is limited by both capacity and the queue, so a flush larger than the queue drops
      // everything and reports the true count.
      const size_t n = std::min<size_t>(capacity, m_events.size());
      m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(n));
      *count = static_cast<DWORD>(n);
      return DI_OK;
    }
    DWORD n = 0;
    // Oldest records come out first, at most capacity of them.
    while (n < capacity && !m_events.empty()) {
      records[n++] = m_events.front();
      m_events.pop_front();
    }
    *count = n;
    return DI_OK;
  }

  // Records and sums start afresh with each acquisition.
  void AcquiredChanged(bool acquired) override {
    // Records are dropped on both transitions; the sums are reset only when an acquisition begins.
    m_events.clear();
    if (acquired) m_nSumX = m_nSumY = m_nSumZ = 0;
  }
  void FillCaps(DIDEVCAPS* caps) override {
    caps->dwDevType = 0x12;  // DI8DEVTYPE_MOUSE
    caps->dwAxes = 3;
    caps->dwButtons = 3;
  }

 private:
  static int Watch(void* self, SDL_Event* event) {
    static_cast<SdlMouse*>(self)->OnEvent(*event);
    return 0;
  }

  void OnEvent(const SDL_Event& e) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Holding m_mutex keeps the acquisition check and the update of sums and records together;
    // events outside an acquisition or the foreground are ignored.
    if (!IsAcquired() || !InForeground()) return;
    switch (e.type) {
      case SDL_MOUSEMOTION:
        // Mouse events that SDL synthesises from touch input are ignored.
        if (e.motion.which == SDL_TOUCH_MOUSEID) return;
        m_nSumX = AddClamped(m_nSumX, e.motion.xrel);
        m_nSumY = AddClamped(m_nSumY, e.motion.yrel);
        // A negative motion is stored as its two's-complement DWORD: xrel −3 gives 0xFFFFFFFD. An
        // axis that did not move gets no record.
        if (e.motion.xrel) Push(DIMOFS_X, static_cast<DWORD>(e.motion.xrel), e.motion.timestamp);
        if (e.motion.yrel) Push(DIMOFS_Y, static_cast<DWORD>(e.motion.yrel), e.motion.timestamp);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) return;
        DWORD ofs;
        switch (e.button.button) {
          case SDL_BUTTON_LEFT: ofs = DIMOFS_BUTTON0; break;
          case SDL_BUTTON_RIGHT: ofs = DIMOFS_BUTTON1; break;
          case SDL_BUTTON_MIDDLE: ofs = DIMOFS_BUTTON2; break;
          default: return;
        }
        Push(ofs, e.type == SDL_MOUSEBUTTONDOWN ? 0x80u : 0u, e.button.timestamp);
        break;
      }
      case SDL_MOUSEWHEEL: {
        // Events with no vertical wheel movement are ignored.
        if (e.wheel.which == SDL_TOUCH_MOUSEID || e.wheel.y == 0) return;
        // Each notch is scaled to 120 units: y = −2 gives −240, and the clamp guards extreme
        // counts.
        const LONG delta = AddClamped(0, int64_t{e.wheel.y} * kWheelDelta);
        m_nSumZ = AddClamped(m_nSumZ, delta);
        Push(DIMOFS_Z, static_cast<DWORD>(delta), e.wheel.timestamp);
        break;
      }
      default: break;
    }
  }

  static constexpr int64_t kWheelDelta = 120;  // one wheel notch

  // Relative axes add up between two reads; a sum beyond the 32-bit range stays at its bound
  // (events with extreme values must not wrap it around).
  static LONG AddClamped(LONG sum, int64_t delta) {
    // Summing in 64 bits and clamping keeps the result in LONG range: a sum of INT32_MAX − 10 plus
    // 100 stays INT32_MAX.
    return static_cast<LONG>(std::clamp<int64_t>(int64_t{sum} + delta, INT32_MIN, INT32_MAX));
  }

  void Push(DWORD ofs, DWORD data, Uint32 timestamp) {
    // A full buffer keeps the older records and drops the new one.
    if (m_events.size() >= m_nCapacity) return;  // full: the newer record is dropped
    try {
      // m_nSequence + 1 is used before the increment, so a failed push uses no number and records
      // stay numbered 1, 2, 3 across reads.
      m_events.push_back({ofs, data, timestamp, m_nSequence + 1, 0});
    } catch (const std::bad_alloc&) {
      return;  // no memory: dropped as when full (this runs inside SDL's event dispatch)
    }
    ++m_nSequence;
    // The notification event is set once for each stored record, never for a dropped one.
    if (HANDLE event = NotificationEvent()) platform::SetEvent(event);
  }

  std::deque<DIDEVICEOBJECTDATA> m_events;
  DWORD m_nCapacity = 0;
  DWORD m_nSequence = 0;
  LONG m_nSumX = 0, m_nSumY = 0, m_nSumZ = 0;
};

// Joystick instance GUIDs: a fixed prefix and SDL's instance id in Data4[0..3].
constexpr uint32_t kJoystickGuidTag = 0x4F52564A;

// Stores the id little-endian in Data4[0..3]: id 0x01020304 gives Data4 bytes 04 03 02 01 followed
// by zeros.
GUID JoystickGuid(SDL_JoystickID id) {
  GUID guid{kJoystickGuidTag, 0x4A53, 0x0001, {}};
  const auto value = static_cast<uint32_t>(id);
  for (int i = 0; i < 4; ++i) guid.Data4[i] = static_cast<uint8_t>(value >> (8 * i));
  return guid;
}

bool JoystickIdFromGuid(const GUID& guid, SDL_JoystickID* id) {
  // Any GUID without the prefix is not a joystick; *id is then left untouched.
  if (guid.Data1 != kJoystickGuidTag || guid.Data2 != 0x4A53 || guid.Data3 != 0x0001) return false;
  uint32_t value = 0;
  // Reassembles the id in the same byte order that JoystickGuid used.
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(guid.Data4[i]) << (8 * i);
  *id = static_cast<SDL_JoystickID>(value);
  return true;
}

class SdlJoystick final : public SdlDevice {
 public:
  // Takes a subsystem reference of its own, so it outlives the service safely.
  static SdlJoystick* Open(SDL_JoystickID id) {
    // Takes a joystick subsystem reference, released by the destructor or by the QuitSubSystem
    // below when no device matches.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return nullptr;
    for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i) {
      // Matches the stable instance id, since device indices shift as controllers come and go.
      if (SDL_JoystickGetDeviceInstanceID(i) != id) continue;
      SDL_Joystick* joystick = SDL_JoystickOpen(i);
      // A failed open leaves the loop and goes on to release the reference, so Open returns
      // nullptr.
      if (!joystick) break;
      try {
        return new SdlJoystick(joystick);
      } catch (const std::bad_alloc&) {
        SDL_JoystickClose(joystick);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        throw;  // the service core answers DIERR_OUTOFMEMORY
      }
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return nullptr;
  }
  ~SdlJoystick() override {
    // The close and the reference release happen only while the joystick subsystem is still
    // initialised.
    if (SDL_WasInit(SDL_INIT_JOYSTICK)) {
      SDL_JoystickClose(m_pJoystick);
      SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
  }

 protected:
  HRESULT Polled() override {
    // Refreshes SDL's joystick state, so the next State read sees current values.
    SDL_JoystickUpdate();
    return DI_OK;
  }
  HRESULT Property(DIPROPID property, const DIPROPHEADER& header) override {
    if (header.dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
    if (property != DIPROP_RANGE) return E_NOTIMPL;
    if (header.dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
    const auto* range = reinterpret_cast<const DIPROPRANGE*>(&header);
    // An empty or inverted range is refused: lMin must be below lMax.
    if (range->lMin >= range->lMax) return DIERR_INVALIDPARAM;
    // The whole-device form sets the same range on all eight axes.
    if (header.dwHow == DIPH_DEVICE && header.dwObj == 0) {
      for (auto& r : m_ranges) r = {range->lMin, range->lMax};
      return DI_OK;
    }
    // By offset, objects 0, 4, …, 28 are the eight LONG axes of DIJOYSTATE, lX through
    // rglSlider[1]. Offsets at or past the first POV, or not multiples of 4, are refused, so the
    // index stays below 8.
    if (header.dwHow != DIPH_BYOFFSET || header.dwObj % 4 != 0 || header.dwObj >= DIJOFS_POV(0))
      return DIERR_INVALIDPARAM;
    m_ranges[header.dwObj / 4] = {range->lMin, range->lMax};
    return DI_OK;
  }

  HRESULT State(DWORD, void* data) override {
    DIJOYSTATE state{};
    LONG* axes[8] = {&state.lX,  &state.lY,  &state.lZ,           &state.lRx,
                     &state.lRy, &state.lRz, &state.rglSlider[0], &state.rglSlider[1]};
    // Axes SDL lacks read raw 0, the middle of the range.
    const int numAxes = std::min(SDL_JoystickNumAxes(m_pJoystick), 8);
    // With the default 0..65535 range, raw −32768 maps to 0, raw 0 to 32768 and raw 32767 to
    // 65535.
    for (int a = 0; a < 8; ++a) {
      const int64_t raw = a < numAxes ? SDL_JoystickGetAxis(m_pJoystick, a) : 0;
      // The span is held in 64 bits, so ranges as wide as the whole LONG range do not overflow.
      const int64_t span = int64_t{m_ranges[a].max} - m_ranges[a].min;
      // [-32768, 32767] onto [min, max], rounded to nearest.
      *axes[a] = static_cast<LONG>(m_ranges[a].min + ((raw + 32768) * span * 2 + 65535) / 131070);
    }
    for (int p = 0; p < 4; ++p) {
      // Hats SDL lacks read as centred.
      const Uint8 hat = p < SDL_JoystickNumHats(m_pJoystick) ? SDL_JoystickGetHat(m_pJoystick, p) : SDL_HAT_CENTERED;
      state.rgdwPOV[p] = PovFromHat(hat);
    }
    // Only the first 32 buttons fit into DIJOYSTATE; the rest are not reported.
    const int numButtons = std::min(SDL_JoystickNumButtons(m_pJoystick), 32);
    for (int b = 0; b < numButtons; ++b) state.rgbButtons[b] = SDL_JoystickGetButton(m_pJoystick, b) ? 0x80 : 0;
    std::memcpy(data, &state, sizeof(state));
    return DI_OK;
  }

  bool Attached() override { return SDL_JoystickGetAttached(m_pJoystick) == SDL_TRUE; }
  void FillCaps(DIDEVCAPS* caps) override {
    caps->dwDevType = DI8DEVTYPE_JOYSTICK;
    // A negative count, which SDL returns on error, is reported as 0.
    caps->dwAxes = static_cast<DWORD>(std::max(SDL_JoystickNumAxes(m_pJoystick), 0));
    caps->dwButtons = static_cast<DWORD>(std::max(SDL_JoystickNumButtons(m_pJoystick), 0));
    caps->dwPOVs = static_cast<DWORD>(std::max(SDL_JoystickNumHats(m_pJoystick), 0));
  }

 private:
  // The constructor is private, so only Open creates joysticks, after it has opened the SDL
  // device.
  explicit SdlJoystick(SDL_Joystick* joystick) : SdlDevice(&c_dfDIJoystick), m_pJoystick(joystick) {}

  static DWORD PovFromHat(Uint8 hat) {
    // Hat directions become POV angles in hundredths of a degree, clockwise from up.
    switch (hat) {
      case SDL_HAT_UP: return 0;
      case SDL_HAT_RIGHTUP: return 4500;
      case SDL_HAT_RIGHT: return 9000;
      case SDL_HAT_RIGHTDOWN: return 13500;
      case SDL_HAT_DOWN: return 18000;
      case SDL_HAT_LEFTDOWN: return 22500;
      case SDL_HAT_LEFT: return 27000;
      case SDL_HAT_LEFTUP: return 31500;
      // Centred and any unknown hat value give 0xFFFFFFFF, the DirectInput value for a centred
      // POV.
      default: return 0xFFFFFFFFu;
    }
  }

  struct Range {
    LONG min, max;
  };
  SDL_Joystick* m_pJoystick;
  // Each axis defaults to 0..65535 until DIP ROP_RANGE changes it.
  Range m_ranges[8] = {{0, 65535}, {0, 65535}, {0, 65535}, {0, 65535}, {0, 65535}, {0, 65535}, {0, 65535}, {0, 65535}};
};

class SdlService final : public CServiceCore {
 public:
  // m_bJoysticks records whether the service got its own joystick subsystem reference; without it
  // no controller is listed or created.
  SdlService() : m_bJoysticks(SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) {}
  ~SdlService() override {
    // The reference is released only if it was taken and the subsystem is still up.
    if (m_bJoysticks && SDL_WasInit(SDL_INIT_JOYSTICK)) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }

 protected:
  HRESULT NewDevice(REFGUID guid, IDirectInputDevice8A** device) override {
    SDL_JoystickID id = 0;
    if (guid == GUID_SysKeyboard) {
      *device = new SdlKeyboard;
    } else if (guid == GUID_SysMouse) {
      *device = new SdlMouse;
    } else if (m_bJoysticks && JoystickIdFromGuid(guid, &id)) {
      *device = SdlJoystick::Open(id);
    }
    // A failed SdlJoystick::Open gives nullptr and so DIERR_DEVICENOTREG.
    return *device ? DI_OK : DIERR_DEVICENOTREG;
  }

  HRESULT EnumControllers(LPDIENUMDEVICESCALLBACKA callback, void* context) override {
    if (!m_bJoysticks) return DI_OK;
    for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i) {
      const SDL_JoystickGUID sdlProduct = SDL_JoystickGetDeviceGUID(i);
      GUID product;
      static_assert(sizeof(sdlProduct.data) == sizeof(GUID));
      // The product GUID is SDL's 16 joystick GUID bytes copied as they are; the instance GUID
      // comes from the instance id.
      std::memcpy(&product, sdlProduct.data, sizeof(GUID));
      const DIDEVICEINSTANCEA instance =
          ControllerInstance(JoystickGuid(SDL_JoystickGetDeviceInstanceID(i)), product, SDL_JoystickNameForIndex(i));
      // DIENUM_STOP from the callback ends the listing early.
      if (callback(&instance, context) == DIENUM_STOP) break;
    }
    return DI_OK;
  }

 private:
  bool m_bJoysticks;
};

}  // namespace

HRESULT CreateSdlService(IDirectInput8A** out) {
  // A null out pointer is refused before any allocation.
  if (!out) return DIERR_INVALIDPARAM;
  *out = new SdlService;
  return DI_OK;
}

}  // namespace platform::dinput
