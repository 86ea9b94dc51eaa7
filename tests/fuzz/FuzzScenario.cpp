// Moving AI scenario reader over a fixed 16 x 16 map with a blocked diagonal: any bytes are
// read or refused; every problem read starts and ends on a free cell.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tools/orv-pathbench/GridMaps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const gridmaps::Map map = [] {
    gridmaps::Map m;
    m.width = 16;
    m.height = 16;
    m.blocked.assign(256, 0);
    for (int i = 0; i < 16; ++i) m.blocked[static_cast<size_t>(i) * 16 + i] = 1;
    return m;
  }();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<gridmaps::Problem> problems;
  std::string error;
  if (gridmaps::ParseScenario(in, "fuzz.scen", map, problems, error)) {
    for (const gridmaps::Problem& p : problems)
      if (!map.Free(p.sx, p.sy) || !map.Free(p.gx, p.gy)) std::abort();
  } else if (error.empty() || !problems.empty()) {
    std::abort();
  }
  return 0;
}
