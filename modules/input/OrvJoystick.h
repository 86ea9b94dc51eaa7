// OrvJoystick: the first attached game controller that opens: X and Y in [-1000, 1000],
// up to 12 buttons and the product name.
#pragma once
#include <cstdint>

#include "modules/input/OrvDIDevice.h"

class OrvJoystick final : public OrvDIDevice {
 public:
  static constexpr unsigned kMaxButtons = 12;  // buttons beyond report neither down nor released
  static constexpr int kNameSize = 256;        // name buffer, zero-terminated

  OrvJoystick(IDirectInput8A* input, HWND window, COrvModuleLog* log);
  ~OrvJoystick();  // logs "releasing joystick", then Release

  int Init() override;  // 2 when no controller could be opened
  int Update() override;

  bool IsDown(unsigned index) const;
  bool IsReleased(unsigned index) const;
  int GetAxes(float* x, float* y) const;  // axes / 1000.0; 0
  void CopyName(char* out) const;         // copies all 256 chars of the name buffer

 private:
  static BOOL EnumCallback(const DIDEVICEINSTANCEA* instance, void* context);
  unsigned KeptButtons() const;

  char m_name[kNameSize] = {};
  bool m_bFound = false;
  bool m_bButtonDown[kMaxButtons] = {};
  bool m_bButtonReleased[kMaxButtons] = {};
  uint32_t m_nButtonCount = 0;
};
