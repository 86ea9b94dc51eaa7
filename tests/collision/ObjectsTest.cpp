/*
 * Tests the ball object's motion, bounds box and vector helpers, then the slab pool that every
 * `new CBall_Object` draws from. Motion is checked against hand-worked cases and bit for bit
 * against `PlainMove`, a local reference written out in full. The pool is process-wide state
 * shared by every test here, so each pool test first asserts that no slot is in use and ends by
 * releasing all its balls. `GetPoolStats` is how the tests see slab and slot counts change as
 * balls are made, released and refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <set>
#include <vector>

#include "game/collision/GameObjects.h"
#include "tests/platform/FailingNew.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the address sanitizer through `__has_feature`, GCC through `__SANITIZE_ADDRESS__`;
// either sets the flag that enables the death test at the end.
#define OBJECTS_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(OBJECTS_TEST_ASAN)
// The guard keeps a build seen by both checks from defining the flag twice.
#define OBJECTS_TEST_ASAN 1
#endif

namespace {

// A ball released through its reference count, as the ball world does.
struct BallDeleter {
  // Balls are reference counted, so the owning pointer drops its one reference instead of
  // deleting.
  void operator()(CBall_Object* p) const { p->Release(); }
};
using BallPtr = std::unique_ptr<CBall_Object, BallDeleter>;

BallPtr MakeBall(float x, float y, float vx, float vy) {
  BallPtr ball(new CBall_Object);
  ball->SetPosition(CVector2D(x, y));
  ball->SetVelocity(CVector2D(vx, vy));
  return ball;
}

// A freshly made ball holds exactly one reference, the one `BallPtr` later drops.
TEST(BallObject, StartsUnmarkedAtRestWithoutPartner) {
  BallPtr ball(new CBall_Object);
  EXPECT_EQ(ball->GetRefCount(), 1);
  EXPECT_FALSE(ball->IsColliding());
  EXPECT_EQ(ball->GetPartner(), nullptr);
  EXPECT_EQ(ball->GetPosition().x, 0.0f);
  EXPECT_EQ(ball->GetPosition().y, 0.0f);
  EXPECT_EQ(ball->m_vVelocity.x, 0.0f);
  EXPECT_EQ(ball->m_vVelocity.y, 0.0f);
}

struct MoveCase {
  const char* name;
  CVector2D pos, vel;
  float elapsed;
  CVector2D wantPos, wantVel;
};

// Worked numbers: moving right at 10 for 0.05 from 1200 gives 1200.5, past the right wall, so x
// resets to 1199 and the speed flips. Moving up at 35 for 2 from 100 gives 30, under the top wall,
// so y becomes 61. A speed of -500 is clamped to -50 before the step, so 5 becomes -45, then 1,
// with the speed flipped to 50.
TEST(BallObject, MoveClampsSpeedAndBouncesOffTheFixedWalls) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  const MoveCase cases[] = {
      {"right wall exactly is inside", {1200.0f, 500.0f}, {0, 0}, 0.1f, {1200.0f, 500.0f}, {0, 0}},
      {"beyond right wall", {1200.0f, 500.0f}, {10, 0}, 0.05f, {1199.0f, 500.0f}, {-10, 0}},
      {"left wall exactly is inside", {0.0f, 500.0f}, {0, 0}, 0.1f, {0.0f, 500.0f}, {0, 0}},
      {"beyond left wall", {0.0f, 500.0f}, {-1, 0}, 0.1f, {1.0f, 500.0f}, {1, 0}},
      {"speed limit", {500.0f, 500.0f}, {80, -70}, 1.0f, {550.0f, 450.0f}, {50, -50}},
      {"limit exactly kept", {500.0f, 500.0f}, {50, -50}, 0.5f, {525.0f, 475.0f}, {50, -50}},
      {"top wall", {500.0f, 100.0f}, {0, -35}, 2.0f, {500.0f, 61.0f}, {0, 35}},
      {"bottom wall", {500.0f, 899.5f}, {0, 20}, 0.5f, {500.0f, 899.0f}, {0, -20}},
      {"corner", {1199.0f, 899.0f}, {30, 30}, 1.0f, {1199.0f, 899.0f}, {-30, -30}},
      {"clamped before bouncing", {5.0f, 500.0f}, {-500, 0}, 1.0f, {1.0f, 500.0f}, {50, 0}},
      {"NaN frame time moves nothing", {300.0f, 300.0f}, {10, 10}, kNaN, {300.0f, 300.0f}, {10, 10}},
      {"infinite frame time moves nothing", {300.0f, 300.0f}, {0, 10}, kInf, {300.0f, 300.0f}, {0, 10}},
  };
  // Each case starts from a fresh ball, so no case sees another's state.
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    BallPtr ball = MakeBall(c.pos.x, c.pos.y, c.vel.x, c.vel.y);
    ball->Move(c.elapsed);
    EXPECT_FLOAT_EQ(ball->GetPosition().x, c.wantPos.x);
    EXPECT_FLOAT_EQ(ball->GetPosition().y, c.wantPos.y);
    EXPECT_FLOAT_EQ(ball->m_vVelocity.x, c.wantVel.x);
    EXPECT_FLOAT_EQ(ball->m_vVelocity.y, c.wantVel.y);
  }
}

// CBall_Object::Move as first written (speed limit, motion step, walls), the reference.
void PlainMove(CVector2D& pos, CVector2D& vel, float elapsed) {
  // Each axis is clamped on its own. A NaN speed fails both comparisons, so it passes through
  // unclamped.
  const float kMax = CBall_Object::kMaxSpeed;
  if (vel.x > kMax)
    vel.x = kMax;
  else if (vel.x < -kMax)
    vel.x = -kMax;
  if (vel.y > kMax)
    vel.y = kMax;
  else if (vel.y < -kMax)
    vel.y = -kMax;
  // A NaN or infinite frame time skips the step, but a finite negative one such as -0.5 still
  // moves the ball backwards.
  if (std::isfinite(elapsed)) pos += vel * elapsed;
  // The `else if` means a ball bounces off at most one wall per axis. It is put back one unit
  // inside, and a NaN position fails every comparison and stays put.
  if (pos.x < CBall_Object::kFieldMinX) {
    pos.x = CBall_Object::kFieldMinX + 1.0f;
    vel.x = -vel.x;
  } else if (pos.x > CBall_Object::kFieldMaxX) {
    pos.x = CBall_Object::kFieldMaxX - 1.0f;
    vel.x = -vel.x;
  }
  if (pos.y < CBall_Object::kFieldMinY) {
    pos.y = CBall_Object::kFieldMinY + 1.0f;
    vel.y = -vel.y;
  } else if (pos.y > CBall_Object::kFieldMaxY) {
    pos.y = CBall_Object::kFieldMaxY - 1.0f;
    vel.y = -vel.y;
  }
}

// Comparing raw bits tells -0.0 from +0.0 and lets NaN equal NaN, which float equality cannot.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// The grid has 12 speeds, 17 positions, 10 frame times and 2 axes, 4080 runs in all. Skipping a
// zero step shows up here: -0.0 plus 0.0 rounds to +0.0, so a ball at -0.0 must end at +0.0.
// Likewise a subnormal speed times 1 from 0 must leave a nonzero position.
TEST(BallObject, MoveGivesThePlainMoveBitForBitAlsoForTinyVelocities) {
  // Where the motion step might be left out: subnormal and tiny velocities against zero,
  // tiny, huge and infinite positions and long frames, on both axes.
  const float kDen = std::numeric_limits<float>::denorm_min();
  const float kInf = std::numeric_limits<float>::infinity();
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float vels[] = {0.0f,      -0.0f,      kDen,     -kDen,  1e-39f, -3e-38f,
                        0x1p-101f, -0x1p-100f, 0x1p-99f, 1e-20f, -7.5f,  kNaN};
  const float positions[] = {0.0f,  -0.0f, kDen,    -kDen,   0x1p-21f, 0x1p-20f, -0x1p-20f, 1e-10f, 1.0f,
                             60.0f, 61.0f, 617.25f, 1200.0f, 1e30f,    kInf,     -kInf,     kNaN};
  const float elapsed[] = {0.0f, 0.016f, 1.0f, 4096.0f, 0x1p39f, 0x1p40f, 0x1p60f, 3e38f, -0.5f, kInf};
  for (float v : vels)
    for (float p : positions)
      for (float dt : elapsed)
        for (int axis = 0; axis < 2; ++axis) {
          // The axis under test takes the value from the grid, while the other axis sits mid-field
          // with a subnormal speed that must survive the step.
          CVector2D pos = axis == 0 ? CVector2D(p, 500.0f) : CVector2D(600.0f, p);
          CVector2D vel = axis == 0 ? CVector2D(v, 1e-39f) : CVector2D(-1e-39f, v);
          BallPtr ball = MakeBall(pos.x, pos.y, vel.x, vel.y);
          ball->Move(dt);
          PlainMove(pos, vel, dt);
          SCOPED_TRACE(testing::Message() << "axis " << axis << " p " << p << " v " << v << " dt " << dt);
          // `ASSERT_EQ` stops at the first mismatch, which the trace above identifies, rather than
          // reporting thousands of failures.
          ASSERT_EQ(Bits(ball->GetPosition().x), Bits(pos.x));
          ASSERT_EQ(Bits(ball->GetPosition().y), Bits(pos.y));
          ASSERT_EQ(Bits(ball->m_vVelocity.x), Bits(vel.x));
          ASSERT_EQ(Bits(ball->m_vVelocity.y), Bits(vel.y));
        }
}

// At (100, 200) the box runs from the negated position to 5 beyond it: x from -100 to -95, y from
// -200 to -195.
TEST(BallObject, WorldBoxIsTheLocalBoxMirroredAtThePosition) {
  BallPtr ball = MakeBall(100.0f, 200.0f, 0, 0);
  const CRect2D* box = ball->UpdateBounds();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->fMinX, -100.0f);
  EXPECT_EQ(box->fMaxX, -95.0f);
  EXPECT_EQ(box->fMinY, -200.0f);
  EXPECT_EQ(box->fMaxY, -195.0f);
  // The box follows the position on the next update, through the position reference too.
  ball->GetPosition().x = 7.5f;
  box = ball->UpdateBounds();
  EXPECT_EQ(box->fMinX, -7.5f);
  EXPECT_EQ(box->fMaxX, -2.5f);
}

struct NormalizeCase {
  CVector2D in, want;
};

// A zero vector, positive or negative zero, normalises to zero rather than to NaN.
TEST(Vector2D, NormalizeGivesUnitLengthAndZeroForZero) {
  const NormalizeCase cases[] = {
      {{3, 4}, {0.6f, 0.8f}}, {{0.5f, 0}, {1, 0}}, {{0, 0}, {0, 0}}, {{0, -2}, {0, -1}}, {{-0.0f, 0}, {0, 0}}};
  for (const NormalizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.in.x << ", " << c.in.y << ")");
    const CVector2D copy = Normalized(c.in);
    EXPECT_FLOAT_EQ(copy.x, c.want.x);
    EXPECT_FLOAT_EQ(copy.y, c.want.y);
    EXPECT_FALSE(std::isnan(copy.x) || std::isnan(copy.y));
    CVector2D v = c.in;
    v.Normalize();
    EXPECT_FLOAT_EQ(v.x, c.want.x);
    EXPECT_FLOAT_EQ(v.y, c.want.y);
  }
  const CVector2D source(3, 4);
  Normalized(source);
  EXPECT_EQ(source.x, 3.0f);  // the copy is normalised, not the source
  EXPECT_EQ(Length(source), 5.0f);
  // Worked: 1*3 + 2*(-4) = -5.
  EXPECT_EQ(Dot(CVector2D(1, 2), CVector2D(3, -4)), -5.0f);
}

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// The mark starts the line (it sits just before the position), the position, the partner
// and the velocity end in it.
void ExpectHotFieldsInOneLine(CBall_Object* ball) {
  const std::uintptr_t line = Address(ball->GetHotFieldsAddress());
  EXPECT_EQ(line % 64, 0u);
  EXPECT_GE(Address(&ball->GetPosition()), line);
  // `&m_vVelocity + 1` is one past the velocity, so this checks that the velocity ends inside the
  // 64-byte line.
  EXPECT_LE(Address(&ball->m_vVelocity + 1), line + 64);
}

// Gives every ball its own position and velocity, read back by ExpectOwnValues: a slot handed
// out twice or balls overlapping show up as another ball's values.
void GiveOwnValues(const std::vector<CBall_Object*>& balls) {
  for (size_t i = 0; i < balls.size(); ++i) {
    const float f = static_cast<float>(i);
    balls[i]->SetPosition(CVector2D(f, -f));
    balls[i]->SetVelocity(CVector2D(f + 0.5f, -f - 0.5f));
    // Partners form a ring, and a lone ball is its own partner.
    balls[i]->SetPartner(balls[(i + 1) % balls.size()]);
    balls[i]->SetColliding(i % 2 == 0);
  }
}

void ExpectOwnValues(const std::vector<CBall_Object*>& balls) {
  for (size_t i = 0; i < balls.size(); ++i) {
    const float f = static_cast<float>(i);
    ASSERT_EQ(balls[i]->GetPosition().x, f) << i;
    ASSERT_EQ(balls[i]->GetPosition().y, -f) << i;
    ASSERT_EQ(balls[i]->m_vVelocity.x, f + 0.5f) << i;
    ASSERT_EQ(balls[i]->m_vVelocity.y, -f - 0.5f) << i;
    ASSERT_EQ(balls[i]->GetPartner(), balls[(i + 1) % balls.size()]) << i;
    ASSERT_EQ(balls[i]->IsColliding(), i % 2 == 0) << i;
    ASSERT_EQ(balls[i]->GetRefCount(), 1) << i;
  }
}

// Clearing the vector leaves no pointers to released balls behind.
void ReleaseAll(std::vector<CBall_Object*>& balls) {
  for (CBall_Object* b : balls) b->Release();
  balls.clear();
}

// Every ball holds its own values apart from the others; released, they leave the pool empty.
void ExpectDisjointThenEmptyThePool(std::vector<CBall_Object*>& balls) {
  GiveOwnValues(balls);
  ExpectOwnValues(balls);
  ReleaseAll(balls);
  // Zero slabs once no slot is used means an emptied slab is returned rather than kept.
  EXPECT_EQ(CBall_Object::GetPoolStats().nUsedSlots, 0u);
  EXPECT_EQ(CBall_Object::GetPoolStats().nSlabs, 0u);
}

TEST(BallPool, BallsMadeInARowAreNeighboursWithTheirHotFieldsInOneLine) {
  ASSERT_EQ(CBall_Object::GetPoolStats().nUsedSlots, 0u) << "every earlier test released its balls";
  EXPECT_EQ(CBall_Object::GetPoolStats().nSlabs, 0u) << "empty slabs go back to the heap";
  // Two full slabs plus 10 slots forces a third slab.
  const size_t n = 2 * CBall_Object::kSlotsPerSlab + 10;  // three slabs
  std::vector<CBall_Object*> balls;
  // Plain and nothrow `new` alternate, so both forms are shown to draw from the pool.
  for (size_t i = 0; i < n; ++i) balls.push_back(i % 2 ? new CBall_Object : new (std::nothrow) CBall_Object);
  EXPECT_EQ(CBall_Object::GetPoolStats().nSlabs, 3u);
  EXPECT_EQ(CBall_Object::GetPoolStats().nUsedSlots, n);
  size_t neighbours = 0;
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    ExpectHotFieldsInOneLine(balls[i]);
    if (i > 0 && Address(balls[i]) - Address(balls[i - 1]) == CBall_Object::kSlotBytes) ++neighbours;
  }
  // Of the n-1 adjacent pairs, the first balls of the second and third slabs start elsewhere,
  // leaving n-3. This holds only if a slab hands out its slots in rising address order.
  EXPECT_EQ(neighbours, n - 3) << "only the first ball of each slab starts elsewhere";
  ExpectDisjointThenEmptyThePool(balls);
}

TEST(BallPool, ReleasedSlotsAreReusedInAnyOrderWithoutOverlap) {
  ASSERT_EQ(CBall_Object::GetPoolStats().nUsedSlots, 0u);
  const size_t n = 3 * CBall_Object::kSlotsPerSlab;
  std::vector<CBall_Object*> balls;
  for (size_t i = 0; i < n; ++i) balls.push_back(new CBall_Object);
  const size_t slabs = CBall_Object::GetPoolStats().nSlabs;

  // Release every third ball from the back, the whole middle slab from the front, and one
  // ball that another reference still holds (it must stay).
  std::vector<CBall_Object*> kept;
  std::set<std::uintptr_t> freed;
  // The extra reference raises the count to 2. Index 1 lies in the first slab and is not a
  // multiple of 3, so the ball stays in `kept`.
  CBall_Object* shared = balls[1];
  shared->AddRef();
  const auto inMiddleSlab = [](size_t i) {
    return i >= CBall_Object::kSlotsPerSlab && i < 2 * CBall_Object::kSlotsPerSlab;
  };
  // `i-- > 0` walks from n-1 down to 0 without an unsigned wrap.
  for (size_t i = n; i-- > 0;) {
    if (i % 3 == 0 && !inMiddleSlab(i)) {
      freed.insert(Address(balls[i]));
      balls[i]->Release();
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (inMiddleSlab(i)) {
      freed.insert(Address(balls[i]));
      balls[i]->Release();
    } else if (i % 3 != 0) {
      kept.push_back(balls[i]);
    }
  }
  // `Release` returns the count left, here 1, which `ExpectOwnValues` later requires.
  EXPECT_EQ(shared->Release(), 1) << "the ball held twice survives one release";
  EXPECT_EQ(CBall_Object::GetPoolStats().nUsedSlots, kept.size());
  EXPECT_EQ(CBall_Object::GetPoolStats().nSlabs, slabs - 1) << "the emptied middle slab was returned";
  // Values are written before the new balls are made, so any new ball placed over a kept one would
  // overwrite them.
  GiveOwnValues(kept);

  // As many new balls as the two partly used slabs have room for: no new slab, and the
  // balls kept are untouched by the new ones.
  const size_t room = 2 * CBall_Object::kSlotsPerSlab - kept.size();
  std::vector<CBall_Object*> fresh;
  for (size_t i = 0; i < room; ++i) {
    fresh.push_back(new (std::nothrow) CBall_Object);
    ASSERT_NE(fresh.back(), nullptr);
    ExpectHotFieldsInOneLine(fresh.back());
  }
  EXPECT_EQ(CBall_Object::GetPoolStats().nSlabs, slabs - 1);
  size_t reused = 0;
  for (CBall_Object* b : fresh) reused += freed.count(Address(b));
  EXPECT_EQ(reused, room) << "every new ball took a released slot";
  // A reused slot must come back with no partner and no mark, not with its old values.
  EXPECT_TRUE(fresh[0]->GetPartner() == nullptr && !fresh[0]->IsColliding()) << "a reused slot is a new ball";
  ExpectOwnValues(kept);

  std::vector<CBall_Object*> all = kept;
  all.insert(all.end(), fresh.begin(), fresh.end());
  std::vector<std::uintptr_t> starts;
  for (CBall_Object* b : all) starts.push_back(Address(b));
  std::sort(starts.begin(), starts.end());
  // Sorted start addresses at least one object apart mean no two live balls overlap.
  for (size_t i = 1; i < starts.size(); ++i) ASSERT_GE(starts[i] - starts[i - 1], sizeof(CBall_Object));
  ExpectDisjointThenEmptyThePool(all);
}

TEST(BallPool, ANewSlabThatCannotBeHadLeavesThePoolAsItWas) {
  ASSERT_EQ(CBall_Object::GetPoolStats().nUsedSlots, 0u);
  std::vector<CBall_Object*> balls;
  // One full slab, so the next ball needs a new one.
  for (size_t i = 0; i < CBall_Object::kSlotsPerSlab; ++i) balls.push_back(new CBall_Object);
  ASSERT_EQ(CBall_Object::GetPoolStats().nSlabs, 1u);
  {
    failing_new::CFailingNew failing(0);  // the next slab
    // With the slab refused, nothrow `new` yields null.
    EXPECT_EQ(new (std::nothrow) CBall_Object, nullptr);
    EXPECT_TRUE(failing.Failed());
  }
  {
    failing_new::CFailingNew failing(0);
    EXPECT_THROW(new CBall_Object, std::bad_alloc);
  }
  // Neither refusal leaves a slab or a used slot behind.
  EXPECT_EQ(CBall_Object::GetPoolStats().nSlabs, 1u);
  EXPECT_EQ(CBall_Object::GetPoolStats().nUsedSlots, CBall_Object::kSlotsPerSlab);

  // A failure inside the constructor (its box) still gives a ball from a sound slab.
  {
    // Here the slab is granted and the allocation after it, the constructor's box, is refused.
    failing_new::CFailingNew failing(1);
    balls.push_back(new (std::nothrow) CBall_Object);
    EXPECT_TRUE(failing.Failed());
  }
  ASSERT_NE(balls.back(), nullptr);
  // The ball whose box could not be had reports no box.
  EXPECT_EQ(balls.back()->UpdateBounds(), nullptr);
  balls.push_back(new CBall_Object);
  EXPECT_EQ(CBall_Object::GetPoolStats().nSlabs, 2u);
  // The next ball lands in the next slot of the same second slab.
  EXPECT_EQ(Address(balls.back()) - Address(balls[balls.size() - 2]), CBall_Object::kSlotBytes);
  ExpectDisjointThenEmptyThePool(balls);
}

TEST(BallPoolDeathTest, UseAfterReleaseIsReportedByTheAddressSanitizer) {
#ifdef OBJECTS_TEST_ASAN
  // The threadsafe style runs the death statement in a freshly started copy of the test binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // While another ball holds the slab, a released slot is poisoned rather than freed, so the
  // sanitizer's report reads use-after-poison.
  CBall_Object* keeper = new CBall_Object;  // keeps the slab, so the slot is only poisoned
  // The volatile read keeps the access to the released ball from being optimised away.
  EXPECT_DEATH(
      {
        CBall_Object* ball = new CBall_Object;
        ball->Release();
        volatile float x = ball->m_vVelocity.x;
        (void)x;
      },
      "use-after-poison");
  // Releasing the keeper empties the pool for the tests that follow.
  keeper->Release();
#else
  GTEST_SKIP() << "needs the address sanitizer";
#endif
}

}  // namespace
