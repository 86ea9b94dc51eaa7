/*
 * Tests FindPath of CPathWorld on tile maps. Table cases pin exact steps, path position and next
 * waypoint on small maps, with corner cutting and footprints; further tests check that refused
 * arguments, bad units, missing maps and a failing heap change only what they should. The world's
 * m_nStamp and m_listState mark tiles open or closed across searches without clearing between
 * them, and one test drives that stamp through its wrap. Last, a plain A* written out in Reference
 * must give the very same steps as the module on random maps with several tile shapes and
 * footprints.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "modules/ai/PathWorld.h"
#include "tests/ai/AITestSupport.h"

using aitest::FailingHeap;
using aitest::kOneTile;

namespace {

// Start and target in world coordinates.
struct Search {
  int32_t sx, sy, tx, ty;
};

// Step pairs (x, y) from column from to column to, both included, counting down when from is
// larger: Row(9, 0, 0) gives (9, 0), (8, 0) down to (0, 0).
std::vector<int32_t> Row(int32_t from, int32_t to, int32_t y) {
  std::vector<int32_t> v;
  for (int32_t x = from; from <= to ? x <= to : x >= to; x += from <= to ? 1 : -1) v.insert(v.end(), {x, y});
  return v;
}
std::vector<int32_t> Diagonal(int32_t from, int32_t to) {
  std::vector<int32_t> v;
  for (int32_t i = from; i <= to; ++i) v.insert(v.end(), {i, i});
  return v;
}

// One case: the map, its cell values, the footprint and earlier searches, then the expected
// status, steps as x, y pairs, position and next waypoint.
struct PathCase {
  const char* name;
  int32_t worldW, worldH;
  std::vector<std::array<int32_t, 3>> cells;  // column, row, value
  std::vector<AIFootprintTile> footprint;
  std::vector<Search> before;  // earlier searches of the same unit
  int32_t forcePosition;       // >= 0: the unit's path position before the last search
  Search search;
  int32_t status;
  std::vector<int32_t> steps;
  int32_t position, nextX, nextY;
};

const std::vector<AIFootprintTile> kOne = {{0, 0, 0, 0}};
// A unit covering its own tile and the one to its right, so it can never stand in the last column.
const std::vector<AIFootprintTile> kTwoWide = {{0, 0, 0, 0}, {1, 0, 0, 0}};

TEST(FindPath, PathsOnSmallMaps) {
  // A unit whose earlier path is still unfollowed gets the new path at position 1, aimed at its
  // first step, while a first search leaves position 0 and the start as waypoint. Target x -5 lies
  // in tile 0 because -5 / 10 truncates to 0, and a start x of 100 is accepted. A diagonal step
  // needs both orthogonal neighbours walkable, for the unit's tile and for each footprint tile.
  const PathCase cases[] = {
      {"straight east, never searched", 100, 100, {}, kOne, {}, -1, {5, 5, 95, 5}, PATH_FOUND, Row(1, 9, 0), 0, 5, 5},
      {"second search follows one step",
       100,
       100,
       {},
       kOne,
       {{5, 5, 95, 5}},
       -1,
       {5, 5, 55, 55},
       PATH_FOUND,
       Diagonal(1, 5),
       1,
       15,
       15},
      {"diagonal", 100, 100, {}, kOne, {}, -1, {5, 5, 95, 95}, PATH_FOUND, Diagonal(1, 9), 0, 5, 5},
      {"same tile, never followed", 100, 100, {}, kOne, {}, -1, {5, 5, 8, 2}, PATH_NONE, {}, 0, 0, 0},
      {"same tile, on the way keeps its path",
       100,
       100,
       {},
       kOne,
       {{5, 5, 95, 5}},
       3,
       {55, 5, 58, 9},
       PATH_FOUND,
       Row(1, 9, 0),
       3,
       5,
       5},
      {"target cell 1 refused at once",
       100,
       100,
       {{5, 5, 1}},
       kOne,
       {{5, 5, 95, 5}},
       -1,
       {15, 25, 55, 55},
       PATH_NONE,
       Row(1, 9, 0),
       0,
       15,
       25},
      {"target cell 2 searched in vain",
       100,
       100,
       {{5, 5, 2}},
       kOne,
       {{5, 5, 95, 5}},
       -1,
       {25, 5, 55, 55},
       PATH_NONE,
       {},
       0,
       5,
       5},
      {"start on the world's right edge",
       100,
       100,
       {},
       kOne,
       {},
       -1,
       {100, 5, 5, 5},
       PATH_FOUND,
       Row(9, 0, 0),
       0,
       100,
       5},
      {"corner rule blocks the only way",
       30,
       30,
       {{1, 0, 1}, {0, 1, 1}},
       kOne,
       {},
       -1,
       {5, 5, 15, 15},
       PATH_NONE,
       {},
       0,
       0,
       0},
      {"corner rule forces a detour",
       30,
       30,
       {{1, 0, 1}},
       kOne,
       {},
       -1,
       {5, 5, 15, 15},
       PATH_FOUND,
       {0, 1, 1, 1},
       0,
       5,
       5},
      {"two-tile unit never enters the last column",
       100,
       100,
       {},
       kTwoWide,
       {},
       -1,
       {5, 5, 95, 5},
       PATH_NONE,
       {},
       0,
       0,
       0},
      {"two-tile unit", 100, 100, {}, kTwoWide, {}, -1, {5, 5, 85, 5}, PATH_FOUND, Row(1, 8, 0), 0, 5, 5},
      {"corner rule applies to footprint tiles",
       100,
       100,
       {{2, 0, 1}},
       kTwoWide,
       {},
       -1,
       {5, 5, 15, 15},
       PATH_FOUND,
       {0, 1, 1, 1},
       0,
       5,
       5},
      {"without the block the two-tile unit steps diagonally",
       100,
       100,
       {},
       kTwoWide,
       {},
       -1,
       {5, 5, 15, 15},
       PATH_FOUND,
       {1, 1},
       0,
       5,
       5},
      {"footprint below the origin never enters the last row",
       100,
       100,
       {},
       {{0, 1, 0, 0}},
       {},
       -1,
       {5, 5, 5, 95},
       PATH_NONE,
       {},
       0,
       0,
       0},
      {"footprint below the origin",
       100,
       100,
       {{1, 3, 2}},
       {{0, 1, 0, 0}},
       {},
       -1,
       {15, 5, 15, 45},
       PATH_FOUND,
       {2, 1, 2, 2, 2, 3, 2, 4, 1, 4},
       0,
       15,
       5},
      {"footprint far off the map",
       100,
       100,
       {},
       {{INT_MAX, INT_MIN, 0, 0}},
       {},
       -1,
       {5, 5, 15, 5},
       PATH_NONE,
       {},
       0,
       0,
       0},
      {"footprint partly far off the map",
       100,
       100,
       {},
       {{0, 0, 0, 0}, {INT_MIN, 0, 0, 0}},
       {},
       -1,
       {5, 5, 15, 15},
       PATH_NONE,
       {},
       0,
       0,
       0},
      {"empty footprint cannot move", 100, 100, {}, {}, {}, -1, {5, 5, 15, 5}, PATH_NONE, {}, 0, 0, 0},
      {"a target below zero in tile 0 is searched",
       100,
       100,
       {},
       kOne,
       {},
       -1,
       {35, 5, -5, 5},
       PATH_FOUND,
       Row(2, 0, 0),
       0,
       35,
       5},
  };
  // Each case builds its own world, so cases share no stamp or list state.
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    CPathWorld w;
    ASSERT_TRUE(w.CreateMap(c.worldW, c.worldH, 10, 10));
    for (const auto& cell : c.cells) w.SetTile(cell[0], cell[1], static_cast<int8_t>(cell[2]));
    const AIUnitDesc desc{0, 0, static_cast<int32_t>(c.footprint.size()), c.footprint.data()};
    const int32_t unit = w.AddUnit(0, &desc);
    for (const Search& s : c.before) ASSERT_EQ(w.FindPath(unit, s.sx, s.sy, s.tx, s.ty), PATH_FOUND);
    CPathUnit& u = *w.GetUnit(unit);
    // Stands for a unit that has already followed part of its path.
    if (c.forcePosition >= 0) u.m_nPathPosition = c.forcePosition;

    EXPECT_EQ(w.FindPath(unit, c.search.sx, c.search.sy, c.search.tx, c.search.ty), c.status);
    EXPECT_EQ(u.m_nStatus, c.status);
    std::vector<int32_t> steps;
    // The step pointer may be null, which counts as no steps.
    if (u.m_pnPathSteps) steps.assign(u.m_pnPathSteps, u.m_pnPathSteps + 2 * u.m_nPathLength);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(u.m_nPathLength, static_cast<int32_t>(c.steps.size() / 2));
    EXPECT_EQ(u.m_nPathPosition, c.position);
    EXPECT_EQ(u.m_nNextX, c.nextX);
    EXPECT_EQ(u.m_nNextY, c.nextY);
  }
}

// A refused search must answer PATH_NONE and set the waypoint to the given start, yet keep the
// path storage, its steps, the position and the stamp, which shows no search ran. Coordinates
// beyond 0..100 are refused, targets of -15 and -10 lie in tile -1, and (45, 45) falls on the tile
// blocked with value 1.
TEST(FindPath, RefusedArgumentsMoveOnlyTheWaypointAndStatus) {
  const Search refused[] = {{-1, 5, 55, 55},    {101, 5, 55, 55},   {5, -1, 55, 55},          {5, 101, 55, 55},
                            {5, 5, 101, 55},    {5, 5, 55, 101},    {5, 5, -15, 5},           {5, 5, 5, -10},
                            {INT_MIN, 5, 5, 5}, {5, 5, INT_MAX, 5}, {5, 5, INT_MIN, INT_MIN}, {5, 5, 45, 45}};
  for (const Search& s : refused) {
    SCOPED_TRACE(testing::Message() << s.sx << "," << s.sy << " -> " << s.tx << "," << s.ty);
    aitest::World t;
    t.world.SetTile(4, 4, 1);
    ASSERT_EQ(t.world.FindPath(t.unit, 5, 5, 95, 5), PATH_FOUND);
    t.world.FollowPath(t.unit, 5, 5, 3);
    ASSERT_EQ(t.U().m_nPathPosition, 1);
    const std::vector<int32_t> steps = t.Steps();
    const int32_t* storage = t.U().m_pnPathSteps;
    const int32_t stamp = t.world.m_nStamp;

    EXPECT_EQ(t.world.FindPath(t.unit, s.sx, s.sy, s.tx, s.ty), PATH_NONE);
    EXPECT_EQ(t.U().m_nStatus, PATH_NONE);
    EXPECT_EQ(t.U().m_nNextX, s.sx);
    EXPECT_EQ(t.U().m_nNextY, s.sy);
    EXPECT_EQ(t.U().m_nPathPosition, 1);
    EXPECT_EQ(t.U().m_pnPathSteps, storage);
    EXPECT_EQ(t.Steps(), steps);
    EXPECT_EQ(t.world.m_nStamp, stamp);
  }
}

TEST(FindPath, InvalidUnitsAndMissingMapsChangeNothing) {
  aitest::World t;
  const AIUnitDesc desc{0, 0, 1, kOneTile};
  // The second unit takes index 1 and is removed at once, leaving a freed index among the bad
  // ones.
  ASSERT_EQ(t.world.AddUnit(0, &desc), 1);
  t.world.RemoveUnit(1);
  ASSERT_EQ(t.world.FindPath(t.unit, 5, 5, 95, 5), PATH_FOUND);
  const int32_t stamp = t.world.m_nStamp;
  for (int32_t bad : {-1, 1, 2, INT_MAX, INT_MIN}) {
    EXPECT_EQ(t.world.FindPath(bad, 5, 5, 55, 55), PATH_NONE) << bad;
    t.world.FollowPath(bad, 5, 5, 3);
  }
  EXPECT_EQ(t.world.m_nStamp, stamp);
  EXPECT_EQ(t.U().m_nStatus, PATH_FOUND);
  EXPECT_EQ(t.U().m_nPathPosition, 0);
  EXPECT_EQ(t.Steps(), Row(1, 9, 0));

  CPathWorld noMap;
  const int32_t unit = noMap.AddUnit(0, &desc);
  EXPECT_EQ(noMap.FindPath(unit, 5, 5, 55, 55), PATH_NONE);
  EXPECT_EQ(noMap.GetUnit(unit)->m_nStatus, PATH_IDLE);
  EXPECT_EQ(noMap.GetUnit(unit)->m_nNextX, 0);
  // A new world's stamp starts at 10, and a search without a map leaves it there.
  EXPECT_EQ(noMap.m_nStamp, 10);
  // A world without units answers PATH_NONE too.
  CPathWorld empty;
  empty.CreateMap(100, 100, 10, 10);
  EXPECT_EQ(empty.FindPath(0, 5, 5, 55, 55), PATH_NONE);
}

TEST(FindPath, OutOfMemoryForThePathKeepsTheOldStorage) {
  aitest::World t;
  ASSERT_EQ(t.world.FindPath(t.unit, 5, 5, 25, 5), PATH_FOUND);
  const int32_t* storage = t.U().m_pnPathSteps;
  {
    // Makes the very first allocation fail, the one for the new path.
    FailingHeap failing(0);
    EXPECT_EQ(t.world.FindPath(t.unit, 5, 5, 95, 95), PATH_NONE);
    EXPECT_EQ(FailingHeap::Count(), 1);  // the search allocates nothing but the path
  }
  EXPECT_EQ(t.U().m_nStatus, PATH_NONE);
  EXPECT_EQ(t.U().m_nPathLength, 0);
  EXPECT_EQ(t.U().m_nPathPosition, 0);
  // The failed search drops length and position, but the old storage block stays with the unit.
  EXPECT_EQ(t.U().m_pnPathSteps, storage);
  // As for any unit without a path, FollowPath takes the given position as waypoint.
  t.world.FollowPath(t.unit, 7, 8, 3);
  EXPECT_EQ(t.U().m_nNextX, 7);
  EXPECT_EQ(t.world.FindPath(t.unit, 5, 5, 95, 95), PATH_FOUND);
  EXPECT_EQ(t.Steps(), Diagonal(1, 9));
}

// A corridor map: column 5 is a wall except at row 0, so the way from tile (0, 9) to (9, 9)
// leads through (5, 0). A stale list state on (5, 0) equal to this search's closed value hides it.
struct StampCase {
  int32_t stampBefore;
  int32_t staleOnCorridor;  // 0: none
  int32_t status;
  int32_t stampAfter;
};

TEST(FindPath, ListStampRunsAndWrapsAfterOneMillion) {
  // A search marks open tiles with stamp + 1 and closed ones with stamp + 2 and leaves the stamp
  // at the latter: from 10 it uses 11 and 12. From 1000000 it still counts on to 1000002, while
  // from 1000001 or 1000002 the table is cleared and the count restarts at 10, so the search again
  // ends at 12.
  const StampCase cases[] = {
      {10, 0, PATH_FOUND, 12},
      {10, 12, PATH_NONE, 12},  // a closed mark of this very search blocks the way
      {1000000, 0, PATH_FOUND, 1000002},
      {1000000, 1000002, PATH_NONE, 1000002},  // no clearing before the wrap
      {1000002, 12, PATH_FOUND, 12},           // cleared, then 11 and 12 again
      {1000002, 1000002, PATH_FOUND, 12},
      {1000001, 12, PATH_FOUND, 12},
  };
  for (const StampCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "stamp " << c.stampBefore << " stale " << c.staleOnCorridor);
    aitest::World t;
    for (int32_t y = 1; y < 10; ++y) t.world.SetTile(5, y, 1);
    // The stamp and the list table are set directly to stage each case.
    t.world.m_nStamp = c.stampBefore;
    // The table is indexed by column, then row.
    if (c.staleOnCorridor) t.world.m_listState.GetTable()[5][0] = c.staleOnCorridor;
    EXPECT_EQ(t.world.FindPath(t.unit, 5, 95, 95, 95), c.status);
    EXPECT_EQ(t.world.m_nStamp, c.stampAfter);
    int32_t** state = t.world.m_listState.GetTable();
    EXPECT_EQ(state[0][9], c.stampAfter);  // the start tile is closed
    if (c.status == PATH_FOUND) {
      EXPECT_EQ(state[9][9], c.stampAfter - 1);  // the target ended the search while open
      const std::vector<int32_t> steps = t.Steps();
      bool throughGap = false;
      for (size_t i = 0; i < steps.size(); i += 2) throughGap |= steps[i] == 5 && steps[i + 1] == 0;
      EXPECT_TRUE(throughGap);
    }
  }
}

// The search written out plainly: swap-based heap with the documented tie rules, and a scan
// of the heap to find an open tile. The module must give the same paths.
struct Reference {
  const CPathWorld& w;
  std::vector<int32_t> heap, itemX, itemY, costF, costH;
  std::vector<std::vector<int32_t>> state, px, py, g;

  explicit Reference(const CPathWorld& world) : w(world) {
    // Items and heap slots are numbered from 1, with slot 0 unused, and each tile enters as a new
    // item at most once per run.
    const size_t n = static_cast<size_t>(w.m_nColumns) * w.m_nRows + 2;
    heap.resize(n);
    itemX.resize(n);
    itemY.resize(n);
    costF.resize(n);
    costH.resize(n);
    const auto grid = std::vector<std::vector<int32_t>>(w.m_nColumns + 1, std::vector<int32_t>(w.m_nRows + 1));
    state = px = py = g = grid;
  }
  bool W(int32_t x, int32_t y) const { return w.IsWalkable(x, y); }
  // The F cost of the item in heap slot i.
  int32_t F(int32_t i) const { return costF[heap[i]]; }

  int32_t Run(const CPathUnit& u, int32_t sx, int32_t sy, int32_t tx, int32_t ty, std::vector<int32_t>& steps) {
    // Unlike the module's stamps, the reference clears its tile states on every run and uses the
    // fixed values 1 and 2.
    for (auto& col : state) std::fill(col.begin(), col.end(), 0);
    const int32_t open = 1, closed = 2;
    g[sx][sy] = 0;
    int32_t count = 1, items = 0;
    heap[1] = 1;
    itemX[1] = sx;
    itemY[1] = sy;
    // A tile is usable only if the tile itself and every footprint offset from it are walkable.
    const auto walkable = [&](int32_t a, int32_t b) {
      for (int32_t i = 0; i < u.m_nFootprintCount; ++i)
        if (!W(a + u.m_pFootprint[i].dx, b + u.m_pFootprint[i].dy)) return false;
      return W(a, b);
    };
    // Corner rule: a diagonal step from (x, y) by (dx, dy) needs (x + dx, y) and (x, y + dy)
    // walkable, and the same two tiles beside every footprint tile.
    const auto corner = [&](int32_t x, int32_t y, int32_t dx, int32_t dy) {
      if (!W(x + dx, y) || !W(x, y + dy)) return false;
      for (int32_t i = 0; i < u.m_nFootprintCount; ++i) {
        const int32_t fx = x + u.m_pFootprint[i].dx, fy = y + u.m_pFootprint[i].dy;
        if (!W(fx + dx, fy) || !W(fx, fy + dy)) return false;
      }
      return true;
    };
    for (;;) {
      if (count == 0) return PATH_NONE;
      const int32_t x = itemX[heap[1]], y = itemY[heap[1]];
      state[x][y] = closed;
      --count;
      // Pop: the last item moves to the root and sinks; on equal F it still swaps down, and
      // between equal children the right one wins.
      heap[1] = heap[count + 1];
      for (int32_t v = 1;;) {
        const int32_t uu = v;
        if (2 * uu + 1 <= count) {
          if (F(uu) >= F(2 * uu)) v = 2 * uu;
          if (F(v) >= F(2 * uu + 1)) v = 2 * uu + 1;
        } else if (2 * uu <= count) {
          if (F(uu) >= F(2 * uu)) v = 2 * uu;
        }
        if (uu == v) break;
        std::swap(heap[uu], heap[v]);
      }
      for (int32_t b = y - 1; b <= y + 1; ++b) {
        for (int32_t a = x - 1; a <= x + 1; ++a) {
          // Skips tiles off the map, and every neighbour of a unit with no footprint tiles, so
          // such a unit never moves.
          if (a < 0 || a >= w.m_nColumns || b < 0 || b >= w.m_nRows || u.m_nFootprintCount == 0) continue;
          if (state[a][b] == closed || !walkable(a, b)) continue;
          const bool diag = a != x && b != y;
          if (diag && !corner(x, y, a - x, b - y)) continue;
          const int32_t step = diag ? w.m_nDiagonalCost : w.m_nStraightCost;
          if (state[a][b] != open) {
            const int32_t item = ++items;
            int32_t m = count + 1;
            heap[m] = item;
            itemX[item] = a;
            itemY[item] = b;
            g[a][b] = g[x][y] + step;
            // H is the Manhattan distance in tiles times the straight cost.
            costH[item] = (std::abs(a - tx) + std::abs(b - ty)) * w.m_nStraightCost;
            costF[item] = g[a][b] + costH[item];
            px[a][b] = x;
            py[a][b] = y;
            while (m != 1 && F(m) <= F(m / 2)) std::swap(heap[m], heap[m / 2]), m /= 2;
            ++count;
            state[a][b] = open;
          } else if (g[x][y] + step < g[a][b]) {
            px[a][b] = x;
            py[a][b] = y;
            g[a][b] = g[x][y] + step;
            int32_t m = 1;
            while (!(itemX[heap[m]] == a && itemY[heap[m]] == b)) ++m;
            costF[heap[m]] = g[a][b] + costH[heap[m]];
            while (m != 1 && F(m) < F(m / 2)) std::swap(heap[m], heap[m / 2]), m /= 2;
          }
        }
      }
      // The search stops once the target is opened, not when it is closed.
      if (state[tx][ty] == open) break;
    }
    std::vector<int32_t> back;
    // Walks parents back from the target, inserting at the front, so steps run from the first move
    // to the target and leave out the start.
    for (int32_t x = tx, y = ty; x != sx || y != sy;) {
      back.insert(back.begin(), {x, y});
      // The parent's x is kept aside because reading the parent's y still needs the current x.
      const int32_t nx = px[x][y];
      y = py[x][y];
      x = nx;
    }
    steps = back;
    return PATH_FOUND;
  }
};

TEST(FindPath, SamePathsAsThePlainHeapWithItsTieRules) {
  // Tile shapes with uneven costs make many equal F values; footprints of one to three tiles.
  const int32_t tiles[][2] = {{10, 10}, {10, 20}, {20, 10}, {1, 1}, {7, 3}};
  const std::vector<std::vector<AIFootprintTile>> footprints = {
      kOne, kTwoWide, {{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}}, {{-1, 0, 0, 0}, {0, 0, 0, 0}}};
  uint32_t seed = 12345;
  const auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  int32_t found = 0, compared = 0;
  for (int32_t round = 0; round < 60; ++round) {
    // Tile shapes cycle every five rounds; maps get 8 to 27 columns and rows.
    const int32_t tw = tiles[round % 5][0], th = tiles[round % 5][1];
    const int32_t columns = 8 + static_cast<int32_t>(next(20)), rows = 8 + static_cast<int32_t>(next(20));
    CPathWorld w;
    ASSERT_TRUE(w.CreateMap(columns * tw, rows * th, tw, th));
    // Up to 34 percent of the tiles are blocked, about one in ten of them with value 2 instead of
    // 1.
    const uint32_t density = next(35);
    for (int32_t x = 0; x < columns; ++x)
      for (int32_t y = 0; y < rows; ++y)
        if (next(100) < density) w.SetTile(x, y, next(10) == 0 ? 2 : 1);
    const auto& fp = footprints[static_cast<size_t>(round) % footprints.size()];
    const AIUnitDesc desc{0, 0, static_cast<int32_t>(fp.size()), fp.data()};
    const int32_t unit = w.AddUnit(0, &desc);
    Reference ref(w);
    for (int32_t k = 0; k < 40; ++k) {
      const int32_t sx = static_cast<int32_t>(next(static_cast<uint32_t>(columns))) * tw + tw / 2;
      const int32_t sy = static_cast<int32_t>(next(static_cast<uint32_t>(rows))) * th + th / 2;
      const int32_t tx = static_cast<int32_t>(next(static_cast<uint32_t>(columns))) * tw + tw / 2;
      const int32_t ty = static_cast<int32_t>(next(static_cast<uint32_t>(rows))) * th + th / 2;
      // The module searches even when the comparison is skipped, so its stamp and unit state carry
      // every search into the next.
      const int32_t got = w.FindPath(unit, sx, sy, tx, ty);
      if (sx / tw == tx / tw && sy / th == ty / th) continue;
      // A target tile of value 1 is refused without a search, which the reference does not model.
      if (w.GetTile(tx / tw, ty / th) == 1) continue;
      std::vector<int32_t> expected;
      // The reference works in tile coordinates.
      const int32_t want = ref.Run(*w.GetUnit(unit), sx / tw, sy / th, tx / tw, ty / th, expected);
      ASSERT_EQ(got, want) << "round " << round << " search " << k;
      if (got == PATH_FOUND) {
        const CPathUnit& u = *w.GetUnit(unit);
        ASSERT_EQ(std::vector<int32_t>(u.m_pnPathSteps, u.m_pnPathSteps + 2 * u.m_nPathLength), expected)
            << "round " << round << " search " << k;
        ++found;
      }
      ++compared;
    }
  }
  // Enough searches must be compared, and enough of them found, for the check to mean something.
  EXPECT_GT(found, 300);
  EXPECT_GT(compared, 1500);
}

}  // namespace
