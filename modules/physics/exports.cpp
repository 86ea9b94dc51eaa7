// The exports of Orv_PH.dll that the game's loader looks up by name.
#include "modules/physics/PHDevice.h"
#include "platform/export.h"

// Creates the device into *ppDevice -> 0; E_POINTER for a null address.
ORV_EXTERN_C HRESULT CreatePhysicsDevice(HMODULE, IOrvPHDevice** ppDevice) {
  if (!ppDevice) return E_POINTER;
  *ppDevice = new COrvPHDevice();
  return S_OK;
}

// Destroys the device and nulls *ppDevice -> 0 (also when it is null already);
// E_POINTER for a null address.
ORV_EXTERN_C HRESULT ReleasePhysicsDevice(IOrvPHDevice** ppDevice) {
  if (!ppDevice) return E_POINTER;
  delete *ppDevice;
  *ppDevice = nullptr;
  return S_OK;
}
