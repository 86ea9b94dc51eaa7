// Pictures of searches for orv-pathbench: the map drawn once per search side by side, each panel
// with the tiles that search expanded, the jump points it expanded, and its path.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/orv-pathbench/GridMaps.h"

namespace pathpicture {

struct Panel {
  std::vector<uint8_t> expanded;  // map.width * map.height, row by row: 1 where a tile was expanded
  std::vector<int32_t> points;    // expanded jump points: x, y pairs, drawn larger
  std::vector<int32_t> path;      // tiles after the start: x, y pairs
};

// Writes FILE as PNG: one panel per search, left to right, from (sx, sy) to (gx, gy). False with
// a message when the picture is too large or the file cannot be written.
bool Save(const std::string& file, const gridmaps::Map& map, const std::vector<Panel>& panels, int32_t sx,
          int32_t sy, int32_t gx, int32_t gy, std::string& error);

}  // namespace pathpicture
