// Both search modes against references: the system search against the module's first search
// (tools/orv-pathbench/ReferenceAStar.h), path for path; the optimal search against a plain
// Dijkstra written from the walking rules, cost for cost. Random maps with every kind of
// footprint, tile sizes with other step costs, SetTile between searches, and the Moving AI maps
// in tests/data/gridmaps.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <queue>
#include <string>
#include <vector>

#include "modules/ai/PathWorld.h"
#include "tests/ai/AITestSupport.h"
#include "tools/orv-pathbench/GridMaps.h"
#include "tools/orv-pathbench/ReferenceAStar.h"

namespace {

using Footprint = std::vector<AIFootprintTile>;

// One tile, 2 x 2, an L, a footprint with gaps and negative offsets, a wide bar, and a
// footprint without its origin tile.
const std::vector<Footprint> kFootprints = {
    {{0, 0, 0, 0}},
    {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}},
    {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 2, 0, 0}, {1, 2, 0, 0}},
    {{-2, 0, 0, 0}, {0, 0, 0, 0}, {2, -1, 0, 0}},
    {{-1, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}},
    {{1, 1, 0, 0}},
};

// Cell values SetTile writes between searches: half of them free a tile.
const int8_t kEdits[] = {0, 0, 1, 2};

uint32_t g_seed = 1;
uint32_t Next(uint32_t n) {
  g_seed = g_seed * 1664525u + 1013904223u;
  return (g_seed >> 8) % n;
}

// The walking rules written out from the cells: a tile can be entered when the unit's origin and
// every footprint tile land on walkable tiles of the map; a diagonal step also needs the tiles
// beside it enterable that way.
struct Rules {
  const CPathWorld& w;
  const Footprint& fp;
  bool Fits(int64_t x, int64_t y) const {
    if (fp.empty()) return false;
    const auto walk = [&](int64_t a, int64_t b) {
      return a >= 0 && b >= 0 && a < w.m_nColumns && b < w.m_nRows && w.m_walk.GetTable()[a][b] == 0;
    };
    if (!walk(x, y)) return false;
    for (const AIFootprintTile& t : fp)
      if (!walk(x + t.dx, y + t.dy)) return false;
    return true;
  }
  bool Step(int32_t x, int32_t y, int32_t dx, int32_t dy) const {
    if (!Fits(x + dx, y + dy)) return false;
    return dx == 0 || dy == 0 || (Fits(x + dx, y) && Fits(x, y + dy));
  }
  int32_t Cost(int32_t dx, int32_t dy) const { return dx != 0 && dy != 0 ? w.m_nDiagonalCost : w.m_nStraightCost; }

  // Least cost from (sx, sy) to (tx, ty), or -1 without a path.
  int64_t Dijkstra(int32_t sx, int32_t sy, int32_t tx, int32_t ty) const {
    const int32_t S = w.m_nRows + 1;
    std::vector<int64_t> dist(static_cast<size_t>(w.m_nColumns + 1) * S, INT64_MAX);
    using Item = std::pair<int64_t, int32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    dist[static_cast<size_t>(sx * S + sy)] = 0;
    open.push({0, sx * S + sy});
    while (!open.empty()) {
      const auto [d, i] = open.top();
      open.pop();
      if (d != dist[static_cast<size_t>(i)]) continue;
      const int32_t x = i / S, y = i % S;
      if (x == tx && y == ty) return d;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          if ((dx == 0 && dy == 0) || !Step(x, y, dx, dy)) continue;
          const size_t n = static_cast<size_t>((x + dx) * S + y + dy);
          if (d + Cost(dx, dy) < dist[n]) {
            dist[n] = d + Cost(dx, dy);
            open.push({dist[n], static_cast<int32_t>(n)});
          }
        }
    }
    return -1;
  }

  // Cost of the unit's path from (sx, sy), or -1 with a message when a step breaks the rules or
  // the path does not end at (tx, ty).
  int64_t PathCost(const CPathUnit& u, int32_t sx, int32_t sy, int32_t tx, int32_t ty, std::string* fault) const {
    int64_t cost = 0;
    int32_t x = sx, y = sy;
    for (int32_t k = 0; k < u.m_nPathLength; ++k) {
      const int32_t nx = u.m_pnPathSteps[2 * k], ny = u.m_pnPathSteps[2 * k + 1];
      const int32_t dx = nx - x, dy = ny - y;
      if (std::abs(dx) > 1 || std::abs(dy) > 1 || (dx == 0 && dy == 0) || !Step(x, y, dx, dy)) {
        *fault = "step " + std::to_string(k) + " to " + std::to_string(nx) + "," + std::to_string(ny);
        return -1;
      }
      cost += Cost(dx, dy);
      x = nx;
      y = ny;
    }
    if (x != tx || y != ty) {
      *fault = "ends at " + std::to_string(x) + "," + std::to_string(y);
      return -1;
    }
    return cost;
  }
};

