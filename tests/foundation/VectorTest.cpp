/*
 * The same typed tests run over OrvVector and CVector3D: construction, what each operation does
 * with w, Difference, Cross with an aliased operand and the approximate Normalize. Tests for one
 * type only cover OrvVector's dot product and AngleWith and CVector3D's component-wise product. A
 * last check proves both types are four floats wide and that OrvVector works at a one-float
 * offset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "orv/OrvVector.h"
#include "foundation/Vector3D.h"

namespace {

// 1.5 / 4096 is about 3.7e-4. The tests scale it by each expected component and add 1e-7, so zero
// components pass too.
constexpr float kNormalizeBound = 1.5f / 4096.0f;  // relative error of the 12-bit estimate

template <typename V>
void ExpectVec(const V& v, float x, float y, float z, float w) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
  EXPECT_FLOAT_EQ(v.w, w);
}

template <typename V>
class VectorBoth : public ::testing::Test {};
using VectorTypes = ::testing::Types<OrvVector, CVector3D>;
TYPED_TEST_SUITE(VectorBoth, VectorTypes);

TYPED_TEST(VectorBoth, ConstructionAndSet) {
  TypeParam a;
  ExpectVec(a, 0, 0, 0, 1);
  TypeParam b(1, 2, 3);
  ExpectVec(b, 1, 2, 3, 1);
  b.Set(1, 2, 3, 0);
  ExpectVec(b, 1, 2, 3, 0);
  EXPECT_FLOAT_EQ(b.GetLength(), std::sqrt(14.0f));
  EXPECT_FLOAT_EQ(b.w, 1.0f);  // the length leaves w = 1 whatever it was
}

TYPED_TEST(VectorBoth, CompoundOperatorsKeepW) {
  TypeParam v;
  v.Set(1, 1, 1, 5);
  // Compound operators change x, y and z in place and keep w at 5.
  v *= 2;
  ExpectVec(v, 2, 2, 2, 5);
  v /= 4;
  ExpectVec(v, 0.5f, 0.5f, 0.5f, 5);
  v += 1.5f;
  ExpectVec(v, 2, 2, 2, 5);
  v -= 1.0f;
  ExpectVec(v, 1, 1, 1, 5);
  v += TypeParam(1, 2, 3);
  ExpectVec(v, 2, 3, 4, 5);
  v -= TypeParam(2, 2, 2);
  ExpectVec(v, 0, 1, 2, 5);
  v.Negate();
  ExpectVec(v, 0, -1, -2, 5);
  TypeParam copy;
  copy = v;
  ExpectVec(copy, 0, -1, -2, 5);  // assignment copies w too
}

TYPED_TEST(VectorBoth, NewVectorsHaveWOne) {
  TypeParam a;
  a.Set(1, 2, 3, 7);
  // Binary operators build a new vector with w = 1 even though a.w is 7.
  ExpectVec(a + TypeParam(1, 1, 1), 2, 3, 4, 1);
  ExpectVec(a - TypeParam(1, 1, 1), 0, 1, 2, 1);
  ExpectVec(a * 2.0f, 2, 4, 6, 1);
  ExpectVec(a / 2.0f, 0.5f, 1, 1.5f, 1);
  ExpectVec(a + 1.0f, 2, 3, 4, 1);
  ExpectVec(a - 1.0f, 0, 1, 2, 1);
  EXPECT_FLOAT_EQ(a.GetSqrLength(), 14.0f);
}

TYPED_TEST(VectorBoth, DifferenceAndCross) {
  TypeParam d;
  d.Set(9, 9, 9, 0);
  d.Difference(TypeParam(1, 1, 1), TypeParam(4, 5, 6));
  ExpectVec(d, 3, 4, 5, 1);  // second argument minus first
  TypeParam c;
  c.Cross(TypeParam(1, 0, 0), TypeParam(0, 1, 0));
  ExpectVec(c, 0, 0, 1, 1);
  // The result may alias an operand.
  TypeParam a(1, 2, 3);
  a.Cross(a, TypeParam(4, 5, 6));
  // The expected values use the original components (-3, 6, -3), so Cross must not read a
  // component it has already overwritten.
  ExpectVec(a, 2 * 6 - 3 * 5, 3 * 4 - 1 * 6, 1 * 5 - 2 * 4, 1);
}

TYPED_TEST(VectorBoth, NormalizeWithinTwelveBits) {
  struct Case {
    float x, y, z;
  };
  // These cases mix negative, tiny (1e-3) and large (1e6) components to test the bound across
  // magnitudes.
  const Case cases[] = {{3, 4, 0}, {1, 1, 1}, {-7, 0.5f, 2}, {1e-3f, 0, 0}, {1e6f, -2e6f, 3e5f}};
  for (const Case& c : cases) {
    TypeParam v;
    v.Set(c.x, c.y, c.z, 9);
    v.Normalize();
    // The reference length is computed in double, so float rounding in the check stays far below
    // the bound.
    const double len = std::sqrt(double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z);
    EXPECT_NEAR(v.x, c.x / len, kNormalizeBound * std::abs(c.x / len) + 1e-7) << c.x;
    EXPECT_NEAR(v.y, c.y / len, kNormalizeBound * std::abs(c.y / len) + 1e-7) << c.y;
    EXPECT_NEAR(v.z, c.z / len, kNormalizeBound * std::abs(c.z / len) + 1e-7) << c.z;
    EXPECT_FLOAT_EQ(v.w, 1.0f);
  }
  TypeParam zero;
  zero.Set(0, 0, 0, 3);
  zero.Normalize();
  // A zero vector stays zero instead of turning into NaN, and Normalize resets its w from 3 to 1.
  ExpectVec(zero, 0, 0, 0, 1);
}

TEST(OrvVector, DotProductAndAngle) {
  // 1*4 + 2*5 + 3*6 = 32, so operator* between two OrvVectors is the dot product.
  EXPECT_FLOAT_EQ(OrvVector(1, 2, 3) * OrvVector(4, 5, 6), 32.0f);
  OrvVector a(1, 0, 0), b(0, 1, 0);
  b.w = 4;
  EXPECT_FLOAT_EQ(a.AngleWith(b), std::numbers::pi_v<float> / 2);
  // AngleWith leaves the argument's w at 1, as GetLength does.
  EXPECT_FLOAT_EQ(b.w, 1.0f);
  OrvVector zero(0, 0, 0);
  // An angle with a zero-length vector comes out NaN.
  EXPECT_TRUE(std::isnan(a.AngleWith(zero)));
  OrvVector same(2, 0, 0);
  EXPECT_FLOAT_EQ(a.AngleWith(same), 0.0f);
}

TEST(CVector3D, ProductIsComponentWise) {
  CVector3D p = CVector3D(1, 2, 3) * CVector3D(4, 5, 6);
  ExpectVec(p, 4, 10, 18, 1);
}

TEST(OrvVector, LayoutIsFourFloats) {
  static_assert(sizeof(OrvVector) == 4 * sizeof(float));
  static_assert(sizeof(CVector3D) == 4 * sizeof(float));
  // raw[1] to raw[4] hold the vector. raw[4] is its w, which GetLength sets to 1, and raw[0] must
  // stay 0, showing nothing is written before the vector.
  float raw[5] = {0, 3, 4, 0, 0};  // unaligned by one float
  auto* v = reinterpret_cast<OrvVector*>(&raw[1]);
  EXPECT_FLOAT_EQ(v->GetLength(), 5.0f);
  EXPECT_FLOAT_EQ(raw[4], 1.0f);
  EXPECT_FLOAT_EQ(raw[0], 0.0f);
}

}  // namespace
