// Moving AI grid maps and scenarios, and the checks that a path search on them must pass.
// Header-only; used by orv-pathbench and by the AI module's tests.
//
// Map: "type octile", "height H", "width W", "map", then H rows of W characters; '.' and 'G'
// are free, every other character is blocked. Cell (x, y): column x, row y, (0, 0) top left.
// Scenario: "version 1", then rows of bucket, map, width, height, start x, start y, goal x,
// goal y, optimal length (straight step 1, diagonal step sqrt(2), no corner cutting).
// A map's width and height (at most 65536 each) are checked against the file's size before
// its cells are allocated.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <queue>
#include <sstream>
#include <string>
#include <vector>

namespace gridmaps {

struct Map {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> blocked;  // width * height, row by row

  bool Free(int32_t x, int32_t y) const {
    return x >= 0 && y >= 0 && x < width && y < height && !blocked[static_cast<size_t>(y) * width + x];
  }
};

struct Problem {
  int32_t bucket = 0;
  int32_t sx = 0, sy = 0, gx = 0, gy = 0;
  double optimal = 0;  // optimal length; negative when no path exists
};

// Reads a map from in, which holds nAvailable more bytes; name is used in the messages.
// The header's width and height are checked against what the stream can still hold before
// anything is allocated. On failure map is unchanged.
inline bool ParseMap(std::istream& in, uint64_t nAvailable, const std::string& name, Map& map, std::string& error) {
  std::string word, type;
  int32_t width = -1, height = -1;
  while (in >> word) {
    if (word == "type") {
      in >> type;
    } else if (word == "height") {
      in >> height;
    } else if (word == "width") {
      in >> width;
    } else if (word == "map") {
      break;
    } else {
      error = name + ": unexpected header word '" + word + "'";
      return false;
    }
  }
  if (width <= 0 || height <= 0 || width > 65536 || height > 65536) {
    error = name + ": bad or missing width/height";
    return false;
  }
  // height rows of width cells and the line ends between them.
  const std::streamoff at = in.tellg();
  const uint64_t used = at > 0 ? static_cast<uint64_t>(at) : 0;
  const uint64_t left = used < nAvailable ? nAvailable - used : 0;
  const uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) + (height - 1);
  if (at < 0 || left < needed) {
    error = name + ": the map claims " + std::to_string(width) + " x " + std::to_string(height) +
            " cells, more than the " + std::to_string(left) + " bytes after its header";
    return false;
  }
  Map read;
  read.width = width;
  read.height = height;
  read.blocked.assign(static_cast<size_t>(width) * height, 1);
  std::string line;
  std::getline(in, line);
  for (int32_t y = 0; y < height; ++y) {
    if (!std::getline(in, line)) {
      error = name + ": map has fewer rows than its height";
      return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (static_cast<int32_t>(line.size()) < width) {
      error = name + ": row " + std::to_string(y) + " is shorter than the width";
      return false;
    }
    for (int32_t x = 0; x < width; ++x) {
      const char c = line[static_cast<size_t>(x)];
      read.blocked[static_cast<size_t>(y) * width + x] = (c == '.' || c == 'G') ? 0 : 1;
    }
  }
  map = std::move(read);
  return true;
}

inline bool LoadMap(const std::string& path, Map& map, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0 || !in) {
    error = "cannot read " + path;
    return false;
  }
  return ParseMap(in, static_cast<uint64_t>(size), path, map, error);
}

// Reads a scenario for map from in; name is used in the messages. On failure problems is
// unchanged.
inline bool ParseScenario(std::istream& in, const std::string& name, const Map& map, std::vector<Problem>& problems,
                          std::string& error) {
  std::string line;
  if (!std::getline(in, line) || line.rfind("version", 0) != 0) {
    error = name + ": missing version line";
    return false;
  }
  std::vector<Problem> read;
  int32_t lineNo = 1;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty() || line == "\r") continue;
    std::istringstream row(line);
    Problem p;
    std::string mapName;
    int32_t w = 0, h = 0;
    if (!(row >> p.bucket >> mapName >> w >> h >> p.sx >> p.sy >> p.gx >> p.gy >> p.optimal)) {
      error = name + ":" + std::to_string(lineNo) + ": malformed row";
      return false;
    }
    if (!map.Free(p.sx, p.sy) || !map.Free(p.gx, p.gy)) {
      error = name + ":" + std::to_string(lineNo) + ": start or goal not a free cell of the map";
      return false;
    }
    read.push_back(p);
  }
  problems.insert(problems.end(), read.begin(), read.end());
  return true;
}

inline bool LoadScenario(const std::string& path, const Map& map, std::vector<Problem>& problems, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  return ParseScenario(in, path, map, problems, error);
}

constexpr double kSqrt2 = 1.4142135623730951;

