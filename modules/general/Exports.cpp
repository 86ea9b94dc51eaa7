// The exports of Orv_GEN.dll that the game's loader looks up by name.
#include <type_traits>

#include "modules/general/GENDevice.h"
#include "platform/Export.h"

// Creates the device into *ppDevice -> 0; E_POINTER for a null address.
ORV_EXTERN_C HRESULT CreateGENDevice(HMODULE, IOrvGENDevice** ppDevice) {
  if (!ppDevice) return E_POINTER;
  *ppDevice = new COrvGENDevice();
  return S_OK;
}

// Destroys the device and nulls *ppDevice -> 0 (also when it is null already);
// E_POINTER for a null address.
ORV_EXTERN_C HRESULT ReleaseGENDevice(IOrvGENDevice** ppDevice) {
  if (!ppDevice) return E_POINTER;
  delete *ppDevice;
  *ppDevice = nullptr;
  return S_OK;
}

// The exports must keep exactly the types that callers cast the looked-up symbols to.
static_assert(std::is_same_v<decltype(&CreateGENDevice), PFN_CreateGENDevice>);
static_assert(std::is_same_v<decltype(&ReleaseGENDevice), PFN_ReleaseGENDevice>);
