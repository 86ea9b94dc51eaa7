// The exports of Orv_DI.dll. The OrvVector members are exported by the linked vector library.
#include <new>

#include "modules/input/OrvDI.h"
#include "platform/export.h"

ORV_EXTERN_C int CreateDIDevice(HINSTANCE instance, IOrvDIDevice** device) {
  if (!device || *device) return ORV_DI_FAILED;
  *device = new (std::nothrow) OrvDI(instance);
  return *device ? ORV_DI_OK : ORV_DI_FAILED;
}

ORV_EXTERN_C int ReleaseDIDevice(IOrvDIDevice** device) {
  if (!device || !*device) return ORV_DI_FAILED;
  delete *device;
  *device = nullptr;
  return ORV_DI_OK;
}