// Random obstacles (some cells of value 2, walkable for nobody), density 0 to 30 %.
void Scatter(CPathWorld& w, uint32_t density) {
  for (int32_t x = 0; x < w.m_nColumns; ++x)
    for (int32_t y = 0; y < w.m_nRows; ++y)
      if (Next(100) < density) w.SetTile(x, y, Next(10) == 0 ? 2 : 1);
}

std::string DataDir() {
  const char* src = std::getenv("ORV_SOURCE_DIR");
  return std::string(src ? src : ".") + "/tests/data/gridmaps/";
}

void LoadInto(const std::string& name, CPathWorld& w) {
  gridmaps::Map map;
  std::string error;
  ASSERT_TRUE(gridmaps::LoadMap(DataDir() + name, map, error)) << error;
  ASSERT_TRUE(w.CreateMap(map.width * 10, map.height * 10, 10, 10));
  for (int32_t y = 0; y < map.height; ++y)
    for (int32_t x = 0; x < map.width; ++x)
      if (!map.Free(x, y)) w.SetTile(x, y, 1);
}

// Runs the system search and today's search on the same problem: same status, same steps.
void ExpectSameAsReference(CPathWorld& w, int32_t unit, CReferenceAStar& today, int32_t sx, int32_t sy, int32_t tx,
                           int32_t ty) {
  const int32_t tw = w.m_nTileWidth, th = w.m_nTileHeight;
  const int32_t got = w.FindPath(unit, sx * tw + tw / 2, sy * th + th / 2, tx * tw + tw / 2, ty * th + th / 2);
  if ((sx == tx && sy == ty) || w.GetTile(tx, ty) == 1) return;
  const CPathUnit& u = *w.GetUnit(unit);
  std::vector<int32_t> expected;
  const int32_t want = today.Find(sx, sy, tx, ty, u.m_pFootprint, u.m_nFootprintCount, &expected);
  ASSERT_EQ(got, want) << sx << "," << sy << " -> " << tx << "," << ty;
  if (got != PATH_FOUND) return;
  ASSERT_EQ(std::vector<int32_t>(u.m_pnPathSteps, u.m_pnPathSteps + 2 * u.m_nPathLength), expected)
      << sx << "," << sy << " -> " << tx << "," << ty;
  EXPECT_EQ(u.m_nExpansions, today.Expansions());
}

// Runs the optimal search and checks it against Dijkstra: found exactly when a path exists,
// every step allowed, the cost the least.
void ExpectOptimal(CPathWorld& w, int32_t unit, const Footprint& fp, int32_t sx, int32_t sy, int32_t tx, int32_t ty) {
  const int32_t tw = w.m_nTileWidth, th = w.m_nTileHeight;
  const int32_t got = w.FindPath(unit, sx * tw + tw / 2, sy * th + th / 2, tx * tw + tw / 2, ty * th + th / 2);
  if ((sx == tx && sy == ty) || w.GetTile(tx, ty) == 1) return;
  const Rules rules{w, fp};
  const int64_t best = rules.Dijkstra(sx, sy, tx, ty);
  ASSERT_EQ(got, best >= 0 ? PATH_FOUND : PATH_NONE) << sx << "," << sy << " -> " << tx << "," << ty;
  if (got != PATH_FOUND) return;
  std::string fault;
  const int64_t cost = rules.PathCost(*w.GetUnit(unit), sx, sy, tx, ty, &fault);
  ASSERT_EQ(cost, best) << sx << "," << sy << " -> " << tx << "," << ty << " " << fault;
}

