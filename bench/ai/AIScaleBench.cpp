// Scale figures of the AI module's path world, each in its own process so that the peak resident
// size belongs to the one measurement:
//   units N                   AddUnit of N units, then of 2N (fresh worlds), with a churn of
//                             RemoveUnit/AddUnit pairs; seconds of each
//   bigmap SIZE MODES [walls] a SIZE x SIZE map (open, or with walls: long walls with gaps); for
//                             each mode of MODES (such as 01) in turn, in the same world, one
//                             corner-to-corner search, then the same search again; time of both,
//                             path length, peak resident size
//   table MAP [EDITS]         mode 2 on a Moving AI map: first search (builds the table) and
//                             later searches, then EDITS SetTile calls that block or free a tile
//                             (each repairs the table); times
//   loop MAP MODE N           N random searches in MODE (for a profiler); searches per second
// Times are processor seconds of this thread.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "modules/ai/PathWorld.h"
#include "tools/orv-pathbench/GridMaps.h"

namespace {

double Seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

uint32_t g_seed = 1;
uint32_t Next(uint32_t n) {
  g_seed = g_seed * 1664525u + 1013904223u;
  return (g_seed >> 8) % n;
}

const AIFootprintTile kOne[] = {{0, 0, 0, 0}};

int Units(int32_t count) {
  for (int32_t n : {count, 2 * count}) {
    CPathWorld w;
    const AIUnitDesc desc{0, 0, 1, kOne};
    const double t0 = Seconds();
    for (int32_t i = 0; i < n; ++i)
      if (w.AddUnit(0, &desc) != i) return 1;
    const double added = Seconds() - t0;
    const double t1 = Seconds();
    for (int32_t i = 0; i < n; ++i) {
      const int32_t slot = static_cast<int32_t>(Next(static_cast<uint32_t>(n)));
      w.RemoveUnit(slot);
      if (w.AddUnit(0, &desc) != slot) return 1;
    }
    const double churned = Seconds() - t1;
    std::printf("units %d: AddUnit x %d %.4f s, RemoveUnit + AddUnit x %d %.4f s\n", n, n, added, n, churned);
  }
  return 0;
}

int BigMap(int32_t size, const std::string& modes, bool walls) {
  CPathWorld w;
  const double t0 = Seconds();
  if (!w.CreateMap(size * 10, size * 10, 10, 10)) {
    std::fprintf(stderr, "no map of %d x %d\n", size, size);
    return 1;
  }
  if (walls) {
    // Every 64th column a wall with a gap of 3 tiles at a random row.
    for (int32_t x = 32; x < size - 1; x += 64) {
      const int32_t gap = static_cast<int32_t>(Next(static_cast<uint32_t>(size - 3)));
      for (int32_t y = 0; y < size; ++y)
        if (y < gap || y >= gap + 3) w.SetTile(x, y, 1);
    }
  }
  std::printf("map %dx%d%s: set up in %.3f s, peak resident %.0f MB\n", size, size, walls ? " with walls" : " open",
              Seconds() - t0, PeakMegabytes());
  // One unit per mode, searched in turn in the same world.
  for (const char c : modes) {
    if (c < '0' || c > '2') continue;
    const int32_t mode = c - '0';
    const AIUnitDesc desc{0, 0, 1, kOne};
    const int32_t unit = w.AddUnit(0, &desc);
    w.SetSearchMode(unit, mode);
    const int32_t far = size * 10 - 5;
    const double t1 = Seconds();
    const int32_t first = w.FindPath(unit, 5, 5, far, far);
    const double t2 = Seconds();
    const int32_t second = w.FindPath(unit, 5, 5, far, far);
    const double t3 = Seconds();
    std::printf(
        "  mode %d: first search %.4f s (status %d; builds the shape's forms), again %.4f s (status %d), "
        "path %d tiles, %d expansions, peak resident %.0f MB\n",
        mode, t2 - t1, first, t3 - t2, second, w.GetUnit(unit)->m_nPathLength, w.GetUnit(unit)->m_nExpansions,
        PeakMegabytes());
  }
  return 0;
}

bool Load(const std::string& file, CPathWorld& w, gridmaps::Map& map) {
  std::string error;
  if (!gridmaps::LoadMap(file, map, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  w.CreateMap(map.width * 10, map.height * 10, 10, 10);
  for (int32_t y = 0; y < map.height; ++y)
    for (int32_t x = 0; x < map.width; ++x)
      if (!map.Free(x, y)) w.SetTile(x, y, 1);
  return true;
}

// Random free start and target cells of the map (not checked for a path).
std::vector<int32_t> Problems(const gridmaps::Map& map, int32_t count) {
  std::vector<int32_t> free, ends;
  for (int32_t y = 0; y < map.height; ++y)
    for (int32_t x = 0; x < map.width; ++x)
      if (map.Free(x, y)) free.push_back(y * map.width + x);
  for (int32_t i = 0; i < 2 * count && !free.empty(); ++i)
    ends.push_back(free[Next(static_cast<uint32_t>(free.size()))]);
  return ends;
}

int Table(const std::string& file, int32_t edits) {
  CPathWorld w;
  gridmaps::Map map;
  if (!Load(file, w, map)) return 1;
  const AIUnitDesc desc{0, 0, 1, kOne};
  const int32_t unit = w.AddUnit(0, &desc);
  w.SetSearchMode(unit, AI_SEARCH_PRECOMPUTED);
  const std::vector<int32_t> ends = Problems(map, 200);
  const auto search = [&](size_t k) {
    const int32_t a = ends[2 * k], b = ends[2 * k + 1];
    w.FindPath(unit, 10 * (a % map.width) + 5, 10 * (a / map.width) + 5, 10 * (b % map.width) + 5,
               10 * (b / map.width) + 5);
  };
  const double t0 = Seconds();
  search(0);
  const double first = Seconds() - t0;
  const double t1 = Seconds();
  for (size_t k = 1; k < ends.size() / 2; ++k) search(k);
  const double later = (Seconds() - t1) / static_cast<double>(ends.size() / 2 - 1);
  // Edits: block a free tile, then free it again, each followed by a search.
  double repair = 0;
  for (int32_t e = 0; e < edits; ++e) {
    const int32_t x = static_cast<int32_t>(Next(static_cast<uint32_t>(map.width)));
    const int32_t y = static_cast<int32_t>(Next(static_cast<uint32_t>(map.height)));
    const int8_t old = w.GetTile(x, y);
    const double t2 = Seconds();
    w.SetTile(x, y, old == 0 ? 1 : 0);
    w.SetTile(x, y, old);
    repair += Seconds() - t2;
  }
  std::printf(
      "%s (%dx%d) mode 2: first search with table build %.3f ms, later searches %.2f us each, "
      "SetTile with repair %.2f us each (%d calls), peak resident %.0f MB\n",
      file.c_str(), map.width, map.height, 1e3 * first, 1e6 * later, 1e6 * repair / (2.0 * edits), 2 * edits,
      PeakMegabytes());
  return 0;
}

int Loop(const std::string& file, int32_t mode, int32_t count) {
  CPathWorld w;
  gridmaps::Map map;
  if (!Load(file, w, map)) return 1;
  const AIUnitDesc desc{0, 0, 1, kOne};
  const int32_t unit = w.AddUnit(0, &desc);
  w.SetSearchMode(unit, mode);
  const std::vector<int32_t> ends = Problems(map, 1000);
  const double t0 = Seconds();
  for (int32_t i = 0; i < count; ++i) {
    const size_t k = static_cast<size_t>(i) % (ends.size() / 2);
    const int32_t a = ends[2 * k], b = ends[2 * k + 1];
    w.FindPath(unit, 10 * (a % map.width) + 5, 10 * (a / map.width) + 5, 10 * (b % map.width) + 5,
               10 * (b / map.width) + 5);
  }
  std::printf("%s mode %d: %.0f searches/s\n", file.c_str(), mode, count / (Seconds() - t0));
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench_ai_scale units N | bigmap SIZE MODES [walls] | table MAP [EDITS] | loop MAP MODE N\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string what = argv[1];
  if (what == "units") return Units(std::atoi(argv[2]));
  if (what == "bigmap" && argc >= 4)
    return BigMap(std::atoi(argv[2]), argv[3], argc > 4 && std::strcmp(argv[4], "walls") == 0);
  if (what == "table") return Table(argv[2], argc > 3 ? std::atoi(argv[3]) : 100);
  if (what == "loop" && argc >= 5) return Loop(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  return Usage();
}
