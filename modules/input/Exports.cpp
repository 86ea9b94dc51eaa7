// The exports of Orv_DI.dll. The OrvVector members are exported by the linked vector library.
#include <new>
#include <type_traits>

#include "modules/input/OrvDI.h"
#include "platform/Export.h"

ORV_EXTERN_C int CreateDIDevice(HINSTANCE instance, IOrvDIDevice** device) {
  if (!device || *device) return ORV_FAILED;
  *device = new (std::nothrow) OrvDI(instance);
  return *device ? ORV_OK : ORV_FAILED;
}

ORV_EXTERN_C int ReleaseDIDevice(IOrvDIDevice** device) {
  if (!device || !*device) return ORV_FAILED;
  delete *device;
  *device = nullptr;
  return ORV_OK;
}

// The exports must keep exactly the types that callers cast the looked-up symbols to.
static_assert(std::is_same_v<decltype(&CreateDIDevice), PFN_CreateDIDevice>);
static_assert(std::is_same_v<decltype(&ReleaseDIDevice), PFN_ReleaseDIDevice>);