TEST(SystemSearch, SamePathsAsTodaysSearchOnRandomMapsFootprintsAndEdits) {
  g_seed = 2024;
  const int32_t tiles[][2] = {{10, 10}, {10, 20}, {20, 10}, {1, 1}, {7, 3}, {1, 100}};
  int32_t found = 0;
  for (int32_t round = 0; round < 216; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const int32_t tw = tiles[round % 6][0], th = tiles[round % 6][1];
    const int32_t columns = 4 + static_cast<int32_t>(Next(30)), rows = 4 + static_cast<int32_t>(Next(30));
    CPathWorld w;
    ASSERT_TRUE(w.CreateMap(columns * tw, rows * th, tw, th));
    Scatter(w, Next(30));
    const Footprint& fp = kFootprints[static_cast<size_t>(round / 6) % kFootprints.size()];
    const AIUnitDesc desc{0, 0, static_cast<int32_t>(fp.size()), fp.data()};
    const int32_t unit = w.AddUnit(0, &desc);
    CReferenceAStar today(w.m_walk.GetData(), columns, rows, w.m_nStraightCost, w.m_nDiagonalCost);
    for (int32_t k = 0; k < 40; ++k) {
      // Starts and targets on the column and row beyond the map too.
      const int32_t sx = static_cast<int32_t>(Next(static_cast<uint32_t>(columns + 1)));
      const int32_t sy = static_cast<int32_t>(Next(static_cast<uint32_t>(rows + 1)));
      const int32_t tx = static_cast<int32_t>(Next(static_cast<uint32_t>(columns + 1)));
      const int32_t ty = static_cast<int32_t>(Next(static_cast<uint32_t>(rows + 1)));
      if (sx * tw + tw / 2 > columns * tw || sy * th + th / 2 > rows * th) continue;
      if (tx * tw + tw / 2 > columns * tw || ty * th + th / 2 > rows * th) continue;
      ExpectSameAsReference(w, unit, today, sx, sy, tx, ty);
      if (HasFatalFailure()) return;
      found += w.GetUnit(unit)->m_nStatus == PATH_FOUND;
      // Edits between searches, the cells beyond the map included.
      for (int32_t e = 0; e < 3; ++e)
        w.SetTile(static_cast<int32_t>(Next(static_cast<uint32_t>(columns + 1))),
                  static_cast<int32_t>(Next(static_cast<uint32_t>(rows + 1))), kEdits[Next(4)]);
    }
  }
  EXPECT_GT(found, 1500);
}

