// The exports of Orv_DA.dll: the device factory and release functions.
#include <new>

#include "modules/audio/OrvDA.h"
#include "platform/export.h"

ORV_EXTERN_C int32_t CreateAudioDevice(HINSTANCE instance, IOrvDADevice** device) {
  if (!device || *device) return 2;
  OrvDA* created = new (std::nothrow) OrvDA(instance);
  if (!created) return 2;
  *device = created;
  return 0;
}

ORV_EXTERN_C int32_t ReleaseAudioDevice(IOrvDADevice** device) {
  if (!device || !*device) return 2;
  delete *device;
  *device = nullptr;
  return 0;
}
