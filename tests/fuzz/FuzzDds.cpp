// DDS reader: any bytes are decoded or refused; a decoded image has the size it claims.
#include <cstdlib>

#include "modules/graphics/DdsReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  modules::graphics::DdsImage image;
  std::string error;
  if (modules::graphics::ReadDds(data, size, &image, &error)) {
    if (image.nWidth <= 0 || image.nHeight <= 0 || image.nWidth > modules::graphics::kMaxDdsDimension ||
        image.nHeight > modules::graphics::kMaxDdsDimension ||
        image.pixels.size() != static_cast<size_t>(image.nWidth) * image.nHeight * 4 ||
        size < 128 + image.pixels.size())
      std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
