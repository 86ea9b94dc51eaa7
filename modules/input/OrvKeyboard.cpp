/*
 * Opens the system keyboard and copies its 256-byte state on each update. It keeps the previous
 * update's copy so that IsReleased can see a key go from down to up. Init must succeed before
 * Update.
 */
#include "modules/input/OrvKeyboard.h"

#include <cstring>

OrvKeyboard::OrvKeyboard(IDirectInput8A* input, HWND window, COrvModuleLog* log) { Setup(input, window, log); }

OrvKeyboard::~OrvKeyboard() {
  WriteLog(this, "releasing keyboard");
  Release();
}

int OrvKeyboard::Init() {
  WriteLog(this, "crancking up keyboard");
  if (OpenDevice(GUID_SysKeyboard, &c_dfDIKeyboard) != ORV_OK) return ORV_FAILED;
  std::memset(m_keys, 0, sizeof(m_keys));
  std::memset(m_previousKeys, 0, sizeof(m_previousKeys));
  m_pDevice->Acquire();  // in the background this fails; the first read acquires again
  WriteLog(this, "keyboard online");
  return ORV_OK;
}

int OrvKeyboard::Update() {
  // Saving before reading means a denied read leaves both arrays equal, so no key reports
  // released.
  std::memcpy(m_previousKeys, m_keys, sizeof(m_keys));
  if (GetData(ORV_DI_KEYBOARD, m_keys, nullptr) != 0) {
    WriteLog(this, "error: GetData(Keyboard) failed");
    return ORV_FAILED;
  }
  return ORV_OK;
}

bool OrvKeyboard::IsDown(unsigned index) const { return index < 256 && (m_keys[index] & 0x80); }

bool OrvKeyboard::IsReleased(unsigned index) const {
  return index < 256 && (m_previousKeys[index] & 0x80) && !(m_keys[index] & 0x80);
}
