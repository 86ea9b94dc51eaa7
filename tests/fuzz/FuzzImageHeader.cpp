// The image header check in front of the decoders: what it accepts lies within the limits
// and fits in the file.
#include <cstdlib>
#include <string>

#include "platform/ImageHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::ImageInfo info;
  std::string error;
  if (platform::CheckImageHeader(data, size, size, &info, &error)) {
    const uint64_t pixels = uint64_t{info.nWidth} * info.nHeight;
    if (info.nWidth == 0 || info.nHeight == 0 || info.nWidth > platform::kMaxImageSide ||
        info.nHeight > platform::kMaxImageSide || pixels > platform::kMaxImagePixels || pixels / 8 / 1032 > size)
      std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
