// pathfinding: answers start/goal queries on a Moving AI grid map with the path search of the
// engine module Orv_AI.dll, loaded at run time and driven through <orv/IOrvAIDevice.h> only.
//
//   pathfinding [--modules DIR] [--optimal] [--tile N] MAP SX SY GX GY [SX SY GX GY ...]
//
// MAP: a Moving AI .map file: "type octile", "height H", "width W", "map", then H rows of W
// characters; '.' and 'G' are free tiles, every other character is a blocked one.
// SX SY GX GY: start and goal tile of one query, column and row counted from the top left.
// --modules DIR: the directory that holds Orv_AI.dll (default: the installed module directory).
// --optimal: the search of least total step cost (AI_SEARCH_OPTIMAL) instead of the system search.
// --tile N: tiles of N x N world units, 1 to 1000 (default 10). The module derives its step costs
//   from the tile size: N for a straight step, N + 0.4 N truncated for a diagonal one, so 10 and
//   14 by default, and 1 and 1 with --tile 1, where a diagonal step costs as much as a straight one.
//
// Output on stdout: one line for the map, then one line per query in the order given:
//   map <MAP> <W>x<H> tile <N> costs <straight> <diagonal> search <system|optimal>
//   query <k> <sx>,<sy> -> <gx>,<gy>: <n> steps (<s> straight, <d> diagonal) cost <c>: <x>,<y> ...
//   query <k> <sx>,<sy> -> <gx>,<gy>: no path
// k counts from 1. The tiles after the second colon are the path, from the first tile after the
// start to the goal; n = s + d and c = s * straight + d * diagonal. The module answers "no path"
// also when start and goal are the same tile (a unit on its goal has no path to follow).
// Diagnostics go to stderr. The module writes IOrvAIDevice.log into the current directory.
//
// Exit status: 0 every query answered ("no path" is an answer), 1 bad command line, 2 the map
// file is missing or malformed, 3 Orv_AI.dll could not be loaded or gave no device.
#include <dlfcn.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <orv/IOrvAIDevice.h>
#include <orv/OrvResults.h>

#ifndef KUGELSTURM_MODULE_DIR
#define KUGELSTURM_MODULE_DIR ""  // empty: load by bare file name through the dynamic linker's search
#endif

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitBadMap = 2;
constexpr int kExitModule = 3;

// Largest width and height a map may claim.
constexpr int32_t kMaxMapSide = 65536;

struct GridMap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> blocked;  // width * height, row by row; 1 = blocked

  bool Blocked(int32_t x, int32_t y) const { return blocked[static_cast<size_t>(y) * width + x] != 0; }
};

struct Tile {
  int32_t x;
  int32_t y;
};

struct Query {
  Tile start;
  Tile goal;
};

bool ParseInt(std::string_view text, int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// Reads a Moving AI map into map. The width and height of the header are checked against the
// bytes left in the file before any cell is allocated. Returns "" or why the file is refused;
// map is changed only on success.
std::string ReadMap(const std::string& path, GridMap& map) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open the file";
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0 || !in) return "cannot read the file";

  int32_t width = -1, height = -1;
  bool octile = false;
  std::string line;
  for (int lines = 0;; ++lines) {
    if (lines == 8 || !std::getline(in, line)) return "no \"map\" line ends the header";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "map") break;
    const size_t blank = line.find(' ');
    const std::string_view key = std::string_view(line).substr(0, blank);
    const std::string_view value =
        blank == std::string::npos ? std::string_view() : std::string_view(line).substr(blank + 1);
    if (key == "type") {
      octile = value == "octile";
      if (!octile) return "type \"" + std::string(value) + "\" is not octile";
    } else if (key == "height" || key == "width") {
      int32_t n = 0;
      if (!ParseInt(value, n) || n < 1 || n > kMaxMapSide)
        return std::string(key) + " must be a whole number from 1 to " + std::to_string(kMaxMapSide);
      (key == "height" ? height : width) = n;
    } else {
      return "unexpected header line \"" + line + "\"";
    }
  }
  if (!octile || width < 0 || height < 0) return "the header lacks its type, height or width";

  // height rows of width cells, and a line end between two rows.
  const std::streamoff at = in.tellg();
  const uint64_t left = at >= 0 && at <= size ? static_cast<uint64_t>(size - at) : 0;
  const uint64_t needed =
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) + static_cast<uint64_t>(height - 1);
  if (at < 0 || left < needed)
    return "the header claims " + std::to_string(width) + " x " + std::to_string(height) + " tiles, more than the " +
           std::to_string(left) + " bytes that follow it";

  GridMap read;
  read.width = width;
  read.height = height;
  read.blocked.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    if (!std::getline(in, line)) return "the map has fewer rows than its height";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() != static_cast<size_t>(width))
      return "row " + std::to_string(y) + " has " + std::to_string(line.size()) + " tiles, not " +
             std::to_string(width);
    for (int32_t x = 0; x < width; ++x) {
      const char c = line[static_cast<size_t>(x)];
      read.blocked[static_cast<size_t>(y) * width + x] = (c == '.' || c == 'G') ? 0 : 1;
    }
  }
  map = std::move(read);
  return "";
}

