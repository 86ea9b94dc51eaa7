// The exports of Orv_WSN.dll that the game's loader looks up by name.
#include "modules/network/WSNDevice.h"
#include "platform/export.h"

// Creates the device into *ppDevice -> 0; E_POINTER for a null address.
ORV_EXTERN_C HRESULT CreateNetworkDevice(HMODULE, IOrvWSNDevice** ppDevice) {
  if (!ppDevice) return E_POINTER;
  *ppDevice = new COrvWSNDevice();
  return S_OK;
}

// Destroys the device and nulls *ppDevice -> 0 (also when it is null already);
// E_POINTER for a null address.
ORV_EXTERN_C HRESULT ReleaseNetworkDevice(IOrvWSNDevice** ppDevice) {
  if (!ppDevice) return E_POINTER;
  delete *ppDevice;
  *ppDevice = nullptr;
  return S_OK;
}
