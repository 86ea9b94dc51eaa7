/*
 * Checks how CPathWorld builds its tile map, guards tile access, hands out unit slots, and how
 * CMoveableObject starts out. CreateMap takes world and tile sizes and derives the grid and the
 * step costs from them. A refused size keeps the old map, while a map too large, or a failed
 * allocation, leaves no map at all. Units fill the last empty slot or grow the list. FailingHeap
 * counts heap allocations or fails a chosen one, so each failure path can be run on its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "modules/ai/AIObjects.h"
#include "modules/ai/PathWorld.h"
#include "tests/ai/AITestSupport.h"

using aitest::FailingHeap;
using aitest::kOneTile;

namespace {

// World and tile sizes in, then the columns, rows and straight and diagonal step costs that
// CreateMap must derive from them.
struct MapCase {
  int32_t worldW, worldH, tileW, tileH;
  int32_t columns, rows, straight, diagonal;
};

// Sizes divide with truncation: 105 x 95 on 10 x 10 tiles gives 10 columns and 9 rows. A 0 x 0
// world is still accepted, with no columns or rows. Unequal tile sides give unequal costs: 10 x 20
// gives 15 and 18, 20 x 10 gives 15 and 24.
TEST(PathWorldMap, SizesAndStepCostsFollowFromTheTile) {
  const MapCase cases[] = {
      {100, 100, 10, 10, 10, 10, 10, 14}, {320, 320, 32, 32, 10, 10, 32, 44}, {150, 150, 15, 15, 10, 10, 15, 21},
      {7, 5, 1, 1, 7, 5, 1, 1},           {100, 100, 10, 20, 10, 5, 15, 18},  {100, 100, 20, 10, 5, 10, 15, 24},
      {105, 95, 10, 10, 10, 9, 10, 14},   {0, 0, 10, 10, 0, 0, 10, 14},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.worldW << "x" << c.worldH << " tiles " << c.tileW << "x" << c.tileH);
    CPathWorld w;
    ASSERT_TRUE(w.CreateMap(c.worldW, c.worldH, c.tileW, c.tileH));
    EXPECT_EQ(w.m_nColumns, c.columns);
    EXPECT_EQ(w.m_nRows, c.rows);
    EXPECT_EQ(w.m_nStraightCost, c.straight);
    EXPECT_EQ(w.m_nDiagonalCost, c.diagonal);
    // Every valid cell, the column and row beyond the map included, reads 0 (free).
    for (int32_t x = 0; x <= c.columns; ++x)
      for (int32_t y = 0; y <= c.rows; ++y) ASSERT_EQ(w.GetTile(x, y), 0) << x << "," << y;
  }
}

// Before any CreateMap, every read reports blocked (1) and writes are dropped. The list stamp
// starts at 10 and the step costs at 10 and 14.
TEST(PathWorldMap, NewWorldHasNoUnitsNoMapAndDefaultCosts) {
  CPathWorld w;
  EXPECT_EQ(w.m_units.GetSize(), 0);
  EXPECT_EQ(w.m_nStamp, 10);
  EXPECT_EQ(w.m_nStraightCost, 10);
  EXPECT_EQ(w.m_nDiagonalCost, 14);
  EXPECT_FALSE(w.HasMap());
  EXPECT_EQ(w.GetTile(0, 0), 1);
  w.SetTile(0, 0, 0);  // nothing to write into
  EXPECT_FALSE(w.IsWalkable(0, 0));
}

TEST(PathWorldMap, TilesOutsideTheValidCellsReadBlockedAndAreNeverWritten) {
  aitest::World t(105, 95, 10);  // 10 columns, 9 rows
  CPathWorld& w = t.world;
  // Coordinates are (column, row), so blocking (3, 4) leaves (4, 3) free.
  w.SetTile(3, 4, 1);
  EXPECT_EQ(w.GetTile(3, 4), 1);
  EXPECT_FALSE(w.IsWalkable(3, 4));
  EXPECT_TRUE(w.IsWalkable(4, 3));
  // The cells one beyond the last column and row exist but are never walkable.
  w.SetTile(10, 9, 5);
  EXPECT_EQ(w.GetTile(10, 9), 5);
  EXPECT_FALSE(w.IsWalkable(10, 0));
  EXPECT_FALSE(w.IsWalkable(0, 9));

  // A snapshot of every walk byte shows that the out-of-range writes below change nothing, not
  // even the extra column and row.
  const std::vector<int8_t> before(w.m_walk.GetData(), w.m_walk.GetData() + w.m_walk.GetCount());
  // Just past the extra column (11) and row (10), negatives, and the int extremes, whose index
  // arithmetic must not land inside the grid.
  const int32_t outside[][2] = {{-1, 0}, {0, -1}, {11, 0}, {0, 10}, {INT_MIN, INT_MIN}, {INT_MAX, 3}, {3, INT_MAX}};
  for (const auto& p : outside) {
    w.SetTile(p[0], p[1], 7);
    EXPECT_EQ(w.GetTile(p[0], p[1]), 1) << p[0] << "," << p[1];
    EXPECT_FALSE(w.IsWalkable(p[0], p[1]));
  }
  const std::vector<int8_t> after(w.m_walk.GetData(), w.m_walk.GetData() + w.m_walk.GetCount());
  EXPECT_EQ(before, after);
}

// Zero or negative tile sizes and negative world sizes are refused. Refusal keeps the previous 10
// x 10 map, its blocked tile, and a working search.
TEST(PathWorldMap, BadSizesAreRefusedAndTheMapStays) {
  const int32_t bad[][4] = {{100, 100, 0, 10}, {100, 100, 10, 0},   {100, 100, -10, 10}, {100, 100, 10, INT_MIN},
                            {-1, 100, 10, 10}, {100, -100, 10, 10}, {INT_MIN, 0, 1, 1}};
  aitest::World t;
  t.world.SetTile(3, 4, 1);
  // Proves the map is searchable before the refusals, so the search after each refusal compares
  // like with like.
  ASSERT_EQ(t.world.FindPath(t.unit, 5, 5, 95, 5), PATH_FOUND);
  for (const auto& b : bad) {
    SCOPED_TRACE(testing::Message() << b[0] << " " << b[1] << " " << b[2] << " " << b[3]);
    EXPECT_FALSE(t.world.CreateMap(b[0], b[1], b[2], b[3]));
    EXPECT_TRUE(t.world.HasMap());
    EXPECT_EQ(t.world.m_nColumns, 10);
    EXPECT_EQ(t.world.m_nRows, 10);
    EXPECT_EQ(t.world.m_nTileWidth, 10);
    EXPECT_EQ(t.world.GetTile(3, 4), 1);
    EXPECT_EQ(t.world.FindPath(t.unit, 5, 5, 95, 95), PATH_FOUND);
  }
}

TEST(PathWorldMap, MapsTooLargeToAddressOrCostLeaveNoMap) {
  // Too many tiles; step costs whose path sums would not fit 32 bits.
  const int32_t huge[][4] = {{INT_MAX, INT_MAX, 1, 1},
                             {INT_MAX, INT_MAX, 1 << 24, 1 << 24},
                             {INT_MAX, 1, 1, 1},
                             {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
                             // no rows or no columns, but grids of 2^31 cells
                             {INT_MAX, 5, 1, 10},
                             {5, INT_MAX, 10, 1}};
  for (const auto& h : huge) {
    SCOPED_TRACE(testing::Message() << h[0] << " " << h[1] << " " << h[2] << " " << h[3]);
    aitest::World t;
    EXPECT_FALSE(t.world.CreateMap(h[0], h[1], h[2], h[3]));
    EXPECT_FALSE(t.world.HasMap());
    EXPECT_EQ(t.world.GetTile(0, 0), 1);
    // With no map, FindPath answers PATH_NONE before the unit's status changes from idle.
    EXPECT_EQ(t.world.FindPath(t.unit, 5, 5, 15, 5), PATH_NONE);
    EXPECT_EQ(t.U().m_nStatus, PATH_IDLE);  // the search refused without touching the unit
    // The world still takes a sound map afterwards.
    EXPECT_TRUE(t.world.CreateMap(100, 100, 10, 10));
    EXPECT_EQ(t.world.FindPath(t.unit, 5, 5, 95, 5), PATH_FOUND);
  }
}

// A first run with a counting heap that never fails learns how many allocations CreateMap makes.
// Each of those allocations is then failed in turn. Unlike a bad size, a failure here discards the
// old 100 x 100 map, and the world reads blocked everywhere.
TEST(PathWorldMap, EveryFailedAllocationOfCreateMapLeavesNoMapAndNoLeak) {
  int32_t allocations = 0;
  {
    FailingHeap counting(-1);
    CPathWorld w;
    ASSERT_TRUE(w.CreateMap(100, 100, 10, 10));
    allocations = FailingHeap::Count();
  }
  ASSERT_GE(allocations,
            8);  // cell grid and list states (table and data each), nodes, heap positions, heap, walkable bytes
  for (int32_t n = 0; n < allocations; ++n) {
    SCOPED_TRACE(n);
    aitest::World t;
    t.world.SetTile(2, 2, 1);
    {
      FailingHeap failing(n);
      EXPECT_FALSE(t.world.CreateMap(200, 200, 10, 10));
    }
    EXPECT_FALSE(t.world.HasMap());
    EXPECT_EQ(t.world.GetTile(2, 2), 1);
    EXPECT_EQ(t.world.FindPath(t.unit, 5, 5, 15, 5), PATH_NONE);
    // With no map, FollowPath sets no waypoint, so m_nNextX stays 0.
    t.world.FollowPath(t.unit, 5, 5, 3);
    EXPECT_EQ(t.U().m_nNextX, 0);
  }
}

// A removed slot reads null and is refilled before the list grows; the other records keep their
// indexes.
TEST(PathWorldUnits, FreedSlotsAreReusedAndOtherIndexesStay) {
  CPathWorld w;
  std::vector<AIUnitDesc> descs;
  for (int32_t i = 0; i < 4; ++i) descs.push_back(AIUnitDesc{100 + i, 200 + i, 1, kOneTile});
  EXPECT_EQ(w.AddUnit(0, &descs[0]), 0);
  EXPECT_EQ(w.AddUnit(0, &descs[1]), 1);
  EXPECT_EQ(w.AddUnit(0, &descs[2]), 2);
  EXPECT_FALSE(w.RemoveUnit(1));
  EXPECT_EQ(w.GetUnit(1), nullptr);
  EXPECT_FALSE(w.RemoveUnit(1));  // an empty slot stays empty
  EXPECT_EQ(w.AddUnit(0, &descs[3]), 1);
  EXPECT_EQ(w.GetUnit(0)->m_nDescA, 100);
  EXPECT_EQ(w.GetUnit(1)->m_nDescA, 103);
  EXPECT_EQ(w.GetUnit(2)->m_nDescB, 202);

  // With slots 1 and 3 of four empty, the last empty slot is taken.
  EXPECT_EQ(w.AddUnit(0, &descs[0]), 3);
  EXPECT_FALSE(w.RemoveUnit(1));
  EXPECT_FALSE(w.RemoveUnit(3));
  // Slots 1 and 3 are empty, so 3 (the last) is filled first, then 1, then the list appends index
  // 4, for five slots.
  EXPECT_EQ(w.AddUnit(0, &descs[2]), 3);
  EXPECT_EQ(w.AddUnit(0, &descs[2]), 1);
  EXPECT_EQ(w.AddUnit(0, &descs[2]), 4);
  EXPECT_EQ(w.m_units.GetSize(), 5);
}

// Random adds and removes against the plain rule (scan every slot from 0, take the last empty
// one, else append): every index returned, every record in its slot, across the list's growth
// and the free-slot words filling and emptying (runs of removals near multiples of 64).
TEST(PathWorldUnits, ChurnGivesTheIndexesOfTheFullScan) {
  CPathWorld w;
  std::vector<AIUnitDesc> descs;
  for (int32_t i = 0; i < 64; ++i) descs.push_back(AIUnitDesc{i, -i, 1, kOneTile});
  std::vector<const AIUnitDesc*> model;  // the record's description per slot, null when empty
  uint32_t seed = 12345;
  // Fixed-seed linear congruential generator, so any failing round replays the same way.
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int32_t round = 0; round < 20000; ++round) {
    // Phases that grow, shrink and churn the list.
    const uint32_t phase = static_cast<uint32_t>(round / 2500) % 3;
    // Adds happen 8, 3 or 5 times in 10, by phase, so the list grows, shrinks and churns in turn.
    // An empty model always adds.
    const bool add = model.empty() || next(10) < (phase == 0 ? 8u : phase == 1 ? 3u : 5u);
    if (add) {
      const AIUnitDesc* desc = &descs[next(64)];
      int32_t expected = -1;
      // The rule under test: the highest empty index wins, and with none the new record goes at
      // the end.
      for (size_t i = 0; i < model.size(); ++i)
        if (!model[i]) expected = static_cast<int32_t>(i);
      if (expected < 0) expected = static_cast<int32_t>(model.size());
      ASSERT_EQ(w.AddUnit(0, desc), expected) << "round " << round;
      if (expected == static_cast<int32_t>(model.size()))
        model.push_back(desc);
      else
        model[static_cast<size_t>(expected)] = desc;
    } else {
      // Mostly a random slot; sometimes a run of slots around a word boundary.
      const int32_t size = static_cast<int32_t>(model.size());
      int32_t first = static_cast<int32_t>(next(static_cast<uint32_t>(size))), count = 1;
      if (next(20) == 0) {
        // A run of 7 slots from 64k - 3 to 64k + 3, clamped at 0, crosses a 64-slot word boundary.
        first = std::max(0, static_cast<int32_t>(next(static_cast<uint32_t>(size / 64 + 1))) * 64 - 3);
        count = 7;
      }
      // The run is cut at the list's end; removing an already empty slot is allowed.
      for (int32_t i = first; i < std::min(size, first + count); ++i) {
        EXPECT_FALSE(w.RemoveUnit(i));
        model[static_cast<size_t>(i)] = nullptr;
      }
    }
  }
  ASSERT_EQ(w.m_units.GetSize(), static_cast<int32_t>(model.size()));
  for (size_t i = 0; i < model.size(); ++i) {
    const CPathUnit* u = w.GetUnit(static_cast<int32_t>(i));
    ASSERT_EQ(u != nullptr, model[i] != nullptr) << i;
    if (u) {
      EXPECT_EQ(u->m_nDescA, model[i]->descA) << i;
    }
  }
}

// The record copies the two description values and the count, but keeps the caller's footprint
// pointer rather than a copy of the tiles.
TEST(PathWorldUnits, NewRecordCopiesTheDescriptionAndPointsAtTheCallersFootprint) {
  CPathWorld w;
  const AIFootprintTile two[] = {{0, 0, 9, 9}, {1, 0, 9, 9}};
  const AIUnitDesc desc{7, -8, 2, two};
  const int32_t i = w.AddUnit(12345, &desc);
  const CPathUnit* u = w.GetUnit(i);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->m_nPathLength, 0);
  EXPECT_EQ(u->m_nPathPosition, 0);
  EXPECT_EQ(u->m_pnPathSteps, nullptr);
  EXPECT_EQ(u->m_nStatus, PATH_IDLE);
  EXPECT_EQ(u->m_nNextX, 0);
  EXPECT_EQ(u->m_nNextY, 0);
  EXPECT_EQ(u->m_nDescA, 7);
  EXPECT_EQ(u->m_nDescB, -8);
  EXPECT_EQ(u->m_nFootprintCount, 2);
  EXPECT_EQ(u->m_pFootprint, two);
}

// Index 1 is an emptied slot and 2 is one past the end; both are bad, like the negatives and
// extremes.
TEST(PathWorldUnits, BadIndexesAndBadDescriptionsChangeNothing) {
  CPathWorld w;
  const AIUnitDesc desc{1, 2, 1, kOneTile};
  ASSERT_EQ(w.AddUnit(0, &desc), 0);
  ASSERT_EQ(w.AddUnit(0, &desc), 1);
  w.RemoveUnit(1);
  for (int32_t bad : {-1, 1, 2, INT_MAX, INT_MIN}) {
    EXPECT_EQ(w.GetUnit(bad), nullptr) << bad;
    EXPECT_FALSE(w.RemoveUnit(bad)) << bad;
  }
  EXPECT_EQ(w.m_units.GetSize(), 2);
  ASSERT_NE(w.GetUnit(0), nullptr);
  // A null description is refused, and the empty slot 1 stays empty for the next add.
  EXPECT_EQ(w.AddUnit(0, nullptr), -1);
  EXPECT_EQ(w.GetUnit(1), nullptr);
  // A null footprint with a positive count makes a unit that cannot move.
  const AIUnitDesc noFootprint{0, 0, 3, nullptr};
  // Reuses slot 1; the count of 3 drops to 0 because there are no footprint tiles.
  const int32_t i = w.AddUnit(0, &noFootprint);
  ASSERT_EQ(i, 1);
  EXPECT_EQ(w.GetUnit(i)->m_nFootprintCount, 0);
}

TEST(PathWorldUnits, FailedAllocationsReturnMinusOneAndChangeNothing) {
  CPathWorld w;
  const AIUnitDesc desc{0, 0, 1, kOneTile};
  {
    // Failing allocation 0, the unit record, leaves the list empty.
    FailingHeap failing(0);  // the record
    EXPECT_EQ(w.AddUnit(0, &desc), -1);
  }
  EXPECT_EQ(w.m_units.GetSize(), 0);
  for (int32_t i = 0; i < 16; ++i) ASSERT_EQ(w.AddUnit(0, &desc), i);
  {
    // Allocation 0 (the record) succeeds and allocation 1 (growing past 16 slots) fails. The list
    // stays at 16 and takes index 16 on the next try.
    FailingHeap failing(1);  // the record succeeds, the list's growth from 16 slots fails
    EXPECT_EQ(w.AddUnit(0, &desc), -1);
  }
  EXPECT_EQ(w.m_units.GetSize(), 16);
  EXPECT_EQ(w.AddUnit(0, &desc), 16);
}

// A new object holds one reference. SetStep(0.5) with speed 6 gives a step of 3.0, the product of
// the two.
TEST(AIObjects, ConstructionSetsTheDocumentedFields) {
  CMoveableObject* a = new CMoveableObject();
  CMoveableObject* b = new CMoveableObject();
  EXPECT_EQ(a->m_nBase0, 0);
  EXPECT_EQ(a->m_nBase1, 0);
  EXPECT_EQ(a->m_nBase2, 0);
  EXPECT_EQ(a->m_nBase3, -1);
  EXPECT_EQ(a->m_nBase4, -1);
  EXPECT_EQ(a->m_nMove0, 0);
  EXPECT_EQ(a->m_nMove1, 0);
  EXPECT_EQ(a->m_nSpeed, 0);
  b->m_nSpeed = 6;
  a->CopySpeed(*b);
  EXPECT_EQ(a->m_nSpeed, 6);
  a->SetStep(0.5f);
  EXPECT_FLOAT_EQ(a->m_fStep, 3.0f);
  EXPECT_EQ(a->GetRefCount(), 1);
  EXPECT_EQ(a->AddRef(), 2);
  EXPECT_EQ(a->Release(), 1);
  EXPECT_EQ(a->Release(), 0);
  EXPECT_EQ(b->Release(), 0);
}

}  // namespace
