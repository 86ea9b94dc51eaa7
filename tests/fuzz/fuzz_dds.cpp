// DDS reader: any bytes are decoded or refused; a decoded image has the size it claims.
#include <cstdlib>

#include "modules/graphics/DdsReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvdx::DdsImage image;
  std::string error;
  if (orvdx::ReadDds(data, size, &image, &error)) {
    if (image.nWidth <= 0 || image.nHeight <= 0 || image.nWidth > orvdx::kMaxDdsDimension ||
        image.nHeight > orvdx::kMaxDdsDimension ||
        image.pixels.size() != static_cast<size_t>(image.nWidth) * image.nHeight * 4 || size < 128 + image.pixels.size())
      std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
