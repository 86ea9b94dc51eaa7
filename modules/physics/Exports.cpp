// The exports of Orv_PH.dll that the game's loader looks up by name.
#include <type_traits>

#include "modules/physics/PHDevice.h"
#include "platform/Export.h"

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

// The exports must keep exactly the types that callers cast the looked-up symbols to.
static_assert(std::is_same_v<decltype(&CreatePhysicsDevice), PFN_CreatePhysicsDevice>);
static_assert(std::is_same_v<decltype(&ReleasePhysicsDevice), PFN_ReleasePhysicsDevice>);
