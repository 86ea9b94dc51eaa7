#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>

#include "game/collision/CollisionResponse.h"
#include "tests/collision/PlainResponse.h"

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
      {"diagonal",
       {2, 0},
       {0, 0},
       {10, 10},
       {13, 13},
       {0.9f, -0.9f},
       {0.9f, 0.9f},
       {11.5f - 2.12132034f, 11.5f - 2.12132034f},
       {11.5f + 2.12132034f, 11.5f + 2.12132034f}},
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

float FromBits(uint32_t nBits) {
  float f;
  std::memcpy(&f, &nBits, 4);
  return f;
}

uint32_t BitsOf(float f) {
  uint32_t n;
  std::memcpy(&n, &f, 4);
  return n;
}

// The bit patterns of both velocities and both positions.
std::array<uint32_t, 8> BitsOf(const CVector2D& u1, const CVector2D& u2, const CVector2D& p1, const CVector2D& p2) {
  return {BitsOf(u1.x), BitsOf(u1.y), BitsOf(u2.x), BitsOf(u2.y),
          BitsOf(p1.x), BitsOf(p1.y), BitsOf(p2.x), BitsOf(p2.y)};
}

TEST(CollisionResponse, TinyKernelIsTheOneChosenOrSse2sWhereTheProcessorLacksIt) {
  EXPECT_EQ(CCollisionResponse(ETinyKernel::Sse2).GetTinyKernel(), ETinyKernel::Sse2);
  EXPECT_TRUE(CCollisionResponse::RunsTinyKernel(ETinyKernel::Sse2));
  EXPECT_TRUE(CCollisionResponse::RunsTinyKernel(ETinyKernel::Auto));
  const ETinyKernel eBest =
      CCollisionResponse::RunsTinyKernel(ETinyKernel::Avx2) ? ETinyKernel::Avx2 : ETinyKernel::Sse2;
  EXPECT_EQ(CCollisionResponse(ETinyKernel::Avx2).GetTinyKernel(), eBest);
  EXPECT_EQ(CCollisionResponse(ETinyKernel::Auto).GetTinyKernel(), eBest);
  EXPECT_EQ(CCollisionResponse().GetTinyKernel(), eBest);
}

// Velocities below the smallest normal float are answered on doubles: the float results bit
// for bit all the same, by every code the processor can run. Every 16th case is a ball answered
// against itself (both sides the same velocity and position), as the world answers a ball that
// is its own partner.
TEST(CollisionResponse, VelocitiesBelowTheSmallestNormalFloatGiveTheFloatResultsBitForBit) {
  for (const ETinyKernel eKernel : {ETinyKernel::Sse2, ETinyKernel::Avx2}) {
    if (!CCollisionResponse::RunsTinyKernel(eKernel)) {
      ASSERT_EQ(eKernel, ETinyKernel::Avx2);
      continue;  // the processor lacks AVX2
    }
    SCOPED_TRACE(eKernel == ETinyKernel::Avx2 ? "AVX2" : "SSE2");
    std::mt19937 rng(12345);
    // Velocity components: below 2^-126 of every size (one step, a few steps, the largest, in
    // between), signed zeros, and now and then the smallest normal ones.
    const auto component = [&]() -> float {
      const uint32_t nSign = (rng() & 1u) << 31;
      switch (rng() % 8) {
        case 0: return FromBits(nSign);
        case 1: return FromBits(nSign | (1u + rng() % 4u));
        case 2: return FromBits(nSign | (0x007fffffu - rng() % 4u));
        case 3: return FromBits(nSign | 0x00800000u | (rng() & 0x007fffffu));
        default: return FromBits(nSign | (rng() & 0x007fffffu));
      }
    };
    // Offsets of the second ball: any direction, along an axis, coincident.
    const auto offset = [&]() -> CVector2D {
      std::uniform_real_distribution<float> d(-6.0f, 6.0f);
      switch (rng() % 6) {
        case 0: return CVector2D(d(rng), 0.0f);
        case 1: return CVector2D(0.0f, -0.0f);
        case 2: return CVector2D(-0.0f, d(rng));
        default: return CVector2D(d(rng), d(rng));
      }
    };
    std::uniform_real_distribution<float> field(0.0f, 1200.0f);
    CCollisionResponse response(eKernel);
    // Values about 2^-127, just below and above, u1 across a near-diagonal normal and u2 along
    // it: the largest sums, beyond the smallest normal float.
    const auto nearLargest = [&](uint32_t nSign) { return FromBits(nSign | (0x00400000u + rng() % 64u - 32u)); };
    std::uniform_real_distribution<float> diagonal(1.0f, 4.0f), skew(-0.01f, 0.01f);
    for (int i = 0; i < 800000; ++i) {
      const CVector2D p1(field(rng), field(rng));
      CVector2D u1, u2, p2;
      if (i % 2 == 1) {
        u1 = CVector2D(nearLargest(0x80000000u), nearLargest(0));
        u2 = CVector2D(nearLargest(0), nearLargest(0));
        const float d = diagonal(rng);
        p2 = p1 + CVector2D(d, d + skew(rng));
      } else {
        u1 = CVector2D(component(), component());
        u2 = CVector2D(component(), component());
        p2 = p1 + offset();
      }
      std::array<uint32_t, 8> want, got;
      if (i % 16 == 0) {
        CVector2D wantU = u1, wantP = p1, gotU = u1, gotP = p1;
        PlainRespond(wantU, wantU, wantP, wantP);
        response.Respond(gotU, gotU, gotP, gotP);
        want = BitsOf(wantU, wantU, wantP, wantP);
        got = BitsOf(gotU, gotU, gotP, gotP);
      } else {
        CVector2D wantU1 = u1, wantU2 = u2, wantP1 = p1, wantP2 = p2;
        PlainRespond(wantU1, wantU2, wantP1, wantP2);
        CVector2D gotU1 = u1, gotU2 = u2, gotP1 = p1, gotP2 = p2;
        response.Respond(gotU1, gotU2, gotP1, gotP2);
        want = BitsOf(wantU1, wantU2, wantP1, wantP2);
        got = BitsOf(gotU1, gotU2, gotP1, gotP2);
      }
      for (int k = 0; k < 8; ++k)
        ASSERT_EQ(got[k], want[k]) << "output " << k << " of case " << i << ": u1 (" << BitsOf(u1.x) << ", "
                                   << BitsOf(u1.y) << ") u2 (" << BitsOf(u2.x) << ", " << BitsOf(u2.y) << ")";
    }
  }
}

}  // namespace
