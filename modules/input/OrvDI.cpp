/*
 * Owns the DirectInput service and the keyboard, mouse and joystick of one window. Init creates
 * the service and the three devices and starts them, Update polls them, and the query methods pass
 * through to whichever device exists, giving zeros or false when it does not. Log lines go to the
 * device's own log, whose flushing follows the global flag that Init sets.
 */
#include "modules/input/OrvDI.h"

#include <cstdarg>
#include <new>

// The log reads this flag through the pointer it is given, so the last Init's flushLog applies to
// the log of every OrvDI.
bool g_bOrvDIFlushLog = false;

void WriteLog(OrvDI* device, const char* format, ...) {
  if (!device) return;
  va_list args;
  va_start(args, format);
  device->Log()->WriteV(format, args);
  va_end(args);
}

// The log is opened here, before Init, so Init's first line can be written.
OrvDI::OrvDI(HINSTANCE instance) : m_hInstance(instance), m_log(kOrvInputLog, &g_bOrvDIFlushLog) { m_log.Open(); }

OrvDI::~OrvDI() { Release(); }

void OrvDI::DestroyDevices() {
  delete m_pKeyboard;
  m_pKeyboard = nullptr;
  delete m_pMouse;
  m_pMouse = nullptr;
  delete m_pJoystick;
  m_pJoystick = nullptr;
}

int OrvDI::Init(HWND window, const RECT* mouseCage, bool flushLog) {
  WriteLog(this, "calling initialization");
  m_hWindow = window;
  g_bOrvDIFlushLog = flushLog;

  IDirectInput8A* input = nullptr;
  // The service is created before the old devices go, so a failing DirectInput8Create leaves a
  // previous Init's devices and service in place.
  if (platform::DirectInput8Create(m_hInstance, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                   reinterpret_cast<void**>(&input), nullptr) != DI_OK ||
      !input) {
    if (input) input->Release();
    WriteLog(this, "error: DirectInput8Create() failed");
    return ORV_FAILED;
  }
  // A repeated Init replaces the devices and the service of the previous one.
  DestroyDevices();
  if (m_pInput) m_pInput->Release();
  m_pInput = input;

  // All three objects are constructed before any is started; if any allocation fails, all of them
  // are destroyed.
  m_pKeyboard = new (std::nothrow) OrvKeyboard(m_pInput, m_hWindow, &m_log);
  m_pMouse = new (std::nothrow) OrvMouse(m_pInput, m_hWindow, &m_log);
  m_pJoystick = new (std::nothrow) OrvJoystick(m_pInput, m_hWindow, &m_log);
  if (!m_pKeyboard || !m_pMouse || !m_pJoystick) {
    DestroyDevices();
    WriteLog(this, "error: out of memory");
    return ORV_FAILED;
  }

  // A keyboard or mouse that cannot start makes Init fail and deletes only itself: the devices
  // constructed with it remain, unstarted, and m_bRunning is not set.
  if (m_pKeyboard->Init() != 0) {
    delete m_pKeyboard;
    m_pKeyboard = nullptr;
    WriteLog(this, "error: Init(Keyboard) failed");
    return ORV_FAILED;
  }
  if (m_pMouse->Init() != 0) {
    delete m_pMouse;
    m_pMouse = nullptr;
    WriteLog(this, "error: Init(Mouse) failed");
    return ORV_FAILED;
  }
  // The cage is applied only to a mouse whose Init succeeded.
  if (mouseCage) m_pMouse->SetCage(*mouseCage);
  // A joystick that cannot start only costs the joystick; Init still succeeds.
  if (m_pJoystick->Init() != 0) {
    delete m_pJoystick;
    m_pJoystick = nullptr;
    WriteLog(this, "warning: no joystick active");
  }
  WriteLog(this, "initialized (online and ready)");
  m_bRunning = true;
  return ORV_OK;
}

void OrvDI::Release() {
  WriteLog(this, "shutting down DirectInput");
  DestroyDevices();
  if (m_pInput) {
    m_pInput->Release();
    m_pInput = nullptr;
  }
  WriteLog(this, "offline (ok)");
  m_log.Close();
}

bool OrvDI::IsRunning() { return m_bRunning; }

bool OrvDI::GetJoystick(char* name) {
  // A failed Init leaves the joystick constructed but never started: no joystick then.
  if (!m_pJoystick || !m_pJoystick->IsOnline()) return false;
  if (name) m_pJoystick->CopyName(name);
  return true;
}

int OrvDI::Update() {
  // Devices are polled in the order keyboard, mouse, joystick; the first non-zero result is
  // returned, and the rest are not polled on that call.
  if (!IsRunning()) return ORV_FAILED;
  if (m_pKeyboard) {
    const int result = m_pKeyboard->Update();
    if (result != 0) return result;
  }
  if (m_pMouse) {
    const int result = m_pMouse->Update();
    if (result != 0) return result;
  }
  if (m_pJoystick) {
    const int result = m_pJoystick->Update();
    if (result != 0) return result;
  }
  return ORV_OK;
}

int OrvDI::GetPosition(int kind, POINT* position) {
  // An unsupported kind is reported before the null check on position.
  if (kind != ORV_DI_MOUSE && kind != ORV_DI_JOYSTICK) return ORV_UNSUPPORTED;
  if (!position) return ORV_FAILED;
  if (kind == ORV_DI_MOUSE)
    *position = m_pMouse ? m_pMouse->GetPosition() : POINT{0, 0};
  else
    *position = m_pJoystick ? m_pJoystick->GetPosition() : POINT{0, 0};
  return ORV_OK;
}

int OrvDI::GetJoystickAxes(float* x, float* y) {
  if (!x || !y) return ORV_FAILED;
  // Without a joystick, the axes read 0 and the call succeeds.
  if (m_pJoystick) return m_pJoystick->GetAxes(x, y);
  *x = 0.0f;
  *y = 0.0f;
  return ORV_OK;
}

POINT OrvDI::GetMouseDelta() { return m_pMouse ? m_pMouse->GetDelta() : POINT{0, 0}; }

bool OrvDI::IsPressed(int kind, unsigned index) {
  switch (kind) {
    case ORV_DI_KEYBOARD: return m_pKeyboard && m_pKeyboard->IsDown(index);
    case ORV_DI_MOUSE: return m_pMouse && m_pMouse->IsDown(index);
    case ORV_DI_JOYSTICK: return m_pJoystick && m_pJoystick->IsDown(index);
    default: return false;
  }
}

bool OrvDI::IsReleased(int kind, unsigned index) {
  switch (kind) {
    case ORV_DI_KEYBOARD: return m_pKeyboard && m_pKeyboard->IsReleased(index);
    case ORV_DI_MOUSE: return m_pMouse && m_pMouse->IsReleased(index);
    case ORV_DI_JOYSTICK: return m_pJoystick && m_pJoystick->IsReleased(index);
    default: return false;
  }
}
