// Moving AI map reader: any bytes are read or refused; a map read has the size it claims
// and never more cells than the input has bytes.
#include <cstdlib>
#include <sstream>
#include <string>

#include "tools/orv-pathbench/GridMaps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  gridmaps::Map map;
  std::string error;
  if (gridmaps::ParseMap(in, size, "fuzz.map", map, error)) {
    const size_t cells = static_cast<size_t>(map.width) * static_cast<size_t>(map.height);
    if (map.width <= 0 || map.height <= 0 || map.blocked.size() != cells || cells > size) std::abort();
  } else if (error.empty() || map.width != 0 || !map.blocked.empty()) {
    std::abort();
  }
  return 0;
}
