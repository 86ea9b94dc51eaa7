// The .kvo unit prototype parser: any text is parsed or refused with a reason.
#include <cstdlib>
#include <string>

#include "modules/unit/KvoFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > modules::unit::kMaxKvoFileSize) return 0;  // the device refuses larger files before parsing
  const std::string text(reinterpret_cast<const char*>(data), size);
  modules::unit::KvoDescription desc;
  std::string error;
  if (modules::unit::ParseKvo(text, &desc, &error)) {
    if (desc.m_nFrameWidth <= 0 || desc.m_nFrameHeight <= 0) std::abort();
    (void)modules::unit::CheckFramesFitSheet(desc, 64, 64, &error);
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
