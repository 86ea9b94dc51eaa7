/*
 * Instantiates the shared vector members for CVector3D, plus a component-wise product built with w
 * = 1.
 */
#include "foundation/Vector3D.h"

#include <cstddef>

#include "foundation/Vector4.h"

static_assert(sizeof(CVector3D) == 16 && offsetof(CVector3D, w) == 12, "exported layout");

#define VEC CVector3D
#include "foundation/VectorMembers.inc"
#undef VEC

CVector3D CVector3D::operator*(const CVector3D& o) const { return CVector3D(x * o.x, y * o.y, z * o.z); }
