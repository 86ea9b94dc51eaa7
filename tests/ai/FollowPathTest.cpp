/*
 * Tests how FollowPath moves a unit along the path its last FindPath stored. Each call passes the
 * unit's position and a radius. The first call after a search moves to step 1 wherever the unit
 * is. Later calls move one step only when the position lies strictly within the radius of the
 * current waypoint on both axes, and the waypoint is the centre of that step's tile. Past the last
 * step the unit turns idle, and a unit without a path takes the given position as its waypoint.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "modules/ai/PathWorld.h"
#include "tests/ai/AITestSupport.h"

namespace {

// One FollowPath call: the position and radius passed, then the unit's state expected after it.
struct Call {
  int32_t x, y, radius;
  int32_t position, nextX, nextY, status;  // expected afterwards
};

// The unit has searched from (5, 5) to (25, 5) on tiles of 10 x 10: path (1, 0), (2, 0),
// status PATH_FOUND, position 0.
void RunCalls(const char* name, const std::vector<Call>& calls) {
  SCOPED_TRACE(name);
  aitest::World t;
  ASSERT_EQ(t.world.FindPath(t.unit, 5, 5, 25, 5), PATH_FOUND);
  ASSERT_EQ(t.Steps(), (std::vector<int32_t>{1, 0, 2, 0}));
  ASSERT_EQ(t.U().m_nPathPosition, 0);
  // All calls go to the same unit, so each row starts from the state the previous row left.
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call& c = calls[i];
    SCOPED_TRACE(testing::Message() << "call " << i << " at " << c.x << "," << c.y << " r " << c.radius);
    t.world.FollowPath(t.unit, c.x, c.y, c.radius);
    EXPECT_EQ(t.U().m_nPathPosition, c.position);
    EXPECT_EQ(t.U().m_nNextX, c.nextX);
    EXPECT_EQ(t.U().m_nNextY, c.nextY);
    EXPECT_EQ(t.U().m_nStatus, c.status);
    // Following never changes the number of steps, only where the unit stands on them.
    EXPECT_EQ(t.U().m_nPathLength, 2);
  }
}

TEST(FollowPath, WaypointAdvancesWithinTheRadiusOnBothAxes) {
  RunCalls("walk to the end", {{5, 5, 3, 1, 15, 5, PATH_FOUND},
                               {14, 5, 3, 2, 25, 5, PATH_FOUND},
                               {24, 6, 3, 2, 25, 5, PATH_IDLE},
                               {24, 6, 3, 2, 24, 6, PATH_IDLE},
                               {90, 90, 3, 2, 90, 90, PATH_IDLE}});
  RunCalls("the first call heads for the first tile from anywhere", {{95, 95, 3, 1, 15, 5, PATH_FOUND}});
  // (12, 5) is 3 from 15 and stays; (13, 7) is 2 from both 15 and 5 and advances.
  RunCalls("the radius is strict", {{5, 5, 3, 1, 15, 5, PATH_FOUND},
                                    {12, 5, 3, 1, 15, 5, PATH_FOUND},
                                    {15, 8, 3, 1, 15, 5, PATH_FOUND},
                                    {13, 7, 3, 2, 25, 5, PATH_FOUND}});
  RunCalls("both axes must be near",
           {{5, 5, 3, 1, 15, 5, PATH_FOUND}, {15, 50, 3, 1, 15, 5, PATH_FOUND}, {50, 5, 3, 1, 15, 5, PATH_FOUND}});
  // No distance is below a radius of 0 or less, so only the first call advances.
  RunCalls("radius 0 never finishes",
           {{5, 5, 0, 1, 15, 5, PATH_FOUND}, {15, 5, 0, 1, 15, 5, PATH_FOUND}, {15, 5, -4, 1, 15, 5, PATH_FOUND}});
  RunCalls("a huge radius walks one tile per call", {{5, 5, INT_MAX, 1, 15, 5, PATH_FOUND},
                                                     {INT_MIN, INT_MIN, INT_MAX, 1, 15, 5, PATH_FOUND},
                                                     {0, 0, INT_MAX, 2, 25, 5, PATH_IDLE}});
}

TEST(FollowPath, UnitsWithoutAPathStayWhereTheyAre) {
  aitest::World t;
  // Value 1 on the target tile makes the search refuse, so the unit holds no path.
  t.world.SetTile(9, 9, 1);
  ASSERT_EQ(t.world.FindPath(t.unit, 5, 5, 95, 95), PATH_NONE);
  for (const auto& p : {std::pair{1, 2}, std::pair{-7, 300}, std::pair{INT_MIN, INT_MAX}}) {
    t.world.FollowPath(t.unit, p.first, p.second, 3);
    EXPECT_EQ(t.U().m_nNextX, p.first);
    EXPECT_EQ(t.U().m_nNextY, p.second);
    EXPECT_EQ(t.U().m_nPathPosition, 0);
    EXPECT_EQ(t.U().m_nStatus, PATH_NONE);
  }
}

// On tiles of 15 the centre is 15x + 15 / 2 = 15x + 7: tile 1 gives 22, tile 2 gives 37.
TEST(FollowPath, TileCentresTruncate) {
  aitest::World t(150, 150, 15);
  ASSERT_EQ(t.world.FindPath(t.unit, 7, 7, 37, 7), PATH_FOUND);
  t.world.FollowPath(t.unit, 7, 7, 1);
  EXPECT_EQ(t.U().m_nNextX, 22);
  EXPECT_EQ(t.U().m_nNextY, 7);
  t.world.FollowPath(t.unit, 22, 7, 1);
  EXPECT_EQ(t.U().m_nNextX, 37);
}

TEST(FollowPath, PathsFromAnEarlierMapSurviveANewMap) {
  aitest::World t;
  ASSERT_EQ(t.world.FindPath(t.unit, 5, 5, 95, 95), PATH_FOUND);
  // A much coarser map: the old path's tiles lie beyond it, their centres are still computed.
  ASSERT_TRUE(t.world.CreateMap(1000, 1000, 500, 500));
  t.world.FollowPath(t.unit, 0, 0, 1);
  EXPECT_EQ(t.U().m_nPathPosition, 1);
  // Step 1 is still tile (1, 1), now centred at 500 + 250 = 750.
  EXPECT_EQ(t.U().m_nNextX, 750);
  ASSERT_TRUE(t.world.CreateMap(1 << 28, 1 << 27, 1 << 27, 1 << 27));
  t.world.FollowPath(t.unit, 0, 0, 1);  // not within the radius: stays at step 1
  EXPECT_EQ(t.U().m_nNextX, (1 << 27) + (1 << 26));
  t.world.FollowPath(t.unit, (1 << 27) + (1 << 26), (1 << 27) + (1 << 26), 1);
  EXPECT_EQ(t.U().m_nPathPosition, 2);
  // Step 2 is tile (2, 2): 2 * (1 << 27) + (1 << 26).
  EXPECT_EQ(t.U().m_nNextX, (1 << 28) + (1 << 26));
}

}  // namespace
