// Pictures of searches for orv-pathbench: the map drawn once per search side by side, each panel
// with the tiles that search expanded, the jump points it expanded, and its path; a title line
// above, each panel's caption above it, and a legend of the colours below.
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
  std::string caption;            // the search, its path's cost and its time
};

// Pixels above the panels (title and captions) and below them (legend).
constexpr int32_t kHeaderPixels = 44;
constexpr int32_t kLegendPixels = 24;

// Writes FILE as PNG: one panel per search, left to right, from (sx, sy) to (gx, gy), under
// `title`. The text is drawn with a sans-serif system font; without one the picture has no text.
// False with a message when the picture is too large or the file cannot be written.
bool Save(const std::string& file, const gridmaps::Map& map, const std::vector<Panel>& panels, int32_t sx, int32_t sy,
          int32_t gx, int32_t gy, const std::string& title, std::string& error);

}  // namespace pathpicture