int Usage() {
  std::fprintf(stderr, "usage: pathfinding [--modules DIR] [--optimal] [--tile N] MAP SX SY GX GY [SX SY GX GY ...]\n");
  return kExitUsage;
}

// [doc:ai-walk]
// Reads the unit's path by walking it: each FollowPath call reports the unit at its current
// waypoint (within radius 1 of it), which moves the waypoint on to the centre of the next path
// tile. A fresh path starts at position 0, so the first call, from the start, heads for the first
// tile whatever the position.
std::vector<Tile> WalkPath(IOrvAIDevice* ai, int32_t unit, int32_t startX, int32_t startY, int32_t tileSize) {
  std::vector<Tile> tiles;
  const int32_t length = ai->GetPathLength(unit);
  int32_t x = startX, y = startY;
  while (static_cast<int32_t>(tiles.size()) < length) {
    ai->FollowPath(unit, x, y, 1);
    if (ai->GetPathPosition(unit) != static_cast<int32_t>(tiles.size()) + 1) break;
    x = ai->GetNextX(unit);
    y = ai->GetNextY(unit);
    tiles.push_back({x / tileSize, y / tileSize});
  }
  return tiles;
}
// [/doc:ai-walk]

}  // namespace

int main(int argc, char** argv) {
  std::string moduleDir = KUGELSTURM_MODULE_DIR;
  bool optimal = false;
  int32_t tileSize = 10;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--modules" && i + 1 < argc) {
      moduleDir = argv[++i];
    } else if (arg == "--optimal") {
      optimal = true;
    } else if (arg == "--tile" && i + 1 < argc) {
      if (!ParseInt(argv[++i], tileSize) || tileSize < 1 || tileSize > 1000) {
        std::fprintf(stderr, "pathfinding: --tile takes a whole number from 1 to 1000\n");
        return kExitUsage;
      }
    } else if (arg.size() > 1 && arg[0] == '-' && (arg[1] < '0' || arg[1] > '9')) {
      std::fprintf(stderr, "pathfinding: unknown option %s\n", argv[i]);
      return Usage();
    } else {
      args.emplace_back(arg);
    }
  }
  if (args.size() < 5 || (args.size() - 1) % 4 != 0) return Usage();
  const std::string mapPath = args[0];

  GridMap map;
  const std::string error = ReadMap(mapPath, map);
  if (!error.empty()) {
    std::fprintf(stderr, "pathfinding: %s: %s\n", mapPath.c_str(), error.c_str());
    return kExitBadMap;
  }
  if (static_cast<int64_t>(map.width) * tileSize > std::numeric_limits<int32_t>::max() ||
      static_cast<int64_t>(map.height) * tileSize > std::numeric_limits<int32_t>::max()) {
    std::fprintf(stderr, "pathfinding: %s: %d x %d tiles of %d units exceed the module's world coordinates\n",
                 mapPath.c_str(), map.width, map.height, tileSize);
    return kExitBadMap;
  }

  std::vector<Query> queries;
  for (size_t i = 1; i + 3 < args.size(); i += 4) {
    Query q{};
    if (!ParseInt(args[i], q.start.x) || !ParseInt(args[i + 1], q.start.y) || !ParseInt(args[i + 2], q.goal.x) ||
        !ParseInt(args[i + 3], q.goal.y)) {
      std::fprintf(stderr, "pathfinding: query %zu: coordinates must be whole numbers\n", queries.size() + 1);
      return kExitUsage;
    }
    for (const Tile& t : {q.start, q.goal}) {
      if (t.x < 0 || t.y < 0 || t.x >= map.width || t.y >= map.height) {
        std::fprintf(stderr, "pathfinding: query %zu: tile %d,%d lies outside the %dx%d map\n", queries.size() + 1, t.x,
                     t.y, map.width, map.height);
        return kExitUsage;
      }
    }
    queries.push_back(q);
  }

  // [doc:ai-load]
  const std::string file = moduleDir.empty() ? "Orv_AI.dll" : moduleDir + "/Orv_AI.dll";
  void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "pathfinding: cannot load %s: %s\n", file.c_str(), dlerror());
    return kExitModule;
  }
  auto create = reinterpret_cast<PFN_CreateAIDevice>(dlsym(module, kCreateAIDeviceName));
  auto release = reinterpret_cast<PFN_ReleaseAIDevice>(dlsym(module, kReleaseAIDeviceName));
  if (!create || !release) {
    std::fprintf(stderr, "pathfinding: %s lacks %s or %s\n", file.c_str(), kCreateAIDeviceName, kReleaseAIDeviceName);
    dlclose(module);
    return kExitModule;
  }
  // [/doc:ai-load]

  // [doc:ai-create]
  IOrvAIDevice* ai = nullptr;  // must be null: the factory never overwrites a device
  if (create(module, &ai) != ORV_OK || !ai) {
    std::fprintf(stderr, "pathfinding: CreateAIDevice failed\n");
    dlclose(module);
    return kExitModule;
  }
  ai->Init();  // creates the path world; always 0
  // [/doc:ai-create]

  // [doc:ai-map]
  // One tile of the module per map cell, tileSize world units square. A map too large for the
  // module is refused: then even the cell beyond the last row and column reads 1.
  ai->CreateMap(map.width * tileSize, map.height * tileSize, tileSize, tileSize);
  const bool mapSetUp = ai->GetTile(map.width, map.height) == 0;
  for (int32_t y = 0; y < map.height && mapSetUp; ++y)
    for (int32_t x = 0; x < map.width; ++x)
      if (map.Blocked(x, y)) ai->SetTile(x, y, 1);
  // [/doc:ai-map]

  // [doc:ai-unit]
  // The unit covers one tile, its origin. The module keeps a pointer to this array, not a copy,
  // so it must outlive the unit.
  static const AIFootprintTile kFootprint[] = {{0, 0, 0, 0}};
  const AIUnitDesc desc{0, 0, 1, kFootprint};
  // [/doc:ai-unit]

  const int32_t straightCost = tileSize;
  const int32_t diagonalCost = static_cast<int32_t>(tileSize + tileSize * static_cast<double>(0.4f));
  int status = 0;
  if (!mapSetUp) {
    std::fprintf(stderr, "pathfinding: %s: Orv_AI.dll cannot set up a map of %d x %d tiles\n", mapPath.c_str(),
                 map.width, map.height);
    status = kExitBadMap;
  } else {
    std::printf("map %s %dx%d tile %d costs %d %d search %s\n", mapPath.c_str(), map.width, map.height, tileSize,
                straightCost, diagonalCost, optimal ? "optimal" : "system");
  }
  for (size_t k = 0; k < queries.size() && status == 0; ++k) {
    const Query& q = queries[k];
    const auto centre = [tileSize](int32_t cell) { return cell * tileSize + tileSize / 2; };
    // [doc:ai-search]
    // A fresh unit per query: a unit that already followed a path would keep it when asked for a
    // path to the tile it stands on.
    const int32_t unit = ai->AddUnit(0, &desc);
    if (unit < 0) {
      std::fprintf(stderr, "pathfinding: AddUnit failed\n");
      status = kExitModule;
      break;
    }
    if (optimal) ai->SetSearchMode(unit, AI_SEARCH_OPTIMAL);
    const int32_t sx = centre(q.start.x), sy = centre(q.start.y);
    const int32_t found = ai->FindPath(unit, sx, sy, centre(q.goal.x), centre(q.goal.y));
    std::vector<Tile> path;
    if (found == PATH_FOUND) path = WalkPath(ai, unit, sx, sy, tileSize);
    ai->RemoveUnit(unit);
    // [/doc:ai-search]

    std::printf("query %zu %d,%d -> %d,%d: ", k + 1, q.start.x, q.start.y, q.goal.x, q.goal.y);
    if (found != PATH_FOUND) {
      std::printf("no path\n");
      continue;
    }
    int64_t straight = 0, diagonal = 0;
    Tile at = q.start;
    for (const Tile& t : path) {
      (t.x != at.x && t.y != at.y ? diagonal : straight) += 1;
      at = t;
    }
    std::printf("%zu steps (%lld straight, %lld diagonal) cost %lld:", path.size(), static_cast<long long>(straight),
                static_cast<long long>(diagonal),
                static_cast<long long>(straight * straightCost + diagonal * diagonalCost));
    for (const Tile& t : path) std::printf(" %d,%d", t.x, t.y);
    std::printf("\n");
  }

  // [doc:ai-release]
  ai->Release();    // frees the map and the units, closes IOrvAIDevice.log
  release(&ai);     // destroys the device and sets ai to null
  dlclose(module);  // only after the last call into the module
  // [/doc:ai-release]
  return status;
}
