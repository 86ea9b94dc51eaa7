// OrvDI: the input module's device behind IOrvDIDevice. Owns the input service, the
// keyboard, the mouse and the joystick, and the module log "Log_OrvInputDevice.txt".
#pragma once
#include "orv/IOrvDIDevice.h"
#include "modules/input/OrvJoystick.h"
#include "modules/input/OrvKeyboard.h"
#include "modules/input/OrvMouse.h"
#include "modules/common/ModuleLog.h"

// The module's flush-log flag: set by Init's third argument, shared by every OrvDI.
extern bool g_bOrvDIFlushLog;

// The input module's log: Log_OrvInputDevice.txt in the current directory.
inline constexpr OrvModuleLogKind kOrvInputLog{"Log_OrvInputDevice.txt", "[OrvDIDevice]: "};

class OrvDI final : public IOrvDIDevice {
 public:
  // Opens (truncates) the log in the current directory and writes its first entry.
  explicit OrvDI(HINSTANCE instance);
  ~OrvDI() override;  // runs Release

  int Init(HWND window, const RECT* mouseCage, bool flushLog) override;
  void Release() override;
  bool IsRunning() override;
  bool GetJoystick(char* name) override;
  int Update() override;
  int GetPosition(int kind, POINT* position) override;
  int GetJoystickAxes(float* x, float* y) override;
  POINT GetMouseDelta() override;
  bool IsPressed(int kind, unsigned index) override;
  bool IsReleased(int kind, unsigned index) override;

  COrvModuleLog* Log() { return &m_log; }

 private:
  void DestroyDevices();

  HWND m_hWindow = nullptr;
  HINSTANCE m_hInstance = nullptr;
  bool m_bRunning = false;
  COrvModuleLog m_log;
  IDirectInput8A* m_pInput = nullptr;
  OrvKeyboard* m_pKeyboard = nullptr;
  OrvMouse* m_pMouse = nullptr;
  OrvJoystick* m_pJoystick = nullptr;
};

void WriteLog(OrvDI* device, const char* format, ...) __attribute__((format(printf, 2, 3)));
