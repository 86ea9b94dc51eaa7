// The two exports of Orv_AI.dll. The library's load-time entry does nothing.
#include <new>

#include "modules/ai/OrvAI.h"
#include "platform/export.h"

ORV_EXTERN_C int32_t CreateAIDevice(HMODULE module, IOrvAIDevice** device) {
  if (!device || *device) return 2;
  OrvAI* created = new (std::nothrow) OrvAI(module);
  if (!created) return 2;
  *device = created;
  return 0;
}

ORV_EXTERN_C int32_t ReleaseAIDevice(IOrvAIDevice** device) {
  if (!device || !*device) return 2;
  delete *device;
  *device = nullptr;
  return 0;
}
