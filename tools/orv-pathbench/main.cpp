// orv-pathbench MAP SCEN [--footprint WxH] [--draw FILE.png] [--problem K]
//
// Runs every problem of a Moving AI scenario through the real Orv_AI.dll (loaded by file name
// like the game loads it) in both search modes, checks every path it returns, and times the
// searches against yardsticks run in the same process on the same problems: the module's first
// search (ReferenceAStar.h), a textbook A* (binary heap, same step costs 10 and 14, same Manhattan
// estimate, no corner cutting, ends when the goal is taken off the heap) and an optimal reference
// A* of its own (the same with the octile estimate).
//
// MAP is a Moving AI .map file, or gen:SIZE[:SEED] for a generated SIZE x SIZE map.
// SCEN is a Moving AI .scen file, or random:COUNT[:SEED] for COUNT random problems between
// reachable free cells, their optimal lengths computed here.
// --footprint WxH: the unit covers W x H tiles from its origin tile (default 1x1); the yardsticks
// then search the tiles where the footprint fits, and problems whose ends do not fit are left out.
// --draw FILE.png: also draws the map with problem K's path of each search and the tiles each
// search expanded (PathPicture.h).
// Tiles are 10 x 10 world units; cell (x, y) is the position (10x + 5, 10y + 5).
// Exit status: 0 when every returned path is valid, every problem with a path was solved, every
// system path is the first search's path and every optimal path's cost is the optimum.
#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <queue>
#include <string>
#include <tuple>
#include <vector>

#include "orv/IOrvAIDevice.h"
#include "modules/ai/PathWorld.h"
#include "platform/Module.h"
#include "tools/orv-pathbench/GridMaps.h"
#include "tools/orv-pathbench/PathPicture.h"
#include "tools/orv-pathbench/ReferenceAStar.h"

namespace {

// Processor time of this thread in seconds: on a machine shared with other work it counts only
// the time the searches ran, not the time they waited for a processor.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

uint32_t g_seed = 1;
uint32_t Next(uint32_t n) {
  g_seed = g_seed * 1664525u + 1013904223u;
  return (g_seed >> 8) % n;
}

// Rooms-and-clutter map: random blocks of 1 to 12 cells and scattered single obstacles.
gridmaps::Map GenerateMap(int32_t size, uint32_t seed) {
  g_seed = seed;
  gridmaps::Map map;
  map.width = map.height = size;
  map.blocked.assign(static_cast<size_t>(size) * size, 0);
  const int32_t blocks = size * size / 300;
  for (int32_t i = 0; i < blocks; ++i) {
    const int32_t w = 1 + static_cast<int32_t>(Next(12)), h = 1 + static_cast<int32_t>(Next(12));
    const int32_t x0 = static_cast<int32_t>(Next(static_cast<uint32_t>(size))),
                  y0 = static_cast<int32_t>(Next(static_cast<uint32_t>(size)));
    for (int32_t y = y0; y < std::min(size, y0 + h); ++y)
      for (int32_t x = x0; x < std::min(size, x0 + w); ++x) map.blocked[static_cast<size_t>(y) * size + x] = 1;
  }
  for (size_t i = 0; i < map.blocked.size(); ++i)
    if (Next(100) < 8) map.blocked[i] = 1;
  return map;
}

std::vector<gridmaps::Problem> RandomProblems(const gridmaps::Map& map, int32_t count, uint32_t seed) {
  g_seed = seed;
  const std::vector<int32_t> component = gridmaps::Components(map);
  std::vector<int32_t> free;
  for (size_t i = 0; i < map.blocked.size(); ++i)
    if (!map.blocked[i]) free.push_back(static_cast<int32_t>(i));
  std::vector<gridmaps::Problem> problems;
  if (free.size() < 2) return problems;
  while (static_cast<int32_t>(problems.size()) < count) {
    const int32_t a = free[Next(static_cast<uint32_t>(free.size()))],
                  b = free[Next(static_cast<uint32_t>(free.size()))];
    if (a == b || component[static_cast<size_t>(a)] != component[static_cast<size_t>(b)]) continue;
    gridmaps::Problem p;
    p.sx = a % map.width;
    p.sy = a / map.width;
    p.gx = b % map.width;
    p.gy = b / map.width;
    p.optimal = gridmaps::OptimalLength(map, p.sx, p.sy, p.gx, p.gy);
    p.bucket = static_cast<int32_t>(p.optimal / 4);  // the Moving AI bucketing
    problems.push_back(p);
  }
  return problems;
}

// Textbook A* on the same grid and costs, with the Manhattan estimate (textbook) or the octile
// one (optimal reference: admissible and consistent, so its paths are shortest). Reuses its
// arrays; a generation number replaces clearing them per search.
class TextbookAStar {
  using Entry = std::pair<int32_t, int32_t>;  // F, cell

 public:
  TextbookAStar(const gridmaps::Map& map, bool octile)
      : m_map(map),
        m_octile(octile),
        m_g(map.blocked.size()),
        m_parent(map.blocked.size()),
        m_gen(map.blocked.size(), 0),
        m_closed(map.blocked.size(), 0) {}

