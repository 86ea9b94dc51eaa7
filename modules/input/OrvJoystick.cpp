/*
 * Finds and opens the first attached game controller, then reads it on each update into X and Y
 * axis values and per-button down and released flags. Init enumerates the controllers through a
 * static callback. The callback reaches the joystick through a file-level pointer that is set only
 * while the enumeration runs. It tries each candidate until one opens, then copies that
 * controller's product name. Update needs a successful Init; IsDown, IsReleased, GetAxes and
 * CopyName answer from the state left by the latest delivered read.
 */
#include "modules/input/OrvJoystick.h"

#include <algorithm>
#include <iterator>
#include <cstring>

namespace {
// The joystick whose Init is enumerating the controllers; the enumeration's callback has
// no other way to reach it (its context argument is not used).
OrvJoystick* g_pEnumeratedJoystick = nullptr;
}  // namespace

OrvJoystick::OrvJoystick(IDirectInput8A* input, HWND window, COrvModuleLog* log) { Setup(input, window, log); }

OrvJoystick::~OrvJoystick() {
  WriteLog(this, "releasing joystick");
  Release();
  // Clears the enumeration pointer if it still names this object, so the callback cannot reach a
  // destroyed joystick.
  if (g_pEnumeratedJoystick == this) g_pEnumeratedJoystick = nullptr;
}

BOOL OrvJoystick::EnumCallback(const DIDEVICEINSTANCEA* instance, void* /*context*/) {
  OrvJoystick* self = g_pEnumeratedJoystick;
  if (!self || !instance) return DIENUM_STOP;
  // A controller that fails to open is skipped, and enumeration goes on to the next one.
  if (self->OpenDevice(instance->guidInstance, &c_dfDIJoystick) != 0) return DIENUM_CONTINUE;
  self->m_bFound = true;
  // The service's name is zero-terminated within MAX_PATH; keep at most 255 characters.
  const char* name = instance->tszProductName;
  // The length is capped at kNameSize - 1 (255) and at the source buffer's size, so m_name always
  // keeps a terminating zero.
  const size_t length = strnlen(name, std::min<size_t>(sizeof(instance->tszProductName), kNameSize - 1));
  std::memset(self->m_name, 0, sizeof(self->m_name));
  std::memcpy(self->m_name, name, length);
  return DIENUM_STOP;
}

int OrvJoystick::Init() {
  WriteLog(this, "crancking up joystick");
  // Resets all state first, so a repeated Init starts with no buttons down and no stale name flag.
  std::fill(std::begin(m_bButtonDown), std::end(m_bButtonDown), false);
  std::fill(std::begin(m_bButtonReleased), std::end(m_bButtonReleased), false);
  m_bFound = false;
  m_nPosY = m_nPosX = 0;

  // EnumDevices calls the callback before it returns, so the pointer is set only around that call
  // and cleared right after.
  g_pEnumeratedJoystick = this;
  if (m_pInput) m_pInput->EnumDevices(DI8DEVCLASS_GAMECTRL, &OrvJoystick::EnumCallback, nullptr, DIEDFL_ATTACHEDONLY);
  g_pEnumeratedJoystick = nullptr;
  // m_bFound says the callback opened a controller; m_pDevice confirms it is still held.
  if (!m_bFound || !m_pDevice) {
    WriteLog(this, "no joystick found");
    return ORV_FAILED;
  }

  for (DWORD axis : {DIJOFS_X, DIJOFS_Y}) {
    // Asks for X and Y in [-1000, 1000] so that GetAxes can divide by 1000; for example, lX = -500
    // becomes -0.5.
    DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), axis, DIPH_BYOFFSET}, -1000, 1000};
    m_pDevice->SetProperty(DIPROP_RANGE, &range.diph);
  }

  DIDEVCAPS caps{};
  caps.dwSize = sizeof(caps);
  // Falls back to 4 buttons when the capabilities cannot be read; the count may exceed
  // kMaxButtons, which KeptButtons limits.
  m_nButtonCount = SUCCEEDED(m_pDevice->GetCapabilities(&caps)) ? caps.dwButtons : 4;

  WriteLog(this, "joystick online (%d buttons, \"%s\")", static_cast<int>(m_nButtonCount), m_name);
  return ORV_OK;
}

// Bounds every button loop and lookup to the tracked slots; for example, a 16-button pad keeps 12.
unsigned OrvJoystick::KeptButtons() const {
  return static_cast<unsigned>(std::min<uint32_t>(m_nButtonCount, kMaxButtons));
}

int OrvJoystick::Update() {
  // Poll asks the controller for fresh data before the state read; its result is not checked.
  if (m_pDevice) m_pDevice->Poll();
  DIJOYSTATE state{};
  if (GetData(ORV_DI_JOYSTICK, &state, nullptr) != 0) {
    WriteLog(this, "error: GetData(Joystick) failed");
    return ORV_FAILED;
  }
  if (!LastReadDelivered()) return ORV_OK;  // in the background: everything stays as it was
  // Released flags are cleared on each delivered update, so a button that was down before and is
  // up now reports released for exactly one update.
  for (unsigned i = 0; i < KeptButtons(); ++i) {
    m_bButtonReleased[i] = false;
    if (state.rgbButtons[i] & 0x80) {
      m_bButtonDown[i] = true;
    } else {
      if (m_bButtonDown[i]) m_bButtonReleased[i] = true;
      m_bButtonDown[i] = false;
    }
  }
  m_nPosX = state.lX;
  m_nPosY = state.lY;
  return ORV_OK;
}

bool OrvJoystick::IsDown(unsigned index) const { return index < KeptButtons() && m_bButtonDown[index]; }

bool OrvJoystick::IsReleased(unsigned index) const { return index < KeptButtons() && m_bButtonReleased[index]; }

int OrvJoystick::GetAxes(float* x, float* y) const {
  // Divides in double and then narrows; with the range set in Init, lY = 1000 gives 1.0.
  if (x) *x = static_cast<float>(m_nPosX / 1000.0);
  if (y) *y = static_cast<float>(m_nPosY / 1000.0);
  return ORV_OK;
}

void OrvJoystick::CopyName(char* out) const {
  // Copies the whole 256-byte buffer including its zero padding, so out must hold 256 bytes.
  if (out) std::memcpy(out, m_name, sizeof(m_name));
}
