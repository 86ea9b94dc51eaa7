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
    const int32_t a = free[Next(static_cast<uint32_t>(free.size()))], b = free[Next(static_cast<uint32_t>(free.size()))];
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
      : m_map(map), m_octile(octile), m_g(map.blocked.size()), m_parent(map.blocked.size()),
        m_gen(map.blocked.size(), 0), m_closed(map.blocked.size(), 0) {}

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

// Draws one problem as three panels: the system search (module mode 0, Manhattan estimate), the
// reference A* (octile estimate) and the optimal search (module mode 1, jump points). The
// module's search is linked in here so that its expanded tiles can be read.
bool DrawProblem(const std::string& file, const gridmaps::Map& map, const gridmaps::Map& fits,
                 const std::vector<AIFootprintTile>& footprint, const gridmaps::Problem& p, std::string& error) {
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
  const auto steps = [&]() {
    const CPathUnit& u = *world.GetUnit(unit);
    return u.m_nStatus == PATH_FOUND ? std::vector<int32_t>(u.m_pnPathSteps, u.m_pnPathSteps + 2 * u.m_nPathLength)
                                     : std::vector<int32_t>();
  };
  const size_t cells = map.blocked.size();
  const int32_t S = world.m_listState.GetStride();
  std::vector<pathpicture::Panel> panels(3);

  world.FindPath(unit, 10 * p.sx + 5, 10 * p.sy + 5, 10 * p.gx + 5, 10 * p.gy + 5);
  panels[0].path = steps();
  panels[0].expanded.assign(cells, 0);
  for (int32_t y = 0; y < map.height; ++y)
    for (int32_t x = 0; x < map.width; ++x)
      panels[0].expanded[static_cast<size_t>(y) * map.width + x] =
          world.m_listState.GetTable()[x][y] == world.m_nStamp ? 1 : 0;

  TextbookAStar reference(fits, true);
  reference.Find(p.sx, p.sy, p.gx, p.gy, &panels[1].path);
  panels[1].expanded.assign(cells, 0);
  for (int32_t y = 0; y < map.height; ++y)
    for (int32_t x = 0; x < map.width; ++x)
      panels[1].expanded[static_cast<size_t>(y) * map.width + x] = reference.Expanded(x, y) ? 1 : 0;

  world.SetSearchMode(unit, AI_SEARCH_OPTIMAL);
  world.FindPath(unit, 10 * p.sx + 5, 10 * p.sy + 5, 10 * p.gx + 5, 10 * p.gy + 5);
  panels[2].path = steps();
  for (int32_t x = 0; x < map.width; ++x)
    for (int32_t y = 0; y < map.height; ++y)
      if (world.m_pNodes[x * S + y].m_nMark == world.m_nMark) panels[2].points.insert(panels[2].points.end(), {x, y});
  return pathpicture::Save(file, map, panels, p.sx, p.sy, p.gx, p.gy, error);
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
  const char* name;
  int64_t expansions = 0;
  int32_t solved = 0, invalid = 0;
  double sumRatio = 0, worstRatio = 0;
  double rate = 0;
};

