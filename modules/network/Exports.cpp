// The exports of Orv_WSN.dll that the game's loader looks up by name.
#include <type_traits>

#include "modules/network/WSNDevice.h"
#include "platform/Export.h"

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

// The exports must keep exactly the types that callers cast the looked-up symbols to.
static_assert(std::is_same_v<decltype(&CreateNetworkDevice), PFN_CreateNetworkDevice>);
static_assert(std::is_same_v<decltype(&ReleaseNetworkDevice), PFN_ReleaseNetworkDevice>);
