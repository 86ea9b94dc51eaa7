// The two exports of KvDev.dll.
#include "orv/IKvDevice.h"
#include "modules/unit/KvDevice.h"
#include "platform/export.h"

#include <new>

// Creates the unit device and writes it to *ppDevice -> 0; E_POINTER for a null address,
// E_OUTOFMEMORY when it cannot be allocated (*ppDevice then null).
ORV_EXTERN_C HRESULT CreateKVDevice(HMODULE /*hModule*/, IKvDevice** ppDevice) {
  if (!ppDevice) return E_POINTER;
  *ppDevice = new (std::nothrow) kv::CKvDevice();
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