  // Cells taken off the heap by the last search, and whether cell (x, y) was one of them.
  int64_t Expansions() const { return m_expansions; }
  bool Expanded(int32_t x, int32_t y) const {
    return m_closed[static_cast<size_t>(y) * m_map.width + x] == m_generation;
  }
  // Cost (10 and 14) of the last path found.
  int32_t Cost(int32_t gx, int32_t gy) const { return m_g[static_cast<size_t>(gy) * m_map.width + gx]; }

  // Cells after the start up to the goal, or false when there is no path.
  bool Find(int32_t sx, int32_t sy, int32_t gx, int32_t gy, std::vector<int32_t>* cells) {
    ++m_generation;
    const int32_t w = m_map.width;
    const int32_t start = sy * w + sx, goal = gy * w + gx;
    std::vector<Entry>& open = m_heap;  // binary min-heap on F
    open.clear();
    const auto push = [&](int32_t f, int32_t cell) {
      open.push_back({f, cell});
      std::push_heap(open.begin(), open.end(), std::greater<Entry>());
    };
    m_g[static_cast<size_t>(start)] = 0;
    m_gen[static_cast<size_t>(start)] = m_generation;
    push(0, start);
    m_expansions = 0;
    const auto estimate = [&](int32_t x, int32_t y) {
      const int32_t ax = std::abs(x - gx), ay = std::abs(y - gy);
      return m_octile ? 10 * std::max(ax, ay) + 4 * std::min(ax, ay) : 10 * (ax + ay);
    };
    bool found = false;
    while (!open.empty()) {
      const int32_t c = open.front().second;
      std::pop_heap(open.begin(), open.end(), std::greater<Entry>());
      open.pop_back();
      if (m_closed[static_cast<size_t>(c)] == m_generation) continue;
      m_closed[static_cast<size_t>(c)] = m_generation;
      ++m_expansions;
      if (c == goal) {
        found = true;
        break;
      }
      const int32_t x = c % w, y = c / w;
      const int32_t gc = m_g[static_cast<size_t>(c)];
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          const int32_t nx = x + dx, ny = y + dy;
          if (!m_map.Free(nx, ny)) continue;
          const bool diagonal = dx != 0 && dy != 0;
          if (diagonal && (!m_map.Free(x + dx, y) || !m_map.Free(x, y + dy))) continue;
          const int32_t n = ny * w + nx;
          if (m_closed[static_cast<size_t>(n)] == m_generation) continue;
          const int32_t g = gc + (diagonal ? 14 : 10);
          if (m_gen[static_cast<size_t>(n)] == m_generation && g >= m_g[static_cast<size_t>(n)]) continue;
          m_gen[static_cast<size_t>(n)] = m_generation;
          m_g[static_cast<size_t>(n)] = g;
          m_parent[static_cast<size_t>(n)] = c;
          push(g + estimate(nx, ny), n);
        }
      }
    }
    if (!found) return false;
    if (cells) {
      cells->clear();
      for (int32_t c = goal; c != start; c = m_parent[static_cast<size_t>(c)]) {
        cells->push_back(c % w);
        cells->push_back(c / w);
      }
      for (size_t i = 0, j = cells->size() - 2; i < j; i += 2, j -= 2) {
        std::swap((*cells)[i], (*cells)[j]);
        std::swap((*cells)[i + 1], (*cells)[j + 1]);
      }
    }
    return true;
  }

 private:
  const gridmaps::Map& m_map;
  bool m_octile;
  int64_t m_expansions = 0;
  std::vector<int32_t> m_g, m_parent;
  std::vector<uint32_t> m_gen, m_closed;
  std::vector<Entry> m_heap;
  uint32_t m_generation = 0;
};

// Reads the unit's path through the device interface by walking it: each FollowPath call from
// the current waypoint (radius 1) moves the waypoint to the next tile's centre.
std::vector<int32_t> WalkPath(IOrvAIDevice* ai, int32_t unit, int32_t startX, int32_t startY) {
  std::vector<int32_t> cells;
  const int32_t length = ai->GetPathLength(unit);
  if (ai->GetPathPosition(unit) == 0) ai->FollowPath(unit, startX, startY, 1);
  for (int32_t k = 1; k <= length; ++k) {
    if (ai->GetPathPosition(unit) != k) break;
    const int32_t x = ai->GetNextX(unit), y = ai->GetNextY(unit);
    cells.push_back(x / 10);
    cells.push_back(y / 10);
    ai->FollowPath(unit, x, y, 1);
  }
  return cells;
}

// Runs the searchers over the problems in turn, pass after pass, for about `budget` seconds of
// processor time in all (at least 3 passes), and rates each by its fastest pass. Searches per
// second of each.
std::vector<double> RatesOf(const std::vector<std::function<void()>>& passes, size_t problems, double budget) {
  std::vector<double> best(passes.size(), 1e300);
  if (problems == 0) return std::vector<double>(passes.size(), 0.0);
  double total = 0;
  for (int32_t round = 0; total < budget || round < 3; ++round) {
    for (size_t i = 0; i < passes.size(); ++i) {
      const double t0 = ThreadSeconds();
      passes[i]();
      const double t = ThreadSeconds() - t0;
      best[i] = std::min(best[i], t);
      total += t;
    }
  }
  std::vector<double> rates;
  for (double t : best) rates.push_back(static_cast<double>(problems) / t);
  return rates;
}

