// orv-pathbench MAP SCEN
//
// Runs every problem of a Moving AI scenario through the real Orv_AI.dll (loaded by file name
// like the game loads it), checks every path it returns, and times the searches against a
// textbook A* (binary heap, same step costs 10 and 14, same Manhattan estimate, no corner
// cutting, ends when the goal is taken off the heap) on the same problems.
//
// MAP is a Moving AI .map file, or gen:SIZE[:SEED] for a generated SIZE x SIZE map.
// SCEN is a Moving AI .scen file, or random:COUNT[:SEED] for COUNT random problems between
// reachable free cells, their optimal lengths computed here.
// Tiles are 10 x 10 world units; cell (x, y) is the position (10x + 5, 10y + 5).
// Exit status: 0 when every returned path is valid and every problem with a path was solved.
#include <algorithm>
#include <chrono>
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

#include "modules/ai/IOrvAIDevice.h"
#include "platform/module.h"
#include "tools/orv-pathbench/GridMaps.h"

namespace {

using Clock = std::chrono::steady_clock;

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

// Textbook A* on the same grid, costs and estimate. Reuses its arrays; a generation number
// replaces clearing them per search.
class TextbookAStar {
  using Entry = std::pair<int32_t, int32_t>;  // F, cell

 public:
  explicit TextbookAStar(const gridmaps::Map& map)
      : m_map(map), m_g(map.blocked.size()), m_parent(map.blocked.size()), m_gen(map.blocked.size(), 0),
        m_closed(map.blocked.size(), 0) {}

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
    bool found = false;
    while (!open.empty()) {
      const int32_t c = open.front().second;
      std::pop_heap(open.begin(), open.end(), std::greater<Entry>());
      open.pop_back();
      if (m_closed[static_cast<size_t>(c)] == m_generation) continue;
      m_closed[static_cast<size_t>(c)] = m_generation;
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
          push(g + (std::abs(nx - gx) + std::abs(ny - gy)) * 10, n);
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

// Runs both searchers over the problems in alternating passes for about `budget` seconds in
// all, and rates each by its fastest pass: on a shared machine the fastest pass is the one least
// disturbed by other work. Searches per second of each.
std::pair<double, double> Rates(const std::function<void()>& first, const std::function<void()>& second,
                                size_t problems, double budget) {
  if (problems == 0) return {0, 0};
  double best1 = 1e300, best2 = 1e300, total = 0;
  int32_t rounds = 0;
  while (total < budget || rounds < 5) {
    const Clock::time_point t0 = Clock::now();
    first();
    const Clock::time_point mid = Clock::now();
    second();
    const Clock::time_point end = Clock::now();
    best1 = std::min(best1, std::chrono::duration<double>(mid - t0).count());
    best2 = std::min(best2, std::chrono::duration<double>(end - mid).count());
    total += std::chrono::duration<double>(end - t0).count();
    ++rounds;
  }
  return {static_cast<double>(problems) / best1, static_cast<double>(problems) / best2};
}

struct Bucket {
  std::vector<const gridmaps::Problem*> problems;
  int32_t solved = 0, noPath = 0, invalid = 0;
  double sumRatio = 0, worstRatio = 0;
  double sumRatioTextbook = 0;
  double moduleRate = 0, textbookRate = 0;
};

int Usage() {
  std::fprintf(stderr,
               "usage: orv-pathbench MAP SCEN\n"
               "  MAP   Moving AI .map file, or gen:SIZE[:SEED]\n"
               "  SCEN  Moving AI .scen file, or random:COUNT[:SEED]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  const std::string mapArg = argv[1], scenArg = argv[2];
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
  for (int32_t y = 0; y < map.height; ++y)
    for (int32_t x = 0; x < map.width; ++x)
      if (!map.Free(x, y)) ai->SetTile(x, y, 1);
  static const AIFootprintTile kOneTile[] = {{0, 0, 0, 0}};
  const AIUnitDesc desc{0, 0, 1, kOneTile};
  const int32_t unit = ai->AddUnit(0, &desc);
  TextbookAStar textbook(map);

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
          gridmaps::CheckPath(map, p->sx, p->sy, p->gx, p->gy, WalkPath(ai, unit, sx, sy), &length);
      if (!fault.empty()) {
        std::fprintf(stderr, "invalid path (%d,%d) -> (%d,%d): %s\n", p->sx, p->sy, p->gx, p->gy, fault.c_str());
        ++b.invalid;
        continue;
      }
      ++b.solved;
      const double ratio = p->optimal > 0 ? length / p->optimal : 1.0;
      b.sumRatio += ratio;
      b.worstRatio = std::max(b.worstRatio, ratio);
      std::vector<int32_t> cells;
      double tbLength = 0;
      if (textbook.Find(p->sx, p->sy, p->gx, p->gy, &cells) &&
          gridmaps::CheckPath(map, p->sx, p->sy, p->gx, p->gy, cells, &tbLength).empty())
        b.sumRatioTextbook += p->optimal > 0 ? tbLength / p->optimal : 1.0;
    }
    invalidTotal += b.invalid;
    std::vector<int32_t> path;  // the textbook search builds its path too, into reused storage
    std::tie(b.moduleRate, b.textbookRate) = Rates(
        [&]() {
          for (const gridmaps::Problem* p : b.problems)
            ai->FindPath(unit, 10 * p->sx + 5, 10 * p->sy + 5, 10 * p->gx + 5, 10 * p->gy + 5);
        },
        [&]() {
          for (const gridmaps::Problem* p : b.problems) textbook.Find(p->sx, p->sy, p->gx, p->gy, &path);
        },
        b.problems.size(), 0.3);
  }

  std::printf("map %s (%dx%d), %zu problems, tiles 10x10 (step costs 10 and 14)\n", mapArg.c_str(), map.width,
              map.height, problems.size());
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
  std::printf("invalid paths: %d\n", invalidTotal);

  ai->Release();
  release(&ai);
  const bool ok = invalidTotal == 0 && all.noPath == 0;
  return ok ? 0 : 1;
}
