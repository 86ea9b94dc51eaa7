// OrvDIDevice: the base of the input module's keyboard, mouse and joystick. Each wraps one
// device of the input service, reads it once per Update and keeps the state that OrvDI
// answers the game's queries from. All write to the module log they are given.
#pragma once
#include <cstdint>

#include "modules/common/ModuleLog.h"
#include "orv/IOrvDIDevice.h"
#include "platform/dinput/DirectInput.h"

class OrvDIDevice;
class OrvDI;

// One entry in the log of `device` (printf rules; the result is written literally).
void WriteLog(OrvDIDevice* device, const char* format, ...) __attribute__((format(printf, 2, 3)));

class OrvDIDevice {
 public:
  // Stores the borrowed service, window and log; no device is open.
  virtual void Setup(IDirectInput8A* input, HWND window, COrvModuleLog* log);
  // Unacquires and releases the open device, if any, then logs "input device offline (ok)".
  virtual void Release();
  // Opens the device `guid` with `format` and the cooperative level non-exclusive and
  // foreground for the window; a device already open is released first. 0 or 2 (logged).
  virtual int OpenDevice(const GUID& guid, const DIDATAFORMAT* format);
  virtual POINT GetPosition();
  virtual int Init() = 0;    // 0, or 2 when the device cannot start (logged)
  virtual int Update() = 0;  // 0, or 2 when the device cannot be read (logged)
  // Reads the device: kind 2 buffered events into `buffer` (capacity in *count, delivered
  // count out), kind 0 the 256-byte key state, kind 1 a DIJOYSTATE. A lost or missing
  // acquisition is recovered; while access is denied (window in the background) the read
  // succeeds with nothing delivered. 0 or 2; never calls through a missing device.
  virtual int GetData(int kind, void* buffer, DWORD* count);

  // Whether the latest successful GetData delivered data (false: access was denied).
  bool LastReadDelivered() const { return m_bDelivered; }
  COrvModuleLog* Log() const { return m_pLog; }

 protected:
  OrvDIDevice() = default;
  ~OrvDIDevice() = default;  // destroyed through the concrete (final) type only
  OrvDIDevice(const OrvDIDevice&) = delete;
  OrvDIDevice& operator=(const OrvDIDevice&) = delete;

  IDirectInputDevice8A* m_pDevice = nullptr;  // owned
  IDirectInput8A* m_pInput = nullptr;         // borrowed from OrvDI
  HWND m_hWindow = nullptr;
  int32_t m_nPosX = 0;  // mouse: position; joystick: X axis
  int32_t m_nPosY = 0;
  COrvModuleLog* m_pLog = nullptr;  // borrowed
  bool m_bDelivered = false;
};
