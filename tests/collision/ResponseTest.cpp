#include <gtest/gtest.h>

#include "game/collision/CollisionResponse.h"

namespace {

struct ResponseCase {
  const char* name;
  CVector2D u1, u2, p1, p2;
  CVector2D wantU1, wantU2, wantP1, wantP2;
};

void ExpectVec(const CVector2D& got, const CVector2D& want, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_FLOAT_EQ(got.x, want.x);
  EXPECT_FLOAT_EQ(got.y, want.y);
}

TEST(CollisionResponse, ExchangesNormalPartsDampsAndSeparates) {
  const ResponseCase cases[] = {
      {"head-on", {10, 0}, {-10, 0}, {0, 0}, {5, 0}, {-9, 0}, {9, 0}, {-0.5f, 0}, {5.5f, 0}},
      {"glancing", {10, 5}, {0, 0}, {0, 0}, {0, 4}, {9, 0}, {0, 4.5f}, {0, -1}, {0, 5}},
      // Along the diagonal: the normal parts swap, the tangential parts stay.
      {"diagonal", {2, 0}, {0, 0}, {10, 10}, {13, 13}, {0.9f, -0.9f}, {0.9f, 0.9f},
       {11.5f - 2.12132034f, 11.5f - 2.12132034f}, {11.5f + 2.12132034f, 11.5f + 2.12132034f}},
      // Coincident balls: no direction, so both stop and both sit on the common point.
      {"coincident", {7, -3}, {1, 2}, {40, 50}, {40, 50}, {0, 0}, {0, 0}, {40, 50}, {40, 50}},
  };
  CCollisionResponse response;  // reused: nothing may carry over from one call to the next
  for (const ResponseCase& c : cases) {
    SCOPED_TRACE(c.name);
    CVector2D u1 = c.u1, u2 = c.u2, p1 = c.p1, p2 = c.p2;
    response.Respond(u1, u2, p1, p2);
    ExpectVec(u1, c.wantU1, "u1");
    ExpectVec(u2, c.wantU2, "u2");
    ExpectVec(p1, c.wantP1, "p1");
    ExpectVec(p2, c.wantP2, "p2");
  }
}

TEST(CollisionResponse, AnsweringFromBothSidesUsesTheFirstResult) {
  // The world answers a pair twice when both balls are still marked: the second call sees
  // what the first left (already separated, velocities swapped back and damped again).
  CCollisionResponse response;
  CVector2D u1(10, 0), u2(-10, 0), p1(0, 0), p2(5, 0);
  response.Respond(u1, u2, p1, p2);
  response.Respond(u2, u1, p2, p1);
  EXPECT_FLOAT_EQ(u1.x, 8.1f);
  EXPECT_FLOAT_EQ(u2.x, -8.1f);
  EXPECT_FLOAT_EQ(p1.x, -0.5f);
  EXPECT_FLOAT_EQ(p2.x, 5.5f);
  EXPECT_FLOAT_EQ(p2.x - p1.x, 6.0f);
}

}  // namespace