// Checks a path given as the cells after the start, ending at the goal: each step a neighbour
// of the one before, every cell free, no diagonal step past a blocked orthogonal neighbour.
// Returns "" when valid, else the reason; *length gets the path's length (1 and sqrt 2).
inline std::string CheckPath(const Map& map, int32_t sx, int32_t sy, int32_t gx, int32_t gy,
                             const std::vector<int32_t>& cells, double* length) {
  double total = 0;
  int32_t x = sx, y = sy;
  if (cells.empty() || cells.size() % 2 != 0) return "empty path";
  for (size_t i = 0; i < cells.size(); i += 2) {
    const int32_t nx = cells[i], ny = cells[i + 1];
    const int32_t dx = nx - x, dy = ny - y;
    const std::string at =
        "step " + std::to_string(i / 2 + 1) + " (" + std::to_string(nx) + "," + std::to_string(ny) + ")";
    if ((dx == 0 && dy == 0) || std::abs(dx) > 1 || std::abs(dy) > 1) return at + " is not a neighbour";
    if (!map.Free(nx, ny)) return at + " is blocked";
    if (dx != 0 && dy != 0) {
      if (!map.Free(x + dx, y) || !map.Free(x, y + dy)) return at + " cuts a corner";
      total += kSqrt2;
    } else {
      total += 1;
    }
    x = nx;
    y = ny;
  }
  if (x != gx || y != gy) return "path ends at (" + std::to_string(x) + "," + std::to_string(y) + "), not at the goal";
  if (length) *length = total;
  return "";
}

// Component label of every cell under eight-way moves without corner cutting (-1: blocked).
inline std::vector<int32_t> Components(const Map& map) {
  std::vector<int32_t> label(map.blocked.size(), -1);
  int32_t next = 0;
  std::vector<int32_t> stack;
  for (int32_t y0 = 0; y0 < map.height; ++y0) {
    for (int32_t x0 = 0; x0 < map.width; ++x0) {
      const size_t i0 = static_cast<size_t>(y0) * map.width + x0;
      if (map.blocked[i0] || label[i0] >= 0) continue;
      label[i0] = next;
      stack.assign({x0, y0});
      while (!stack.empty()) {
        const int32_t y = stack.back();
        stack.pop_back();
        const int32_t x = stack.back();
        stack.pop_back();
        for (int32_t dy = -1; dy <= 1; ++dy) {
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = x + dx, ny = y + dy;
            if (!map.Free(nx, ny)) continue;
            if (dx != 0 && dy != 0 && (!map.Free(x + dx, y) || !map.Free(x, y + dy))) continue;
            const size_t i = static_cast<size_t>(ny) * map.width + nx;
            if (label[i] >= 0) continue;
            label[i] = next;
            stack.push_back(nx);
            stack.push_back(ny);
          }
        }
      }
      ++next;
    }
  }
  return label;
}

// Optimal octile length from (sx, sy) to (gx, gy) without corner cutting (Dijkstra with the
// exact octile estimate), or -1 when the goal cannot be reached.
inline double OptimalLength(const Map& map, int32_t sx, int32_t sy, int32_t gx, int32_t gy) {
  const size_t n = map.blocked.size();
  std::vector<double> g(n, 1e300);
  std::vector<uint8_t> done(n, 0);
  using Entry = std::pair<double, int32_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  const auto h = [&](int32_t x, int32_t y) {
    const double ax = std::abs(x - gx), ay = std::abs(y - gy);
    return std::max(ax, ay) + (kSqrt2 - 1) * std::min(ax, ay);
  };
  const size_t s = static_cast<size_t>(sy) * map.width + sx;
  g[s] = 0;
  open.push({h(sx, sy), static_cast<int32_t>(s)});
  while (!open.empty()) {
    const int32_t c = open.top().second;
    open.pop();
    if (done[static_cast<size_t>(c)]) continue;
    done[static_cast<size_t>(c)] = 1;
    const int32_t x = c % map.width, y = c / map.width;
    if (x == gx && y == gy) return g[static_cast<size_t>(c)];
    for (int32_t dy = -1; dy <= 1; ++dy) {
      for (int32_t dx = -1; dx <= 1; ++dx) {
        const int32_t nx = x + dx, ny = y + dy;
        if ((dx == 0 && dy == 0) || !map.Free(nx, ny)) continue;
        const bool diagonal = dx != 0 && dy != 0;
        if (diagonal && (!map.Free(x + dx, y) || !map.Free(x, y + dy))) continue;
        const size_t i = static_cast<size_t>(ny) * map.width + nx;
        const double ng = g[static_cast<size_t>(c)] + (diagonal ? kSqrt2 : 1.0);
        if (ng < g[i] - 1e-12) {
          g[i] = ng;
          open.push({ng + h(nx, ny), static_cast<int32_t>(i)});
        }
      }
    }
  }
  return -1;
}

}  // namespace gridmaps
