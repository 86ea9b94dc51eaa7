// OrvKeyboard: the keyboard's immediate state (256 DirectInput key codes, bit 7 = down) of
// this update and of the previous one.
#pragma once
#include <cstdint>

#include "modules/input/OrvDIDevice.h"

class OrvKeyboard final : public OrvDIDevice {
 public:
  OrvKeyboard(IDirectInput8A* input, HWND window, COrvModuleLog* log);
  ~OrvKeyboard();  // logs "releasing keyboard", then Release

  int Init() override;
  int Update() override;

  bool IsDown(unsigned index) const;      // false for index >= 256
  bool IsReleased(unsigned index) const;  // down in the previous update, up in this one

 private:
  uint8_t m_keys[256] = {};
  uint8_t m_previousKeys[256] = {};
};