int Usage() {
  std::fprintf(stderr,
               "usage: orv-pathbench MAP SCEN [--footprint WxH] [--draw FILE.png] [--problem K]\n"
               "  MAP   Moving AI .map file, or gen:SIZE[:SEED]\n"
               "  SCEN  Moving AI .scen file, or random:COUNT[:SEED]\n"
               "  --footprint WxH  unit of W x H tiles (1 to 8 each; default 1x1)\n"
               "  --draw FILE.png  draw problem K (default: the longest) with each search's tiles\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mapArg = argv[1], scenArg = argv[2];
  int32_t footW = 1, footH = 1, focus = -1;
  std::string drawFile;
  for (int i = 3; i < argc; ++i) {
    const std::string opt = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (opt == "--footprint") {
      if (std::sscanf(value.c_str(), "%dx%d", &footW, &footH) != 2 || footW < 1 || footH < 1 || footW > 8 ||
          footH > 8)
        return Usage();
    } else if (opt == "--draw") {
      drawFile = value;
    } else if (opt == "--problem") {
      focus = std::atoi(value.c_str());
      if (focus < 0) return Usage();
    } else {
      return Usage();
    }
  }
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

  HMODULE module = platform::LoadLibrary("Orv_AI.dll");
  if (!module) {
    std::fprintf(stderr, "orv-pathbench: loading Orv_AI.dll failed: %s\n", platform::LastErrorText());
    return 1;
  }
  auto create = reinterpret_cast<PFN_CreateAIDevice>(platform::GetProcAddress(module, kCreateAIDeviceName));
  auto release = reinterpret_cast<PFN_ReleaseAIDevice>(platform::GetProcAddress(module, kReleaseAIDeviceName));
  IOrvAIDevice* ai = nullptr;
  if (!create || !release || create(module, &ai) != 0 || !ai) {
    std::fprintf(stderr, "orv-pathbench: Orv_AI.dll has no working CreateAIDevice/ReleaseAIDevice\n");
    return 1;
  }
  ai->Init();
  ai->CreateMap(map.width * 10, map.height * 10, 10, 10);
  // The module's cell grid, column by column with the extra column and row, for the first search.
  const int32_t stride = map.height + 1;
  std::vector<int8_t> cells(static_cast<size_t>(map.width + 1) * stride, 0);
  for (int32_t y = 0; y < map.height; ++y)
    for (int32_t x = 0; x < map.width; ++x)
      if (!map.Free(x, y)) {
        ai->SetTile(x, y, 1);
        cells[static_cast<size_t>(x) * stride + y] = 1;
      }
  const AIUnitDesc desc{0, 0, static_cast<int32_t>(footprint.size()), footprint.data()};
  const int32_t unit = ai->AddUnit(0, &desc);
  const int32_t optimalUnit = ai->AddUnit(0, &desc);
  ai->SetSearchMode(optimalUnit, AI_SEARCH_OPTIMAL);
  TextbookAStar textbook(fits, false);
  TextbookAStar reference(fits, true);
  CReferenceAStar today(cells.data(), map.width, map.height, 10, 14);

  std::map<int32_t, Bucket> buckets;
  for (const gridmaps::Problem& p : problems)
    if (p.sx != p.gx || p.sy != p.gy) buckets[p.bucket].problems.push_back(&p);

  int32_t invalidTotal = 0;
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
    const std::vector<double> rates = RatesOf(
        {[&]() {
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

  std::printf("map %s (%dx%d), %zu problems, tiles 10x10 (step costs 10 and 14), footprint %dx%d", mapArg.c_str(),
              map.width, map.height, problems.size(), footW, footH);
  if (leftOut > 0) std::printf(", %zu problems left out (ends where the footprint does not fit)", leftOut);
  std::printf("\nsystem search (mode 0) by bucket:\n");
  std::printf("%-6s %8s %6s %7s %10s %11s %12s %12s %9s %12s\n", "bucket", "problems", "solved", "no-path",
              "mean-ratio", "worst-ratio", "module/s", "textbook/s", "speedup", "tb-mean-ratio");
  Bucket all;
  double moduleTime = 0, textbookTime = 0;
  for (const auto& [id, b] : buckets) {
    const double n = static_cast<double>(b.problems.size());
    std::printf("%-6d %8zu %6d %7d %10.4f %11.4f %12.0f %12.0f %9.2f %12.4f\n", id, b.problems.size(), b.solved,
                b.noPath, b.solved ? b.sumRatio / b.solved : 0.0, b.worstRatio, b.moduleRate, b.textbookRate,
                b.textbookRate > 0 ? b.moduleRate / b.textbookRate : 0.0,
                b.solved ? b.sumRatioTextbook / b.solved : 0.0);
    all.solved += b.solved;
    all.noPath += b.noPath;
    all.sumRatio += b.sumRatio;
    all.sumRatioTextbook += b.sumRatioTextbook;
    all.worstRatio = std::max(all.worstRatio, b.worstRatio);
    moduleTime += n / b.moduleRate;
    textbookTime += n / b.textbookRate;
    all.problems.insert(all.problems.end(), b.problems.begin(), b.problems.end());
  }
  const double n = static_cast<double>(all.problems.size());
  std::printf("%-6s %8zu %6d %7d %10.4f %11.4f %12.0f %12.0f %9.2f %12.4f\n", "all", all.problems.size(), all.solved,
              all.noPath, all.solved ? all.sumRatio / all.solved : 0.0, all.worstRatio, n / moduleTime,
              n / textbookTime, textbookTime / moduleTime, all.solved ? all.sumRatioTextbook / all.solved : 0.0);

  // Every search on every problem: paths checked, costs against the optimum, then timed.
  enum { kToday, kSystem, kTextbook, kOptimal, kReference, kSearches };
  Summary sum[kSearches] = {{"first search (today)"}, {"module mode 0"}, {"textbook A*"}, {"module mode 1"},
                            {"reference A* (octile)"}};
  int32_t differ = 0, notOptimal = 0;
  std::vector<int32_t> path, todayPath;
  const auto record = [&](Summary& s, const gridmaps::Problem& p, const std::vector<int32_t>& steps, int64_t best) {
    double length = 0;
    const std::string fault = gridmaps::CheckPath(fits, p.sx, p.sy, p.gx, p.gy, steps, &length);
    if (!fault.empty()) {
      std::fprintf(stderr, "%s: invalid path (%d,%d) -> (%d,%d): %s\n", s.name, p.sx, p.sy, p.gx, p.gy, fault.c_str());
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
  for (const gridmaps::Problem* p : all.problems) {
    const int32_t sx = 10 * p->sx + 5, sy = 10 * p->sy + 5, gx = 10 * p->gx + 5, gy = 10 * p->gy + 5;
    if (!reference.Find(p->sx, p->sy, p->gx, p->gy, &path)) continue;  // counted as no-path above
    const int64_t best = reference.Cost(p->gx, p->gy);
    sum[kReference].expansions += reference.Expansions();
    record(sum[kReference], *p, path, best);
    if (today.Find(p->sx, p->sy, p->gx, p->gy, footprint.data(), static_cast<int32_t>(footprint.size()),
                   &todayPath) == PATH_FOUND)
      record(sum[kToday], *p, todayPath, best);
    sum[kToday].expansions += today.Expansions();
    if (ai->FindPath(unit, sx, sy, gx, gy) == PATH_FOUND) {
      path = WalkPath(ai, unit, sx, sy);
      record(sum[kSystem], *p, path, best);
      if (path != todayPath) {
        std::fprintf(stderr, "mode 0 path differs from the first search's: (%d,%d) -> (%d,%d)\n", p->sx, p->sy,
                     p->gx, p->gy);
        ++differ;
      }
    } else {
      ++differ;
    }
    sum[kSystem].expansions += ai->GetSearchExpansions(unit);
    if (textbook.Find(p->sx, p->sy, p->gx, p->gy, &path)) record(sum[kTextbook], *p, path, best);
    sum[kTextbook].expansions += textbook.Expansions();
    if (ai->FindPath(optimalUnit, sx, sy, gx, gy) == PATH_FOUND &&
        record(sum[kOptimal], *p, WalkPath(ai, optimalUnit, sx, sy), best) == best) {
    } else {
      std::fprintf(stderr, "mode 1 path not optimal: (%d,%d) -> (%d,%d)\n", p->sx, p->sy, p->gx, p->gy);
      ++notOptimal;
    }
    sum[kOptimal].expansions += ai->GetSearchExpansions(optimalUnit);
  }
  const auto each = [&](auto&& search) {
    return [&all, search]() {
      for (const gridmaps::Problem* p : all.problems) search(*p);
    };
  };
  const std::vector<double> rates = RatesOf(
      {each([&](const gridmaps::Problem& p) {
         today.Find(p.sx, p.sy, p.gx, p.gy, footprint.data(), static_cast<int32_t>(footprint.size()), &todayPath);
       }),
       each([&](const gridmaps::Problem& p) {
         ai->FindPath(unit, 10 * p.sx + 5, 10 * p.sy + 5, 10 * p.gx + 5, 10 * p.gy + 5);
       }),
       each([&](const gridmaps::Problem& p) { textbook.Find(p.sx, p.sy, p.gx, p.gy, &path); }),
       each([&](const gridmaps::Problem& p) {
         ai->FindPath(optimalUnit, 10 * p.sx + 5, 10 * p.sy + 5, 10 * p.gx + 5, 10 * p.gy + 5);
       }),
       each([&](const gridmaps::Problem& p) { reference.Find(p.sx, p.sy, p.gx, p.gy, &path); })},
      all.problems.size(), 1.5);
  std::printf("\nall problems, every search (cost ratios against the optimum with steps 10 and 14):\n");
  std::printf("%-22s %10s %12s %14s %10s %11s %12s\n", "search", "solved", "searches/s", "expansions/s",
              "exp/search", "mean-ratio", "worst-ratio");
  for (int i = 0; i < kSearches; ++i) {
    Summary& s = sum[i];
    s.rate = rates[static_cast<size_t>(i)];
    const double perSearch = n > 0 ? static_cast<double>(s.expansions) / n : 0.0;
    std::printf("%-22s %10d %12.0f %14.0f %10.1f %11.4f %12.4f\n", s.name, s.solved, s.rate, s.rate * perSearch,
                perSearch, s.solved ? s.sumRatio / s.solved : 0.0, s.worstRatio);
    invalidTotal += s.invalid;
  }
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("mode 0 / first search %.2f, mode 0 / textbook %.2f, mode 1 / mode 0 %.2f, mode 1 / reference %.2f\n",
              ratio(sum[kSystem].rate, sum[kToday].rate), ratio(sum[kSystem].rate, sum[kTextbook].rate),
              ratio(sum[kOptimal].rate, sum[kSystem].rate), ratio(sum[kOptimal].rate, sum[kReference].rate));
  std::printf("mode 0 paths differing from the first search: %d, mode 1 paths not optimal: %d\n", differ, notOptimal);
  std::printf("invalid paths: %d\n", invalidTotal);

  int status = invalidTotal == 0 && all.noPath == 0 && differ == 0 && notOptimal == 0 ? 0 : 1;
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
    } else if (!DrawProblem(drawFile, map, fits, footprint, *chosen, error)) {
      std::fprintf(stderr, "orv-pathbench: %s\n", error.c_str());
      status = 1;
    } else {
      std::printf("drew problem (%d,%d) -> (%d,%d) into %s\n", chosen->sx, chosen->sy, chosen->gx, chosen->gy,
                  drawFile.c_str());
    }
  }

  ai->Release();
  release(&ai);
  return status;
}
