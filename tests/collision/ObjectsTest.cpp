#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/collision/GameObjects.h"

namespace {

// A ball released through its reference count, as the ball world does.
struct BallDeleter {
  void operator()(CBall_Object* p) const { p->Release(); }
};
using BallPtr = std::unique_ptr<CBall_Object, BallDeleter>;

BallPtr MakeBall(float x, float y, float vx, float vy) {
  BallPtr ball(new CBall_Object);
  ball->SetPosition(CVector2D(x, y));
  ball->SetVelocity(CVector2D(vx, vy));
  return ball;
}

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
  EXPECT_EQ(Dot(CVector2D(1, 2), CVector2D(3, -4)), -5.0f);
}

}  // namespace