// Cost of a path (cells after the start) with straight steps 10 and diagonal ones 14.
int64_t StepCost(int32_t sx, int32_t sy, const std::vector<int32_t>& cells) {
  int64_t cost = 0;
  for (size_t i = 0; i + 1 < cells.size(); i += 2) {
    cost += (cells[i] != sx && cells[i + 1] != sy) ? 14 : 10;
    sx = cells[i];
    sy = cells[i + 1];
  }
  return cost;
}

// One module of the run: the device of a loaded Orv_AI.dll with the map, and one unit per search
// mode it runs.
struct Module {
  std::string name;  // "module", or "baseline" for the module given by --baseline
  HMODULE handle = nullptr;
  PFN_ReleaseAIDevice release = nullptr;
  IOrvAIDevice* ai = nullptr;
  int32_t units[3] = {-1, -1, -1};
};

// Loads the module at `file` (a name, looked up like the game does, or a path), creates its
// device and lays out the map; a unit with the footprint for each mode in `modes`.
bool OpenModule(Module& m, const std::string& file, const gridmaps::Map& map, const std::vector<AIFootprintTile>& fp,
                const std::vector<int32_t>& modes, std::string& error) {
  m.handle = platform::LoadLibrary(file.c_str());
  if (!m.handle) {
    error = "loading " + file + " failed: " + platform::LastErrorText();
    return false;
  }
  auto create = reinterpret_cast<PFN_CreateAIDevice>(platform::GetProcAddress(m.handle, kCreateAIDeviceName));
  m.release = reinterpret_cast<PFN_ReleaseAIDevice>(platform::GetProcAddress(m.handle, kReleaseAIDeviceName));
  if (!create || !m.release || create(m.handle, &m.ai) != 0 || !m.ai) {
    error = file + " has no working CreateAIDevice/ReleaseAIDevice";
    return false;
  }
  m.ai->Init();
  m.ai->CreateMap(map.width * 10, map.height * 10, 10, 10);
  for (int32_t y = 0; y < map.height; ++y)
    for (int32_t x = 0; x < map.width; ++x)
      if (!map.Free(x, y)) m.ai->SetTile(x, y, 1);
  const AIUnitDesc desc{0, 0, static_cast<int32_t>(fp.size()), fp.data()};
  for (int32_t mode : modes) {
    m.units[mode] = m.ai->AddUnit(0, &desc);
    if (m.units[mode] < 0 || (mode != AI_SEARCH_SYSTEM && m.ai->SetSearchMode(m.units[mode], mode) < 0)) {
      error = file + " does not take search mode " + std::to_string(mode);
      return false;
    }
  }
  return true;
}

void CloseModule(Module& m) {
  if (m.ai) {
    m.ai->Release();
    m.release(&m.ai);
  }
}

const char* ModeName(int32_t mode) {
  return mode == AI_SEARCH_SYSTEM ? "system A*" : mode == AI_SEARCH_OPTIMAL ? "jump points" : "precomputed jumps";
}

