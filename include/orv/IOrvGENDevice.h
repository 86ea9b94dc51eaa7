// IOrvGENDevice: the general device of module "Orv_GEN.dll".
#pragma once

#include "orv/OrvWinTypes.h"

class IOrvGENDevice {
 public:
  virtual ~IOrvGENDevice() = default;

  // Frees the device's resources; safe to call again (later calls do nothing) -> 0.
  virtual HRESULT Release() = 0;
};

// Exports of "Orv_GEN.dll": the factory writes the device to *ppDevice (>= 0 success,
// negative failure); the release function destroys it and nulls *ppDevice.
using PFN_CreateGENDevice = HRESULT (*)(HMODULE hModule, IOrvGENDevice** ppDevice);
using PFN_ReleaseGENDevice = HRESULT (*)(IOrvGENDevice** ppDevice);
