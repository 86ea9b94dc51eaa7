// The exports of Orv_DX.dll: the factory and release functions that the game's loader
// looks up by name.
#include <type_traits>

#include "orv/IOrvDXDevice.h"
#include "modules/graphics/DXDevice.h"
#include "platform/Export.h"

// Creates the graphics device into *ppDevice -> 0; E_POINTER for a null address.
ORV_EXTERN_C HRESULT CreateGFXDevice(HMODULE, IOrvDXDevice** ppDevice) {
  if (!ppDevice) return E_POINTER;
  *ppDevice = new modules::graphics::COrvDXDevice();
  return S_OK;
}

// Destroys the device and nulls *ppDevice -> 0 (also for a device that is already null);
// E_POINTER for a null address.
ORV_EXTERN_C HRESULT ReleaseGFXDevice(IOrvDXDevice** ppDevice) {
  if (!ppDevice) return E_POINTER;
  delete *ppDevice;
  *ppDevice = nullptr;
  return S_OK;
}

// The exports must keep exactly the types that callers cast the looked-up symbols to.
static_assert(std::is_same_v<decltype(&CreateGFXDevice), PFN_CreateGFXDevice>);
static_assert(std::is_same_v<decltype(&ReleaseGFXDevice), PFN_ReleaseGFXDevice>);
