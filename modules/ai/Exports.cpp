// The two exports of Orv_AI.dll. The library's load-time entry does nothing.
#include <new>
#include <type_traits>

#include "modules/ai/OrvAI.h"
#include "platform/Export.h"

ORV_EXTERN_C int32_t CreateAIDevice(HMODULE module, IOrvAIDevice** device) {
  if (!device || *device) return ORV_FAILED;
  OrvAI* created = new (std::nothrow) OrvAI(module);
  if (!created) return ORV_FAILED;
  *device = created;
  return ORV_OK;
}

ORV_EXTERN_C int32_t ReleaseAIDevice(IOrvAIDevice** device) {
  if (!device || !*device) return ORV_FAILED;
  delete *device;
  *device = nullptr;
  return ORV_OK;
}

// The exports must keep exactly the types that callers cast the looked-up symbols to.
static_assert(std::is_same_v<decltype(&CreateAIDevice), PFN_CreateAIDevice>);
static_assert(std::is_same_v<decltype(&ReleaseAIDevice), PFN_ReleaseAIDevice>);