// Draws one problem as panels, left to right: the system search (module mode 0, Manhattan
// estimate), the reference A* (octile estimate), then the module's other chosen modes (jump
// points). The module's search is linked in here so that its expanded tiles can be read.
bool DrawProblem(const std::string& file, const std::string& mapName, const gridmaps::Map& map,
                 const gridmaps::Map& fits, const std::vector<AIFootprintTile>& footprint, const gridmaps::Problem& p,
                 int32_t index, const std::vector<int32_t>& modes, std::string& error) {
  CPathWorld world;
  if (!world.CreateMap(map.width * 10, map.height * 10, 10, 10)) {
    error = "no memory for the picture's search";
    return false;
  }
  for (int32_t y = 0; y < map.height; ++y)
    for (int32_t x = 0; x < map.width; ++x)
      if (!map.Free(x, y)) world.SetTile(x, y, 1);
  const AIUnitDesc desc{0, 0, static_cast<int32_t>(footprint.size()), footprint.data()};
  const int32_t unit = world.AddUnit(0, &desc);
  const size_t cells = map.blocked.size();
  const int32_t S = world.m_listState.GetStride();
  std::vector<pathpicture::Panel> panels;
  char text[160];
  // Runs the module's search in `mode`; the panel gets its path, its cost and its time, that of a
  // second search (the first builds the footprint shape's bitmaps or table).
  const auto search = [&](int32_t mode) {
    world.SetSearchMode(unit, mode);
    world.FindPath(unit, 10 * p.sx + 5, 10 * p.sy + 5, 10 * p.gx + 5, 10 * p.gy + 5);
    const double t0 = ThreadSeconds();
    world.FindPath(unit, 10 * p.sx + 5, 10 * p.sy + 5, 10 * p.gx + 5, 10 * p.gy + 5);
    const double us = 1e6 * (ThreadSeconds() - t0);
    const CPathUnit& u = *world.GetUnit(unit);
    pathpicture::Panel panel;
    if (u.m_nStatus == PATH_FOUND) panel.path.assign(u.m_pnPathSteps, u.m_pnPathSteps + 2 * u.m_nPathLength);
    std::snprintf(text, sizeof(text), "mode %d (%s): cost %lld, %.1f us", mode, ModeName(mode),
                  static_cast<long long>(StepCost(p.sx, p.sy, panel.path)), us);
    panel.caption = text;
    return panel;
  };

  panels.push_back(search(AI_SEARCH_SYSTEM));
  panels[0].expanded.assign(cells, 0);
  for (int32_t y = 0; y < map.height; ++y)
    for (int32_t x = 0; x < map.width; ++x)
      panels[0].expanded[static_cast<size_t>(y) * map.width + x] =
          world.m_listState.GetTable()[x][y] == world.m_nStamp ? 1 : 0;

  TextbookAStar reference(fits, true);
  pathpicture::Panel ref;
  const double t0 = ThreadSeconds();
  reference.Find(p.sx, p.sy, p.gx, p.gy, &ref.path);
  const double us = 1e6 * (ThreadSeconds() - t0);
  ref.expanded.assign(cells, 0);
  for (int32_t y = 0; y < map.height; ++y)
    for (int32_t x = 0; x < map.width; ++x)
      ref.expanded[static_cast<size_t>(y) * map.width + x] = reference.Expanded(x, y) ? 1 : 0;
  std::snprintf(text, sizeof(text), "reference A* (octile): cost %lld, %.1f us",
                static_cast<long long>(StepCost(p.sx, p.sy, ref.path)), us);
  ref.caption = text;
  panels.push_back(ref);

  for (int32_t mode : modes) {
    if (mode == AI_SEARCH_SYSTEM) continue;
    pathpicture::Panel panel = search(mode);
    for (int32_t x = 0; x < map.width; ++x)
      for (int32_t y = 0; y < map.height; ++y)
        if (world.m_pNodes[x * S + y].m_nMark == world.m_nMark) panel.points.insert(panel.points.end(), {x, y});
    panels.push_back(panel);
  }
  std::snprintf(text, sizeof(text), "%s, problem %d: (%d,%d) -> (%d,%d), optimal length %.2f", mapName.c_str(), index,
                p.sx, p.sy, p.gx, p.gy, p.optimal);
  return pathpicture::Save(file, map, panels, p.sx, p.sy, p.gx, p.gy, text, error);
}

struct Bucket {
  std::vector<const gridmaps::Problem*> problems;
  int32_t solved = 0, noPath = 0, invalid = 0;
  double sumRatio = 0, worstRatio = 0;
  double sumRatioTextbook = 0;
  double moduleRate = 0, textbookRate = 0;
};

// One search's line of the summary.
struct Summary {
  std::string name;
  int64_t expansions = 0;
  int32_t solved = 0, invalid = 0;
  double sumRatio = 0, worstRatio = 0;
  double rate = 0;
};

int Usage() {
  std::fprintf(stderr,
               "usage: orv-pathbench MAP SCEN [--footprint WxH] [--modes LIST] [--csv FILE] [--baseline DLL]\n"
               "                     [--draw FILE.png] [--problem K]\n"
               "  MAP   Moving AI .map file, or gen:SIZE[:SEED]\n"
               "  SCEN  Moving AI .scen file, or random:COUNT[:SEED]\n"
               "  --footprint WxH  unit of W x H tiles (1 to 8 each; default 1x1)\n"
               "  --modes LIST     the module's search modes to run, from 0,1,2 (default 0,1)\n"
               "  --csv FILE       one row per problem and mode: map,problem,sx,sy,tx,ty,mode,cost,expansions,us\n"
               "  --baseline DLL   another build of Orv_AI.dll whose modes 1 (and 0) are timed alongside\n"
               "  --draw FILE.png  draw problem K (default: the longest) with each search's tiles\n");
  return 2;
}

