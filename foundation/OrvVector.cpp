/*
 * Instantiates the shared vector members for OrvVector, plus its x, y, z dot product and angle.
 */
#include "orv/OrvVector.h"

#include <cmath>
#include <cstddef>

#include "foundation/Vector4.h"

static_assert(sizeof(OrvVector) == 16 && offsetof(OrvVector, w) == 12, "exported layout");

#define VEC OrvVector
#include "foundation/VectorMembers.inc"
#undef VEC

float OrvVector::operator*(const OrvVector& o) const { return x * o.x + y * o.y + z * o.z; }

float OrvVector::AngleWith(OrvVector& other) {
  const float d = *this * other;
  const float l1 = GetLength();
  const float l2 = other.GetLength();
  // Cosine of the angle: dot product over the product of both lengths.
  const float q = d / (l2 * l1);
  return static_cast<float>(std::acos(q));
}
