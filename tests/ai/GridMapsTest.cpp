// Paths on the Moving AI maps in tests/data/gridmaps: every path valid, found exactly when
// one exists. The Manhattan estimate with diagonal steps is not admissible, so paths may be
// longer than optimal; their length ratio to the optimum is bounded, not expected to be 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "modules/ai/PathWorld.h"
#include "tools/orv-pathbench/GridMaps.h"

namespace {

const AIFootprintTile kOneTile[] = {{0, 0, 0, 0}};

// Data files are found under ORV_SOURCE_DIR, or under the current directory when it is unset.
std::string DataDir() {
  const char* src = std::getenv("ORV_SOURCE_DIR");
  return std::string(src ? src : ".") + "/tests/data/gridmaps/";
}

// A load failure is recorded with its message, but the test goes on with the map as LoadMap left
// it.
gridmaps::Map Load(const std::string& name) {
  gridmaps::Map map;
  std::string error;
  EXPECT_TRUE(gridmaps::LoadMap(DataDir() + name, map, error)) << error;
  return map;
}

// The map on tiles of 10 x 10 world units; a cell (x, y) is the position (10x + 5, 10y + 5).
struct Searcher {
  CPathWorld world;
  int32_t unit;
  // Blocked cells get tile value 1, which the search refuses outright as a target; free cells keep
  // the value CreateMap gave them.
  explicit Searcher(const gridmaps::Map& map) {
    EXPECT_TRUE(world.CreateMap(map.width * 10, map.height * 10, 10, 10));
    for (int32_t y = 0; y < map.height; ++y)
      for (int32_t x = 0; x < map.width; ++x)
        if (!map.Free(x, y)) world.SetTile(x, y, 1);
    const AIUnitDesc desc{0, 0, 1, kOneTile};
    unit = world.AddUnit(0, &desc);
  }
  int32_t Find(int32_t sx, int32_t sy, int32_t gx, int32_t gy, std::vector<int32_t>& cells) {
    const int32_t status = world.FindPath(unit, 10 * sx + 5, 10 * sy + 5, 10 * gx + 5, 10 * gy + 5);
    const CPathUnit& u = *world.GetUnit(unit);
    // Steps are copied only for a found path, since after a failure the stored steps may still be
    // those of an earlier search.
    cells.assign(u.m_pnPathSteps, u.m_pnPathSteps + (status == PATH_FOUND ? 2 * u.m_nPathLength : 0));
    return status;
  }
};

struct ScenarioCase {
  const char* map;
  const char* scen;
  double worstRatio;  // observed worst is below this
};

// Each scenario problem must be found, valid, no shorter than its listed optimum and within the
// ratio bound.
TEST(GridMaps, ScenarioProblemsAreSolvedWithValidBoundedPaths) {
  const ScenarioCase cases[] = {{"arena.map", "arena.map.scen", 1.2},
                                {"random-32-32-10.map", "random-32-32-10-random-1.scen", 1.2}};
  for (const ScenarioCase& c : cases) {
    SCOPED_TRACE(c.map);
    const gridmaps::Map map = Load(c.map);
    std::vector<gridmaps::Problem> problems;
    std::string error;
    ASSERT_TRUE(gridmaps::LoadScenario(DataDir() + c.scen, map, problems, error)) << error;
    ASSERT_GT(problems.size(), 100u);
    Searcher s(map);
    double worst = 0, sum = 0;
    int32_t solved = 0;
    for (const gridmaps::Problem& p : problems) {
      std::vector<int32_t> cells;
      // Start equal to goal is skipped: a search inside one tile finds no path.
      if (p.sx == p.gx && p.sy == p.gy) continue;
      ASSERT_EQ(s.Find(p.sx, p.sy, p.gx, p.gy, cells), PATH_FOUND)
          << p.sx << "," << p.sy << " -> " << p.gx << "," << p.gy;
      double length = 0;
      // CheckPath answers an empty string for a valid path and fills in its length.
      const std::string fault = gridmaps::CheckPath(map, p.sx, p.sy, p.gx, p.gy, cells, &length);
      ASSERT_EQ(fault, "") << p.sx << "," << p.sy << " -> " << p.gx << "," << p.gy;
      // No path is shorter than the optimum.
      ASSERT_GE(length, p.optimal - 1e-6);
      const double ratio = length / p.optimal;
      worst = std::max(worst, ratio);
      sum += ratio;
      ++solved;
    }
    EXPECT_LT(worst, c.worstRatio);
    // Beside the worst case, the mean ratio over all solved problems must stay below 1.05.
    EXPECT_LT(sum / solved, 1.05);
  }
}

TEST(GridMaps, FoundExactlyWhenTheGoalIsReachable) {
  for (const char* name : {"maze-32-32-2.map", "random-32-32-10.map", "Berlin_1_256.map", "den520d.map"}) {
    SCOPED_TRACE(name);
    const gridmaps::Map map = Load(name);
    // Components gives each cell a label; start and goal are connected exactly when their labels
    // match.
    const std::vector<int32_t> component = gridmaps::Components(map);
    std::vector<std::pair<int32_t, int32_t>> free;
    for (int32_t y = 0; y < map.height; ++y)
      for (int32_t x = 0; x < map.width; ++x)
        if (map.Free(x, y)) free.emplace_back(x, y);
    ASSERT_GT(free.size(), 100u);
    Searcher s(map);
    uint32_t seed = 2024;
    // A fixed-seed linear congruential generator, so every run draws the same cell pairs.
    const auto pick = [&]() {
      seed = seed * 1664525u + 1013904223u;
      return free[(seed >> 8) % free.size()];
    };
    int32_t found = 0, none = 0;
    for (int32_t k = 0; k < 150; ++k) {
      const auto [sx, sy] = pick();
      const auto [gx, gy] = pick();
      if (sx == gx && sy == gy) continue;
      std::vector<int32_t> cells;
      const int32_t status = s.Find(sx, sy, gx, gy, cells);
      // Labels are stored row by row; the index is widened to size_t before multiplying.
      const bool reachable =
          component[static_cast<size_t>(sy) * map.width + sx] == component[static_cast<size_t>(gy) * map.width + gx];
      ASSERT_EQ(status, reachable ? PATH_FOUND : PATH_NONE) << sx << "," << sy << " -> " << gx << "," << gy;
      if (status == PATH_FOUND) {
        ASSERT_EQ(gridmaps::CheckPath(map, sx, sy, gx, gy, cells, nullptr), "");
        ++found;
      } else {
        ++none;
      }
    }
    EXPECT_GT(found, 0);
    // Blocked cells as goals: value 1 is refused, other values searched in vain.
    for (int32_t y = 0; y < map.height; ++y)
      for (int32_t x = 0; x < map.width; ++x)
        if (!map.Free(x, y) && (x + y) % 97 == 0) {
          // Only blocked cells whose coordinate sum is a multiple of 97 serve as goals, a sparse
          // spread over the whole map.
          std::vector<int32_t> cells;
          const auto [sx, sy] = pick();
          ASSERT_EQ(s.Find(sx, sy, x, y, cells), PATH_NONE);
        }
  }
}

}  // namespace