// "0,2" -> {0, 2}: distinct modes 0 to 2 in rising order; empty when the list is malformed.
std::vector<int32_t> ParseModes(const std::string& list) {
  std::vector<int32_t> modes;
  bool seen[3] = {};
  size_t at = 0;
  while (at <= list.size()) {
    const size_t comma = std::min(list.find(',', at), list.size());
    const std::string item = list.substr(at, comma - at);
    if (item.size() != 1 || item[0] < '0' || item[0] > '2' || seen[item[0] - '0']) return {};
    seen[item[0] - '0'] = true;
    at = comma + 1;
  }
  for (int32_t m = 0; m < 3; ++m)
    if (seen[m]) modes.push_back(m);
  return modes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mapArg = argv[1], scenArg = argv[2];
  int32_t footW = 1, footH = 1, focus = -1;
  std::string drawFile, csvFile, baselineFile;
  std::vector<int32_t> modes = {AI_SEARCH_SYSTEM, AI_SEARCH_OPTIMAL};
  for (int i = 3; i < argc; ++i) {
    const std::string opt = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (opt == "--footprint") {
      if (std::sscanf(value.c_str(), "%dx%d", &footW, &footH) != 2 || footW < 1 || footH < 1 || footW > 8 || footH > 8)
        return Usage();
    } else if (opt == "--draw") {
      drawFile = value;
    } else if (opt == "--problem") {
      focus = std::atoi(value.c_str());
      if (focus < 0) return Usage();
    } else if (opt == "--modes") {
      modes = ParseModes(value);
      if (modes.empty()) return Usage();
    } else if (opt == "--csv") {
      csvFile = value;
    } else if (opt == "--baseline") {
      baselineFile = value;
    } else {
      return Usage();
    }
  }
  const auto runs = [&modes](int32_t mode) { return std::find(modes.begin(), modes.end(), mode) != modes.end(); };
  std::string error;
  gridmaps::Map map;
  if (mapArg.rfind("gen:", 0) == 0) {
    const int32_t size = std::atoi(mapArg.c_str() + 4);
    const char* colon = std::strchr(mapArg.c_str() + 4, ':');
    if (size < 2 || size > 8192) return Usage();
    map = GenerateMap(size, colon ? static_cast<uint32_t>(std::strtoul(colon + 1, nullptr, 10)) : 1u);
  } else if (!gridmaps::LoadMap(mapArg, map, error)) {
    std::fprintf(stderr, "orv-pathbench: %s\n", error.c_str());
    return 1;
  }
  std::vector<gridmaps::Problem> problems;
  if (scenArg.rfind("random:", 0) == 0) {
    const int32_t count = std::atoi(scenArg.c_str() + 7);
    const char* colon = std::strchr(scenArg.c_str() + 7, ':');
    if (count < 1) return Usage();
    problems = RandomProblems(map, count, colon ? static_cast<uint32_t>(std::strtoul(colon + 1, nullptr, 10)) : 7u);
  } else if (!gridmaps::LoadScenario(scenArg, map, problems, error)) {
    std::fprintf(stderr, "orv-pathbench: %s\n", error.c_str());
    return 1;
  }

  // The footprint and the tiles where it fits: the yardsticks search those, with the same rules.
  std::vector<AIFootprintTile> footprint;
  for (int32_t dy = 0; dy < footH; ++dy)
    for (int32_t dx = 0; dx < footW; ++dx) footprint.push_back({dx, dy, 0, 0});
  gridmaps::Map fits = map;
  for (int32_t y = 0; y < map.height; ++y)
    for (int32_t x = 0; x < map.width; ++x) {
      bool ok = true;
      for (const AIFootprintTile& t : footprint) ok = ok && map.Free(x + t.dx, y + t.dy);
      fits.blocked[static_cast<size_t>(y) * map.width + x] = ok ? 0 : 1;
    }
  size_t leftOut = 0;
  if (footprint.size() > 1) {
    const std::vector<int32_t> component = gridmaps::Components(fits);
    std::vector<gridmaps::Problem> kept;
    for (gridmaps::Problem p : problems) {
      const size_t a = static_cast<size_t>(p.sy) * map.width + p.sx, b = static_cast<size_t>(p.gy) * map.width + p.gx;
      if (component[a] < 0 || component[a] != component[b]) continue;
      p.optimal = gridmaps::OptimalLength(fits, p.sx, p.sy, p.gx, p.gy);
      kept.push_back(p);
    }
    leftOut = problems.size() - kept.size();
    problems = kept;
  }

  Module module{"module"}, baseline{"baseline"};
  // The baseline runs mode 1, and mode 0 when the module does.
  std::vector<int32_t> baselineModes = {AI_SEARCH_OPTIMAL};
  if (runs(AI_SEARCH_SYSTEM)) baselineModes.insert(baselineModes.begin(), AI_SEARCH_SYSTEM);
  if (!OpenModule(module, "Orv_AI.dll", map, footprint, modes, error) ||
      (!baselineFile.empty() && !OpenModule(baseline, baselineFile, map, footprint, baselineModes, error))) {
    std::fprintf(stderr, "orv-pathbench: %s\n", error.c_str());
    CloseModule(module);
    CloseModule(baseline);
    return 1;
  }
  IOrvAIDevice* const ai = module.ai;
  // The module's cell grid, column by column with the extra column and row, for the first search.
  const int32_t stride = map.height + 1;
  std::vector<int8_t> cells(static_cast<size_t>(map.width + 1) * stride, 0);
  for (int32_t y = 0; y < map.height; ++y)
    for (int32_t x = 0; x < map.width; ++x)
      if (!map.Free(x, y)) cells[static_cast<size_t>(x) * stride + y] = 1;
  const int32_t unit = module.units[AI_SEARCH_SYSTEM];
  TextbookAStar textbook(fits, false);
  TextbookAStar reference(fits, true);
  CReferenceAStar today(cells.data(), map.width, map.height, 10, 14);

  std::map<int32_t, Bucket> buckets;
  for (const gridmaps::Problem& p : problems)
    if (p.sx != p.gx || p.sy != p.gy) buckets[p.bucket].problems.push_back(&p);

  int32_t invalidTotal = 0;
  Bucket all;
  for (auto& [id, b] : buckets) all.problems.insert(all.problems.end(), b.problems.begin(), b.problems.end());
  const double n = static_cast<double>(all.problems.size());
  std::printf("map %s (%dx%d), %zu problems, tiles 10x10 (step costs 10 and 14), footprint %dx%d", mapArg.c_str(),
              map.width, map.height, problems.size(), footW, footH);
  if (leftOut > 0) std::printf(", %zu problems left out (ends where the footprint does not fit)", leftOut);
  std::printf("\n");
  if (runs(AI_SEARCH_SYSTEM)) {
    for (auto& [id, b] : buckets) {
      for (const gridmaps::Problem* p : b.problems) {
        const int32_t sx = 10 * p->sx + 5, sy = 10 * p->sy + 5;
        const int32_t status = ai->FindPath(unit, sx, sy, 10 * p->gx + 5, 10 * p->gy + 5);
        if (status != PATH_FOUND) {
          ++b.noPath;
          continue;
        }
        double length = 0;
        const std::string fault =
            gridmaps::CheckPath(fits, p->sx, p->sy, p->gx, p->gy, WalkPath(ai, unit, sx, sy), &length);
        if (!fault.empty()) {
          std::fprintf(stderr, "invalid path (%d,%d) -> (%d,%d): %s\n", p->sx, p->sy, p->gx, p->gy, fault.c_str());
          ++b.invalid;
          continue;
        }
        ++b.solved;
        const double ratio = p->optimal > 0 ? length / p->optimal : 1.0;
        b.sumRatio += ratio;
        b.worstRatio = std::max(b.worstRatio, ratio);
        std::vector<int32_t> path;
        double tbLength = 0;
        if (textbook.Find(p->sx, p->sy, p->gx, p->gy, &path) &&
            gridmaps::CheckPath(fits, p->sx, p->sy, p->gx, p->gy, path, &tbLength).empty())
          b.sumRatioTextbook += p->optimal > 0 ? tbLength / p->optimal : 1.0;
      }
      invalidTotal += b.invalid;
      std::vector<int32_t> path;  // the textbook search builds its path too, into reused storage
      const std::vector<double> rates =
          RatesOf({[&]() {
                     for (const gridmaps::Problem* p : b.problems)
                       ai->FindPath(unit, 10 * p->sx + 5, 10 * p->sy + 5, 10 * p->gx + 5, 10 * p->gy + 5);
                   },
                   [&]() {
                     for (const gridmaps::Problem* p : b.problems) textbook.Find(p->sx, p->sy, p->gx, p->gy, &path);
                   }},
                  b.problems.size(), 0.3);
      b.moduleRate = rates[0];
      b.textbookRate = rates[1];
    }

    std::printf("system search (mode 0) by bucket:\n");
    std::printf("%-6s %8s %6s %7s %10s %11s %12s %12s %9s %12s\n", "bucket", "problems", "solved", "no-path",
                "mean-ratio", "worst-ratio", "module/s", "textbook/s", "speedup", "tb-mean-ratio");
    double moduleTime = 0, textbookTime = 0;
    for (const auto& [id, b] : buckets) {
      const double count = static_cast<double>(b.problems.size());
      std::printf("%-6d %8zu %6d %7d %10.4f %11.4f %12.0f %12.0f %9.2f %12.4f\n", id, b.problems.size(), b.solved,
                  b.noPath, b.solved ? b.sumRatio / b.solved : 0.0, b.worstRatio, b.moduleRate, b.textbookRate,
                  b.textbookRate > 0 ? b.moduleRate / b.textbookRate : 0.0,
                  b.solved ? b.sumRatioTextbook / b.solved : 0.0);
      all.solved += b.solved;
      all.noPath += b.noPath;
      all.sumRatio += b.sumRatio;
      all.sumRatioTextbook += b.sumRatioTextbook;
      all.worstRatio = std::max(all.worstRatio, b.worstRatio);
      moduleTime += count / b.moduleRate;
      textbookTime += count / b.textbookRate;
    }
    std::printf("%-6s %8zu %6d %7d %10.4f %11.4f %12.0f %12.0f %9.2f %12.4f\n", "all", all.problems.size(), all.solved,
                all.noPath, all.solved ? all.sumRatio / all.solved : 0.0, all.worstRatio, n / moduleTime,
                n / textbookTime, textbookTime / moduleTime, all.solved ? all.sumRatioTextbook / all.solved : 0.0);
  }

  // Every search on every problem: paths checked, costs against the optimum, then timed. The
  // module's searches are one line per mode run; the baseline's mode 1 when given.
  struct Search {
    Summary sum;
    Module* module = nullptr;  // null for the in-process yardsticks
    int32_t mode = -1;
    std::vector<int64_t> cost, expansions;  // per problem of all.problems; cost -1 without a path
  };
  std::vector<Search> searches;
  const auto add = [&searches](const std::string& name, Module* m, int32_t mode) {
    Search s;
    s.sum.name = name;
    s.module = m;
    s.mode = mode;
    searches.push_back(s);
  };
  add("first search (today)", nullptr, -1);
  add("textbook A*", nullptr, -1);
  add("reference A* (octile)", nullptr, -1);
  constexpr size_t kToday = 0, kTextbook = 1, kReference = 2;
  for (int32_t mode : modes) add("module mode " + std::to_string(mode), &module, mode);
  if (baseline.ai)
    for (int32_t mode : baselineModes) add("baseline mode " + std::to_string(mode), &baseline, mode);
  for (Search& s : searches) {
    s.cost.assign(all.problems.size(), -1);
    s.expansions.assign(all.problems.size(), 0);
  }
  int32_t differ = 0, notOptimal = 0;
  std::vector<int32_t> path, todayPath;
  const auto record = [&](Summary& s, const gridmaps::Problem& p, const std::vector<int32_t>& steps, int64_t best) {
    double length = 0;
    const std::string fault = gridmaps::CheckPath(fits, p.sx, p.sy, p.gx, p.gy, steps, &length);
    if (!fault.empty()) {
      std::fprintf(stderr, "%s: invalid path (%d,%d) -> (%d,%d): %s\n", s.name.c_str(), p.sx, p.sy, p.gx, p.gy,
                   fault.c_str());
      ++s.invalid;
      return int64_t{-1};
    }
    ++s.solved;
    const int64_t cost = StepCost(p.sx, p.sy, steps);
    const double ratio = best > 0 ? static_cast<double>(cost) / static_cast<double>(best) : 1.0;
    s.sumRatio += ratio;
    s.worstRatio = std::max(s.worstRatio, ratio);
    return cost;
  };
  int32_t unsolved = 0;
  for (size_t i = 0; i < all.problems.size(); ++i) {
    const gridmaps::Problem* p = all.problems[i];
    const int32_t sx = 10 * p->sx + 5, sy = 10 * p->sy + 5, gx = 10 * p->gx + 5, gy = 10 * p->gy + 5;
    if (!reference.Find(p->sx, p->sy, p->gx, p->gy, &path)) {
      ++unsolved;
      continue;
    }
    const int64_t best = reference.Cost(p->gx, p->gy);
    searches[kReference].expansions[i] = reference.Expansions();
    searches[kReference].cost[i] = record(searches[kReference].sum, *p, path, best);
    if (today.Find(p->sx, p->sy, p->gx, p->gy, footprint.data(), static_cast<int32_t>(footprint.size()), &todayPath) ==
        PATH_FOUND)
      searches[kToday].cost[i] = record(searches[kToday].sum, *p, todayPath, best);
    searches[kToday].expansions[i] = today.Expansions();
    if (textbook.Find(p->sx, p->sy, p->gx, p->gy, &path))
      searches[kTextbook].cost[i] = record(searches[kTextbook].sum, *p, path, best);
    searches[kTextbook].expansions[i] = textbook.Expansions();
    for (Search& s : searches) {
      if (!s.module) continue;
      IOrvAIDevice* const device = s.module->ai;
      const int32_t u = s.module->units[s.mode];
      const bool found = device->FindPath(u, sx, sy, gx, gy) == PATH_FOUND;
      s.expansions[i] = device->GetSearchExpansions(u);
      if (!found) {
        std::fprintf(stderr, "%s found no path: (%d,%d) -> (%d,%d)\n", s.sum.name.c_str(), p->sx, p->sy, p->gx, p->gy);
        ++unsolved;
        continue;
      }
      path = WalkPath(device, u, sx, sy);
      s.cost[i] = record(s.sum, *p, path, best);
      if (s.mode == AI_SEARCH_SYSTEM && path != todayPath) {
        std::fprintf(stderr, "%s path differs from the first search's: (%d,%d) -> (%d,%d)\n", s.sum.name.c_str(), p->sx,
                     p->sy, p->gx, p->gy);
        ++differ;
      }
      if (s.mode != AI_SEARCH_SYSTEM && s.cost[i] != best) {
        std::fprintf(stderr, "%s path not optimal: (%d,%d) -> (%d,%d)\n", s.sum.name.c_str(), p->sx, p->sy, p->gx,
                     p->gy);
        ++notOptimal;
      }
    }
  }
  for (Search& s : searches)
    for (int64_t e : s.expansions) s.sum.expansions += e;
  std::vector<std::function<void()>> passes;
  for (Search& s : searches) {
    const Search* search = &s;
    passes.push_back([&, search]() {
      if (search->module) {
        IOrvAIDevice* const device = search->module->ai;
        const int32_t u = search->module->units[search->mode];
        for (const gridmaps::Problem* p : all.problems)
          device->FindPath(u, 10 * p->sx + 5, 10 * p->sy + 5, 10 * p->gx + 5, 10 * p->gy + 5);
      } else if (search == &searches[kToday]) {
        for (const gridmaps::Problem* p : all.problems)
          today.Find(p->sx, p->sy, p->gx, p->gy, footprint.data(), static_cast<int32_t>(footprint.size()), &todayPath);
      } else {
        TextbookAStar& astar = search == &searches[kTextbook] ? textbook : reference;
        for (const gridmaps::Problem* p : all.problems) astar.Find(p->sx, p->sy, p->gx, p->gy, &path);
      }
    });
  }
  const std::vector<double> rates = RatesOf(passes, all.problems.size(), 1.5);
  std::printf("\nall problems, every search (cost ratios against the optimum with steps 10 and 14):\n");
  std::printf("%-22s %10s %12s %14s %10s %11s %12s\n", "search", "solved", "searches/s", "expansions/s", "exp/search",
              "mean-ratio", "worst-ratio");
  for (size_t i = 0; i < searches.size(); ++i) {
    Summary& s = searches[i].sum;
    s.rate = rates[i];
    const double perSearch = n > 0 ? static_cast<double>(s.expansions) / n : 0.0;
    std::printf("%-22s %10d %12.0f %14.0f %10.1f %11.4f %12.4f\n", s.name.c_str(), s.solved, s.rate, s.rate * perSearch,
                perSearch, s.solved ? s.sumRatio / s.solved : 0.0, s.worstRatio);
    invalidTotal += s.invalid;
  }
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  const auto rateOf = [&](const Module* m, int32_t mode) {
    for (const Search& s : searches)
      if (s.module == m && s.mode == mode) return s.sum.rate;
    return 0.0;
  };
  std::printf("\nqueries per second by mode:");
  for (int32_t mode : modes) std::printf(" mode %d %.0f", mode, rateOf(&module, mode));
  if (baseline.ai)
    for (int32_t mode : baselineModes) std::printf(", baseline mode %d %.0f", mode, rateOf(&baseline, mode));
  std::printf("\n");
  if (runs(AI_SEARCH_SYSTEM)) {
    std::printf("mode 0 / first search %.2f, mode 0 / textbook %.2f",
                ratio(rateOf(&module, 0), searches[kToday].sum.rate),
                ratio(rateOf(&module, 0), searches[kTextbook].sum.rate));
    if (baseline.ai) std::printf(", mode 0 / baseline mode 0 %.2f", ratio(rateOf(&module, 0), rateOf(&baseline, 0)));
    std::printf("\n");
  }
  for (int32_t mode : modes) {
    if (mode == AI_SEARCH_SYSTEM) continue;
    std::printf("mode %d / reference %.2f", mode, ratio(rateOf(&module, mode), searches[kReference].sum.rate));
    if (runs(AI_SEARCH_SYSTEM))
      std::printf(", mode %d / mode 0 %.2f", mode, ratio(rateOf(&module, mode), rateOf(&module, 0)));
    if (baseline.ai)
      std::printf(", mode %d / baseline mode 1 %.2f", mode,
                  ratio(rateOf(&module, mode), rateOf(&baseline, AI_SEARCH_OPTIMAL)));
    std::printf("\n");
  }
  std::printf("mode 0 paths differing from the first search: %d, mode 1 and 2 paths not optimal: %d\n", differ,
              notOptimal);
  std::printf("invalid paths: %d\n", invalidTotal);

  int status = invalidTotal == 0 && all.noPath == 0 && unsolved == 0 && differ == 0 && notOptimal == 0 ? 0 : 1;
  if (!csvFile.empty()) {
    // One row per problem and mode of the module; the time is one more search, warm.
    FILE* csv = std::fopen(csvFile.c_str(), "w");
    if (!csv) {
      std::fprintf(stderr, "orv-pathbench: cannot write %s\n", csvFile.c_str());
      status = 1;
    } else {
      std::fprintf(csv, "map,problem,sx,sy,tx,ty,mode,cost,expansions,us\n");
      const size_t slash = mapArg.find_last_of('/');
      const std::string mapName = slash == std::string::npos ? mapArg : mapArg.substr(slash + 1);
      for (size_t i = 0; i < all.problems.size(); ++i) {
        const gridmaps::Problem* p = all.problems[i];
        for (const Search& s : searches) {
          if (s.module != &module) continue;
          const int32_t u = module.units[s.mode];
          const double t0 = ThreadSeconds();
          ai->FindPath(u, 10 * p->sx + 5, 10 * p->sy + 5, 10 * p->gx + 5, 10 * p->gy + 5);
          const double us = 1e6 * (ThreadSeconds() - t0);
          std::fprintf(csv, "%s,%td,%d,%d,%d,%d,%d,%lld,%lld,%.3f\n", mapName.c_str(), p - problems.data(), p->sx,
                       p->sy, p->gx, p->gy, s.mode, static_cast<long long>(s.cost[i]),
                       static_cast<long long>(s.expansions[i]), us);
        }
      }
      if (std::fclose(csv) != 0) {
        std::fprintf(stderr, "orv-pathbench: cannot write %s\n", csvFile.c_str());
        status = 1;
      }
    }
  }
  if (!drawFile.empty()) {
    const gridmaps::Problem* chosen = nullptr;
    if (focus >= 0) {
      if (static_cast<size_t>(focus) < problems.size()) chosen = &problems[static_cast<size_t>(focus)];
    } else {
      for (const gridmaps::Problem& p : problems)
        if (!chosen || p.optimal > chosen->optimal) chosen = &p;
    }
    if (!chosen) {
      std::fprintf(stderr, "orv-pathbench: no problem %d to draw\n", focus);
      status = 1;
    } else if (!DrawProblem(drawFile, mapArg, map, fits, footprint, *chosen,
                            static_cast<int32_t>(chosen - problems.data()), modes, error)) {
      std::fprintf(stderr, "orv-pathbench: %s\n", error.c_str());
      status = 1;
    } else {
      std::printf("drew problem (%d,%d) -> (%d,%d) into %s\n", chosen->sx, chosen->sy, chosen->gx, chosen->gy,
                  drawFile.c_str());
    }
  }

  CloseModule(module);
  CloseModule(baseline);
  return status;
}
