// IOrvPHDevice: the physics device of module "Orv_PH.dll".
#pragma once

#include "orv/OrvWinTypes.h"

class IOrvPHDevice {
 public:
  virtual ~IOrvPHDevice() = default;

  // Frees the device's resources; safe to call again (later calls do nothing) -> 0.
  virtual HRESULT Release() = 0;
};

// Exports of "Orv_PH.dll": the factory writes the device to *ppDevice (>= 0 success,
// negative failure); the release function destroys it and nulls *ppDevice.
using PFN_CreatePhysicsDevice = HRESULT (*)(HMODULE hModule, IOrvPHDevice** ppDevice);
using PFN_ReleasePhysicsDevice = HRESULT (*)(IOrvPHDevice** ppDevice);