TEST(SystemSearch, SamePathsAsTodaysSearchOnTheMovingAIMaps) {
  const char* maps[] = {"arena.map",        "random-32-32-10.map", "maze-32-32-2.map",
                        "Berlin_1_256.map", "den520d.map",         "brc202d.map"};
  g_seed = 77;
  for (const char* name : maps) {
    SCOPED_TRACE(name);
    CPathWorld w;
    LoadInto(name, w);
    if (HasFatalFailure()) return;
    CReferenceAStar today(w.m_walk.GetData(), w.m_nColumns, w.m_nRows, w.m_nStraightCost, w.m_nDiagonalCost);
    for (const Footprint& fp : {kFootprints[0], kFootprints[1]}) {
      const AIUnitDesc desc{0, 0, static_cast<int32_t>(fp.size()), fp.data()};
      const int32_t unit = w.AddUnit(0, &desc);
      for (int32_t k = 0; k < 25; ++k) {
        ExpectSameAsReference(w, unit, today, static_cast<int32_t>(Next(static_cast<uint32_t>(w.m_nColumns))),
                              static_cast<int32_t>(Next(static_cast<uint32_t>(w.m_nRows))),
                              static_cast<int32_t>(Next(static_cast<uint32_t>(w.m_nColumns))),
                              static_cast<int32_t>(Next(static_cast<uint32_t>(w.m_nRows))));
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(OptimalSearch, LeastCostOnRandomMapsFootprintsTileSizesAndEdits) {
  g_seed = 99;
  // Step costs (straight, diagonal): (10, 14), (15, 18), (15, 24), (1, 1), (5, 8), (50, 41), (5, 10).
  const int32_t tiles[][2] = {{10, 10}, {10, 20}, {20, 10}, {1, 1}, {7, 3}, {1, 100}, {10, 1}};
  int32_t found = 0, none = 0;
  for (int32_t round = 0; round < 252; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const int32_t tw = tiles[round % 7][0], th = tiles[round % 7][1];
    const int32_t columns = 4 + static_cast<int32_t>(Next(30)), rows = 4 + static_cast<int32_t>(Next(30));
    CPathWorld w;
    ASSERT_TRUE(w.CreateMap(columns * tw, rows * th, tw, th));
    Scatter(w, Next(30));
    const Footprint& fp = kFootprints[static_cast<size_t>(round / 7) % kFootprints.size()];
    const AIUnitDesc desc{0, 0, static_cast<int32_t>(fp.size()), fp.data()};
    const int32_t unit = w.AddUnit(0, &desc);
    ASSERT_EQ(w.SetSearchMode(unit, AI_SEARCH_OPTIMAL), AI_SEARCH_SYSTEM);
    const int32_t precomputed = w.AddUnit(0, &desc);
    ASSERT_EQ(w.SetSearchMode(precomputed, AI_SEARCH_PRECOMPUTED), AI_SEARCH_SYSTEM);
    for (int32_t k = 0; k < 40; ++k) {
      const int32_t sx = static_cast<int32_t>(Next(static_cast<uint32_t>(columns + 1)));
      const int32_t sy = static_cast<int32_t>(Next(static_cast<uint32_t>(rows + 1)));
      const int32_t tx = static_cast<int32_t>(Next(static_cast<uint32_t>(columns)));
      const int32_t ty = static_cast<int32_t>(Next(static_cast<uint32_t>(rows)));
      if (sx * tw + tw / 2 > columns * tw || sy * th + th / 2 > rows * th) continue;
      ExpectOptimal(w, unit, fp, sx, sy, tx, ty);
      ExpectOptimal(w, precomputed, fp, sx, sy, tx, ty);
      if (HasFatalFailure()) return;
      found += w.GetUnit(unit)->m_nStatus == PATH_FOUND;
      none += w.GetUnit(unit)->m_nStatus == PATH_NONE;
      for (int32_t e = 0; e < 3; ++e)
        w.SetTile(static_cast<int32_t>(Next(static_cast<uint32_t>(columns + 1))),
                  static_cast<int32_t>(Next(static_cast<uint32_t>(rows + 1))), kEdits[Next(4)]);
    }
  }
  EXPECT_GT(found, 1800);
  EXPECT_GT(none, 1000);
}

TEST(OptimalSearch, LeastCostOnTheMovingAIMaps) {
  const char* maps[] = {"arena.map",        "random-32-32-10.map", "maze-32-32-2.map",
                        "Berlin_1_256.map", "den520d.map",         "brc202d.map"};
  g_seed = 5;
  for (const char* name : maps) {
    SCOPED_TRACE(name);
    CPathWorld w;
    LoadInto(name, w);
    if (HasFatalFailure()) return;
    for (const Footprint& fp : {kFootprints[0], kFootprints[1], kFootprints[2]}) {
      const AIUnitDesc desc{0, 0, static_cast<int32_t>(fp.size()), fp.data()};
      const int32_t unit = w.AddUnit(0, &desc);
      w.SetSearchMode(unit, AI_SEARCH_OPTIMAL);
      const int32_t precomputed = w.AddUnit(0, &desc);
      w.SetSearchMode(precomputed, AI_SEARCH_PRECOMPUTED);
      for (int32_t k = 0; k < 12; ++k) {
        const int32_t sx = static_cast<int32_t>(Next(static_cast<uint32_t>(w.m_nColumns)));
        const int32_t sy = static_cast<int32_t>(Next(static_cast<uint32_t>(w.m_nRows)));
        const int32_t tx = static_cast<int32_t>(Next(static_cast<uint32_t>(w.m_nColumns)));
        const int32_t ty = static_cast<int32_t>(Next(static_cast<uint32_t>(w.m_nRows)));
        ExpectOptimal(w, unit, fp, sx, sy, tx, ty);
        ExpectOptimal(w, precomputed, fp, sx, sy, tx, ty);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// More footprint shapes than the world keeps fit grids for: shapes are dropped and rebuilt, and
// edits between searches reach every kept one.
TEST(SearchModes, MoreShapesThanKeptWithEditsBetweenSearches) {
  g_seed = 31;
  CPathWorld w;
  ASSERT_TRUE(w.CreateMap(400, 300, 10, 10));
  Scatter(w, 12);
  std::vector<Footprint> bars;
  for (int32_t length = 1; length <= CPathWorld::kMaxShapes + 3; ++length) {
    Footprint bar;
    for (int32_t i = 0; i < length; ++i) bar.push_back({i % 2 == 0 ? i / 2 : -(i + 1) / 2, 0, 0, 0});
    bars.push_back(bar);
  }
  std::vector<int32_t> units;
  for (const Footprint& bar : bars) {
    const AIUnitDesc desc{0, 0, static_cast<int32_t>(bar.size()), bar.data()};
    units.push_back(w.AddUnit(0, &desc));
  }
  CReferenceAStar today(w.m_walk.GetData(), w.m_nColumns, w.m_nRows, w.m_nStraightCost, w.m_nDiagonalCost);
  for (int32_t k = 0; k < 150; ++k) {
    const size_t i = Next(static_cast<uint32_t>(bars.size()));
    const int32_t sx = static_cast<int32_t>(Next(40)), sy = static_cast<int32_t>(Next(30));
    const int32_t tx = static_cast<int32_t>(Next(40)), ty = static_cast<int32_t>(Next(30));
    w.SetSearchMode(units[i], AI_SEARCH_SYSTEM);
    ExpectSameAsReference(w, units[i], today, sx, sy, tx, ty);
    w.SetSearchMode(units[i], AI_SEARCH_OPTIMAL);
    ExpectOptimal(w, units[i], bars[i], sx, sy, tx, ty);
    w.SetSearchMode(units[i], AI_SEARCH_PRECOMPUTED);
    ExpectOptimal(w, units[i], bars[i], sx, sy, tx, ty);
    if (HasFatalFailure()) return;
    for (int32_t e = 0; e < 4; ++e)
      w.SetTile(static_cast<int32_t>(Next(40)), static_cast<int32_t>(Next(30)), kEdits[Next(4)]);
  }
}

// The fit grid of a new shape is the one allocation a search may add; when it fails the search
// finds nothing, keeps the unit's old path storage, and a later search builds the grid.
TEST(SearchModes, OutOfMemoryForAShapeFindsNothing) {
  CPathWorld w;
  ASSERT_TRUE(w.CreateMap(100, 100, 10, 10));
  const Footprint& square = kFootprints[1];
  const AIUnitDesc desc{0, 0, static_cast<int32_t>(square.size()), square.data()};
  const int32_t unit = w.AddUnit(0, &desc);
  // Allocations of a shape's first search: offsets and fit bytes (system); offsets, row bits and
  // column bits (optimal); those and the jump table (precomputed).
  const int32_t allocations[] = {2, 3, 4};
  for (int32_t mode : {AI_SEARCH_SYSTEM, AI_SEARCH_OPTIMAL, AI_SEARCH_PRECOMPUTED}) {
    for (int32_t failAt = 0; failAt < allocations[mode]; ++failAt) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " failing allocation " << failAt);
      CPathWorld fresh;
      ASSERT_TRUE(fresh.CreateMap(100, 100, 10, 10));
      const int32_t u = fresh.AddUnit(0, &desc);
      fresh.SetSearchMode(u, mode);
      {
        aitest::FailingHeap failing(failAt);
        EXPECT_EQ(fresh.FindPath(u, 5, 5, 75, 75), PATH_NONE);
      }
      EXPECT_EQ(fresh.GetUnit(u)->m_nStatus, PATH_NONE);
      EXPECT_EQ(fresh.GetUnit(u)->m_nPathLength, 0);
      EXPECT_EQ(fresh.FindPath(u, 5, 5, 75, 75), PATH_FOUND);
      EXPECT_EQ(fresh.GetUnit(u)->m_nPathLength, 7);
    }
  }
  EXPECT_EQ(w.FindPath(unit, 5, 5, 75, 75), PATH_FOUND);
}

// The kept shape of a footprint in w, or null.
const CFootprintShape* ShapeIn(const CPathWorld& w, const Footprint& fp) {
  for (const CFootprintShape& shape : w.m_shapes) {
    if (shape.m_nCount != static_cast<int32_t>(fp.size())) continue;
    bool same = true;
    for (size_t i = 0; i < fp.size(); ++i)
      same = same && shape.m_pnOffsets[2 * i] == fp[i].dx && shape.m_pnOffsets[2 * i + 1] == fp[i].dy;
    if (same) return &shape;
  }
  return nullptr;
}

// The fit bitmaps and the jump table that SetTile kept current, against those built afresh on
// a copy of the map.
// unit is one of w's units with footprint fp in the precomputed mode; its search to the corner
// beyond the map (a target that is never refused) makes sure that the shape's forms exist.
void ExpectSameAsRebuilt(CPathWorld& w, int32_t unit, const Footprint& fp) {
  w.SetTile(w.m_nColumns, w.m_nRows, 0);
  w.FindPath(unit, 5, 5, w.m_nWorldWidth, w.m_nWorldHeight);
  CPathWorld fresh;
  ASSERT_TRUE(fresh.CreateMap(w.m_nWorldWidth, w.m_nWorldHeight, w.m_nTileWidth, w.m_nTileHeight));
  for (int32_t x = 0; x < w.m_nColumns; ++x)
    for (int32_t y = 0; y < w.m_nRows; ++y) fresh.SetTile(x, y, w.m_walk.GetTable()[x][y]);
  const AIUnitDesc desc{0, 0, static_cast<int32_t>(fp.size()), fp.data()};
  const int32_t copy = fresh.AddUnit(0, &desc);
  fresh.SetSearchMode(copy, AI_SEARCH_PRECOMPUTED);
  fresh.FindPath(copy, 5, 5, w.m_nWorldWidth, w.m_nWorldHeight);
  const CFootprintShape* kept = ShapeIn(w, fp);
  const CFootprintShape* built = ShapeIn(fresh, fp);
  ASSERT_TRUE(kept && built && kept->m_pnRowBits && built->m_pnRowBits);
  // Fit bits and the stop words of both directions.
  EXPECT_EQ(std::memcmp(kept->m_pnRowBits, built->m_pnRowBits, 3 * w.RowBitsCount() * sizeof(uint64_t)), 0);
  EXPECT_EQ(std::memcmp(kept->m_pnColBits, built->m_pnColBits, 3 * w.ColBitsCount() * sizeof(uint64_t)), 0);
  ASSERT_EQ(kept->m_pJump != nullptr, built->m_pJump != nullptr);
  const size_t values = static_cast<size_t>(w.m_nColumns) * static_cast<size_t>(w.m_nRows) * 8;
  if (kept->m_pJump) {
    for (size_t i = 0; i < values; ++i)
      ASSERT_EQ(kept->m_pJump[i], built->m_pJump[i])
          << "tile " << (i / 8) % static_cast<size_t>(w.m_nColumns) << ","
          << (i / 8) / static_cast<size_t>(w.m_nColumns) << " direction " << i % 8;
  }
}

// Modes 1 and 2 against Dijkstra on maps from 1 x 1 to 300 x 200, widths that fill a 64-bit
// word only in part or spill one tile into the next, densities 0 to 40 %, the one-tile, 2 x 2
// and L footprints. Each map gets random problems, start equal to target, targets on the four
// edges, a target walled in (unreachable), and SetTile edits between searches, after which the
// kept bitmaps and jump table must equal rebuilt ones.
TEST(JumpSearches, LeastCostOnMapsOfEverySizeAndRepairsAfterEdits) {
  g_seed = 4242;
  const int32_t sizes[][2] = {{1, 1},   {1, 9},    {9, 1},    {2, 2},     {63, 5},  {64, 3},
                              {65, 17}, {127, 40}, {129, 66}, {300, 200}, {61, 190}};
  const uint32_t densities[] = {0, 10, 25, 40};
  int32_t found = 0, none = 0;
  for (const auto& size : sizes) {
    const int32_t columns = size[0], rows = size[1];
    const bool large = columns * rows > 20000;
    for (size_t f = 0; f < 3; ++f) {
      const Footprint& fp = kFootprints[f];
      for (const uint32_t density : densities) {
        if (large && (density == 10 || density == 40)) continue;
        SCOPED_TRACE(testing::Message() << columns << "x" << rows << " footprint " << f << " density " << density);
        CPathWorld w;
        ASSERT_TRUE(w.CreateMap(columns * 10, rows * 10, 10, 10));
        Scatter(w, density);
        const AIUnitDesc desc{0, 0, static_cast<int32_t>(fp.size()), fp.data()};
        const int32_t units[2] = {w.AddUnit(0, &desc), w.AddUnit(0, &desc)};
        w.SetSearchMode(units[0], AI_SEARCH_OPTIMAL);
        w.SetSearchMode(units[1], AI_SEARCH_PRECOMPUTED);
        const auto any = [](int32_t n) { return static_cast<int32_t>(Next(static_cast<uint32_t>(n))); };
        const int32_t problems = large ? 12 : 24;
        for (int32_t k = 0; k < problems; ++k) {
          int32_t sx = any(columns), sy = any(rows), tx = any(columns), ty = any(rows);
          switch (k % 6) {
            case 1: tx = 0; break;
            case 2: tx = columns - 1; break;
            case 3: ty = 0; break;
            case 4: ty = rows - 1; break;
            default: break;
          }
          if (k == 5) {
            tx = sx;
            ty = sy;
          }
          for (const int32_t unit : units) {
            if (tx == sx && ty == sy) {
              // Already there: found only while the unit is on its way along an earlier path.
              const int32_t position = w.GetUnit(unit)->m_nPathPosition;
              EXPECT_EQ(w.FindPath(unit, sx * 10 + 5, sy * 10 + 5, tx * 10 + 5, ty * 10 + 5),
                        position > 0 ? PATH_FOUND : PATH_NONE);
              continue;
            }
            ExpectOptimal(w, unit, fp, sx, sy, tx, ty);
            if (HasFatalFailure()) return;
            found += w.GetUnit(unit)->m_nStatus == PATH_FOUND;
            none += w.GetUnit(unit)->m_nStatus == PATH_NONE;
          }
          if (k == 7 && columns > 4 && rows > 4) {
            // The target walled in: no path in either mode, then one gap opens a way.
            const int32_t cx = 2 + any(columns - 4), cy = 2 + any(rows - 4);
            for (int32_t d = 0; d < 9; ++d)
              if (d != 4) w.SetTile(cx - 1 + d % 3, cy - 1 + d / 3, 1);
            for (const int32_t unit : units) {
              EXPECT_EQ(w.FindPath(unit, 5, 5, cx * 10 + 5, cy * 10 + 5), PATH_NONE);
              w.SetTile(cx + 1, cy, 0);
              ExpectOptimal(w, unit, fp, 0, 0, cx, cy);
              w.SetTile(cx + 1, cy, 1);
              if (HasFatalFailure()) return;
            }
          }
          for (int32_t e = 0; e < 3; ++e) w.SetTile(any(columns + 1), any(rows + 1), kEdits[Next(4)]);
        }
        ExpectSameAsRebuilt(w, units[1], fp);
        if (HasFatalFailure()) return;
      }
    }
  }
  EXPECT_GT(found, 1000);
  EXPECT_GT(none, 200);
}

TEST(OptimalSearch, ModesSwitchPerUnitAndBadArgumentsChangeNothing) {
  CPathWorld w;
  ASSERT_TRUE(w.CreateMap(200, 100, 10, 10));
  const AIUnitDesc desc{0, 0, 1, kFootprints[0].data()};
  const int32_t a = w.AddUnit(0, &desc), b = w.AddUnit(0, &desc);
  // A wall with a gap at its top: the system search takes a longer way round than needed here.
  for (int32_t y = 1; y < 10; ++y) w.SetTile(10, y, 1);
  struct Case {
    int32_t unit, mode, answer;
  };
  const Case cases[] = {{a, 1, 0},        {a, 1, 1},   {a, 3, -1}, {a, -1, -1},
                        {a, INT_MIN, -1}, {-1, 1, -1}, {2, 0, -1}, {INT_MAX, 1, -1}};
  for (const Case& c : cases) EXPECT_EQ(w.SetSearchMode(c.unit, c.mode), c.answer) << c.unit << " " << c.mode;
  EXPECT_EQ(w.GetUnit(a)->m_nSearchMode, AI_SEARCH_OPTIMAL);
  EXPECT_EQ(w.GetUnit(b)->m_nSearchMode, AI_SEARCH_SYSTEM);
  const Rules rules{w, kFootprints[0]};
  EXPECT_EQ(w.FindPath(a, 5, 95, 195, 95), PATH_FOUND);
  EXPECT_EQ(w.FindPath(b, 5, 95, 195, 95), PATH_FOUND);
  std::string fault;
  const int64_t best = rules.Dijkstra(0, 9, 19, 9);
  EXPECT_EQ(rules.PathCost(*w.GetUnit(a), 0, 9, 19, 9, &fault), best) << fault;
  EXPECT_GE(rules.PathCost(*w.GetUnit(b), 0, 9, 19, 9, &fault), best) << fault;
  // Following works the same: the first waypoint is the centre of the first step.
  w.FollowPath(a, 5, 95, 3);
  const CPathUnit& u = *w.GetUnit(a);
  EXPECT_EQ(u.m_nPathPosition, 1);
  EXPECT_EQ(u.m_nNextX, u.m_pnPathSteps[0] * 10 + 5);
  EXPECT_EQ(u.m_nNextY, u.m_pnPathSteps[1] * 10 + 5);
  // A switched unit keeps its path until it searches again.
  const std::vector<int32_t> steps(u.m_pnPathSteps, u.m_pnPathSteps + 2 * u.m_nPathLength);
  EXPECT_EQ(w.SetSearchMode(a, AI_SEARCH_SYSTEM), AI_SEARCH_OPTIMAL);
  EXPECT_EQ(std::vector<int32_t>(u.m_pnPathSteps, u.m_pnPathSteps + 2 * u.m_nPathLength), steps);
  EXPECT_EQ(u.m_nStatus, PATH_FOUND);
  // No way through: PATH_NONE in the optimal mode as in the system mode, the list stamp untouched.
  w.SetTile(10, 0, 1);
  w.SetSearchMode(a, AI_SEARCH_OPTIMAL);
  const int32_t stamp = w.m_nStamp;
  EXPECT_EQ(w.FindPath(a, 5, 95, 195, 95), PATH_NONE);
  EXPECT_EQ(w.m_nStamp, stamp);
  EXPECT_EQ(w.GetUnit(a)->m_nPathLength, 0);
}

}  // namespace
