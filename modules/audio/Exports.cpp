// The exports of Orv_DA.dll: the device factory and release functions.
#include <new>
#include <type_traits>

#include "modules/audio/OrvDA.h"
#include "platform/Export.h"

ORV_EXTERN_C int32_t CreateAudioDevice(HINSTANCE instance, IOrvDADevice** device) {
  if (!device || *device) return ORV_FAILED;
  OrvDA* created = new (std::nothrow) OrvDA(instance);
  if (!created) return ORV_FAILED;
  *device = created;
  return ORV_OK;
}

ORV_EXTERN_C int32_t ReleaseAudioDevice(IOrvDADevice** device) {
  if (!device || !*device) return ORV_FAILED;
  delete *device;
  *device = nullptr;
  return ORV_OK;
}

// The exports must keep exactly the types that callers cast the looked-up symbols to.
static_assert(std::is_same_v<decltype(&CreateAudioDevice), PFN_CreateAudioDevice>);
static_assert(std::is_same_v<decltype(&ReleaseAudioDevice), PFN_ReleaseAudioDevice>);
