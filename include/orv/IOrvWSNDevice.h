// IOrvWSNDevice: the network device of module "Orv_WSN.dll".
#pragma once

#include "orv/OrvWinTypes.h"

class IOrvWSNDevice {
 public:
  virtual ~IOrvWSNDevice() = default;

  // Frees the device's resources; safe to call again (later calls do nothing) -> 0.
  virtual HRESULT Release() = 0;
};

// Exports of "Orv_WSN.dll": the factory writes the device to *ppDevice (>= 0 success,
// negative failure); the release function destroys it and nulls *ppDevice.
using PFN_CreateNetworkDevice = HRESULT (*)(HMODULE hModule, IOrvWSNDevice** ppDevice);
using PFN_ReleaseNetworkDevice = HRESULT (*)(IOrvWSNDevice** ppDevice);
