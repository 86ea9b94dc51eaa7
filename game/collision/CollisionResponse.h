// CCollisionResponse: answers one contact between two equal-mass balls. Each ball keeps its
// velocity component across the line of centres and takes the other's component along it;
// both velocities are damped by 0.9 and the balls are put 3.0 either side of their centre
// point (exactly touching). Single precision throughout. Nothing is kept between calls.
// Inline, for the ball world's frame loop: every file that calls it is compiled without
// contraction into fused multiply-adds (-ffp-contract=off), which would change the results.
#pragma once
#include "game/collision/Vector2D.h"

class CCollisionResponse {
 public:
  // u1, u2: velocities; p1, p2: positions of the two balls; all read and written.
  // Coincident positions give a zero normal: both velocities become (0, 0) and both
  // positions the common point.
  void Respond(CVector2D& u1, CVector2D& u2, CVector2D& p1, CVector2D& p2) {
    // Locals, so that no store through the four references can alias them.
    const CVector2D vNormal = Normalized(p2 - p1);
    const CVector2D vTangent(-vNormal.y, vNormal.x);

    // All four parts come from the velocities as they were on entry.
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
};
