// IOrvDIDevice: the input device of the module Orv_DI.dll (keyboard, mouse, one joystick).
// The game reads it once per frame: Update, then any queries. The slot order below is the
// binary contract between separately built files: never reorder, never insert.
//
// Device kinds: 0 keyboard, 1 joystick, 2 mouse.
// Results (orv/OrvResults.h): ORV_OK, ORV_FAILED, ORV_UNSUPPORTED (device kind not handled);
// never negative.
// Queries about an absent device (no Init yet, no joystick) give neutral answers:
// false, (0, 0), 0.0.
#pragma once
#include "orv/OrvResults.h"
#include "orv/OrvWinTypes.h"

constexpr int ORV_DI_KEYBOARD = 0;
constexpr int ORV_DI_JOYSTICK = 1;
constexpr int ORV_DI_MOUSE = 2;

class IOrvDIDevice {
 public:
  virtual ~IOrvDIDevice() {}

  // Starts the input service and the keyboard, mouse and joystick for `window`.
  // mouseCage (may be null): inclusive bounds of the mouse position, which starts at (0, 0)
  // or, when that lies outside the cage, at the cage's nearest edges. A cage whose right edge
  // is -1 is no cage, whatever its other edges (the engine's convention for "none"). flushLog:
  // flush the module log after every entry. ORV_OK (a missing joystick is no failure), else
  // ORV_FAILED. May be called again; the new service and devices replace (and release) the
  // old ones.
  virtual int Init(HWND window, const RECT* mouseCage, bool flushLog) = 0;
  // Releases the devices and the service and closes the log; safe to call repeatedly.
  virtual void Release() = 0;
  // True once an Init has succeeded (Release does not clear it).
  virtual bool IsRunning() = 0;
  // False without a joystick, also before Init and after a failed one; otherwise copies the
  // zero-terminated product name into `name` (caller provides 256 chars; null allowed) and
  // returns true.
  virtual bool GetJoystick(char* name) = 0;
  // Reads every device once; ORV_FAILED before a successful Init or when a read fails, else
  // ORV_OK.
  virtual int Update() = 0;
  // kind 2: mouse position (sum of movements since start, caged); kind 1: joystick X/Y
  // in [-1000, 1000], (0, 0) without one; result ORV_OK, or ORV_FAILED for a null
  // `position`. The kind is checked first: any other kind, the keyboard's included, gives
  // ORV_UNSUPPORTED with `position` unchanged, null or not.
  virtual int GetPosition(int kind, POINT* position) = 0;
  // Joystick X and Y in [-1, 1]; both 0.0 without a joystick. Result ORV_OK. Neither may be
  // null.
  virtual int GetJoystickAxes(float* x, float* y) = 0;
  // Movement of the last X and the last Y mouse event of the latest Update.
  virtual POINT GetMouseDelta() = 0;
  // Key (DirectInput key code < 256), mouse button (< 3) or joystick button is down.
  virtual bool IsPressed(int kind, unsigned index) = 0;
  // That key or button went from down to up in the latest Update.
  virtual bool IsReleased(int kind, unsigned index) = 0;
};

// Exports of Orv_DI.dll (C linkage), looked up by name.
// CreateDIDevice: ORV_FAILED if *device is not null (nothing changed); else a new device in
// *device, ORV_OK.
// ReleaseDIDevice: ORV_FAILED if *device is null; else destroys it, sets *device to null, ORV_OK.
using PFN_CreateDIDevice = int (*)(HINSTANCE instance, IOrvDIDevice** device);
using PFN_ReleaseDIDevice = int (*)(IOrvDIDevice** device);
