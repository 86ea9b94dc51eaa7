// OrvMouse: buffered mouse events summed into a position that starts at (0, 0) when the
// mouse starts (not the pointer's place on screen), or at the cage's nearest edges when
// (0, 0) lies outside the cage it is given, optionally held inside that cage (edges
// inclusive), three buttons and the movement of the latest update.
#pragma once
#include <cstdint>

#include "modules/input/OrvDIDevice.h"

class OrvMouse final : public OrvDIDevice {
 public:
  static constexpr DWORD kBufferSize = 16;  // events read per update

  OrvMouse(IDirectInput8A* input, HWND window, COrvModuleLog* log);
  ~OrvMouse();  // logs "releasing mouse", then Release; closes the notification event

  int Init() override;  // also clears the cage
  int Update() override;

  // The position is caged while cage.right is not -1 (the other values are not looked at);
  // a position outside a new cage is moved to its nearest edges at once.
  void SetCage(const RECT& cage);
  POINT GetDelta() const { return {m_nDeltaX, m_nDeltaY}; }  // last X / last Y event
  bool IsDown(unsigned index) const;                         // buttons 0-2; false beyond
  bool IsReleased(unsigned index) const;                     // went up in the latest update

 private:
  static int32_t Move(int32_t pos, int32_t by, bool caged, int32_t low, int32_t high);

  HANDLE m_hEvent = nullptr;  // signalled by the service on new data; nothing waits on it
  int32_t m_nCageLeft = -1;
  int32_t m_nCageTop = -1;
  int32_t m_nCageRight = -1;
  int32_t m_nCageBottom = -1;
  bool m_bButtonDown[3] = {};
  bool m_bButtonReleased[3] = {};
  int32_t m_nDeltaX = 0;
  int32_t m_nDeltaY = 0;
};
