// IOrvDIDevice: the input device of the module Orv_DI.dll (keyboard, mouse, one joystick).
// The game reads it once per frame: Update, then any queries. The slot order below is the
// binary contract between separately built files: never reorder, never insert.
//
// Device kinds: 0 keyboard, 1 joystick, 2 mouse.
// Results: 0 success, 2 failure, 7 device kind not handled; never negative.
// Queries about an absent device (no Init yet, no joystick) give neutral answers:
// false, (0, 0), 0.0.
#pragma once
#include "orv/OrvWinTypes.h"

constexpr int ORV_DI_KEYBOARD = 0;
constexpr int ORV_DI_JOYSTICK = 1;
constexpr int ORV_DI_MOUSE = 2;

constexpr int ORV_DI_OK = 0;
constexpr int ORV_DI_FAILED = 2;
constexpr int ORV_DI_KIND_NOT_HANDLED = 7;

class IOrvDIDevice {
 public:
  virtual ~IOrvDIDevice() {}

  // Starts the input service and the keyboard, mouse and joystick for `window`.
  // mouseCage (may be null): inclusive bounds of the mouse position. flushLog: flush the
  // module log after every entry. 0 on success (a missing joystick is no failure), else 2.
  // May be called again; the new service and devices replace (and release) the old ones.
  virtual int Init(HWND window, const RECT* mouseCage, bool flushLog) = 0;
  // Releases the devices and the service and closes the log; safe to call repeatedly.
  virtual void Release() = 0;
  // True once an Init has succeeded (Release does not clear it).
  virtual bool IsRunning() = 0;
  // False without a joystick; otherwise copies the zero-terminated product name into
  // `name` (caller provides 256 chars; null allowed) and returns true.
  virtual bool GetJoystick(char* name) = 0;
  // Reads every device once; 2 before a successful Init or when a read fails, else 0.
  virtual int Update() = 0;
  // kind 2: mouse position (sum of movements since start, caged); kind 1: joystick X/Y
  // in [-1000, 1000], (0, 0) without one; result 0. Other kinds: 7, `position` unchanged.
  // `position` must not be null for kinds 1 and 2.
  virtual int GetPosition(int kind, POINT* position) = 0;
  // Joystick X and Y in [-1, 1]; both 0.0 without a joystick. Result 0. Neither may be null.
  virtual int GetJoystickAxes(float* x, float* y) = 0;
  // Movement of the last X and the last Y mouse event of the latest Update.
  virtual POINT GetMouseDelta() = 0;
  // Key (DirectInput key code < 256), mouse button (< 3) or joystick button is down.
  virtual bool IsPressed(int kind, unsigned index) = 0;
  // That key or button went from down to up in the latest Update.
  virtual bool IsReleased(int kind, unsigned index) = 0;
};

// Exports of Orv_DI.dll (C linkage), looked up by name.
// CreateDIDevice: 2 if *device is not null (nothing changed); else a new device in *device, 0.
// ReleaseDIDevice: 2 if *device is null; else destroys it, sets *device to null, 0.
using PFN_CreateDIDevice = int (*)(HINSTANCE instance, IOrvDIDevice** device);
using PFN_ReleaseDIDevice = int (*)(IOrvDIDevice** device);
