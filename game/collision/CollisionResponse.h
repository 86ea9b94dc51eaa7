// CCollisionResponse: answers one contact between two equal-mass balls. Each ball keeps its
// velocity component across the line of centres and takes the other's component along it;
// both velocities are damped by 0.9 and the balls are put 3.0 either side of their centre
// point (exactly touching). Single precision throughout. Nothing is kept between calls.
#pragma once
#include "game/collision/Vector2D.h"

class CCollisionResponse {
 public:
  // u1, u2: velocities; p1, p2: positions of the two balls; all read and written.
  // Coincident positions give a zero normal: both velocities become (0, 0) and both
  // positions the common point.
  void Respond(CVector2D& u1, CVector2D& u2, CVector2D& p1, CVector2D& p2);

 private:
  CVector2D m_vNormal, m_vTangent;
  CVector2D m_vNormal1, m_vNormal2;
  CVector2D m_vTangent1, m_vTangent2;
  CVector2D m_vCentre;
};
