// The two exports of KvDev.dll.
#include <new>
#include <type_traits>

#include "modules/unit/KvDevice.h"
#include "orv/IKvDevice.h"
#include "platform/Export.h"

// Creates the unit device and writes it to *ppDevice -> 0; E_POINTER for a null address,
// E_OUTOFMEMORY when it cannot be allocated (*ppDevice then null).
ORV_EXTERN_C HRESULT CreateKVDevice(HMODULE /*hModule*/, IKvDevice** ppDevice) {
  if (!ppDevice) return E_POINTER;
  *ppDevice = new (std::nothrow) modules::unit::CKvDevice();
  return *ppDevice ? S_OK : E_OUTOFMEMORY;
}

// Destroys the device at *ppDevice (null allowed) and nulls the pointer -> 0; E_POINTER for
// a null address.
ORV_EXTERN_C HRESULT ReleaseKVDevice(IKvDevice** ppDevice) {
  if (!ppDevice) return E_POINTER;
  delete *ppDevice;
  *ppDevice = nullptr;
  return S_OK;
}

// The exports must keep exactly the types that callers cast the looked-up symbols to.
static_assert(std::is_same_v<decltype(&CreateKVDevice), PFN_CreateKVDevice>);
static_assert(std::is_same_v<decltype(&ReleaseKVDevice), PFN_ReleaseKVDevice>);
