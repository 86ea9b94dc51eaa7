// The collision response as first written: every operation a single-precision float
// operation on the four references, nothing else. The reference that the response's faster
// forms must equal bit for bit, for the tests and the benchmark. Include it only from files
// compiled without contraction into fused multiply-adds (-ffp-contract=off).
#pragma once
#include "game/collision/Vector2D.h"

__attribute__((noinline)) inline void PlainRespond(CVector2D& u1, CVector2D& u2, CVector2D& p1, CVector2D& p2) {
  const CVector2D vNormal = Normalized(p2 - p1);
  const CVector2D vTangent(-vNormal.y, vNormal.x);
  const CVector2D vNormal1 = vNormal * Dot(u1, vNormal);
  const CVector2D vNormal2 = vNormal * Dot(u2, vNormal);
  const CVector2D vTangent1 = vTangent * Dot(u1, vTangent);
  const CVector2D vTangent2 = vTangent * Dot(u2, vTangent);
  u1 = (vTangent1 + vNormal2) * 0.9f;
  u2 = (vTangent2 + vNormal1) * 0.9f;
  const CVector2D vCentre = (p1 + p2) / 2.0f;
  p1 = vCentre - vNormal * 3.0f;
  p2 = vCentre + vNormal * 3.0f;
}
