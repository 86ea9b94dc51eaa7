// File names through UTF-16 and back: every byte string comes back unchanged.
#include <cstdlib>
#include <string>

#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bytes = bytes.substr(0, bytes.find('\0'));
  if (platform::WideToBytes(platform::BytesToWide(bytes).c_str()) != bytes) std::abort();
  return 0;
}
