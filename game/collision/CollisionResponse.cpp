#include "game/collision/CollisionResponse.h"

void CCollisionResponse::Respond(CVector2D& u1, CVector2D& u2, CVector2D& p1, CVector2D& p2) {
  m_vNormal = Normalized(p2 - p1);
  m_vTangent = CVector2D(-m_vNormal.y, m_vNormal.x);

  // All four parts come from the velocities as they were on entry.
  m_vNormal1 = m_vNormal * Dot(u1, m_vNormal);
  m_vNormal2 = m_vNormal * Dot(u2, m_vNormal);
  m_vTangent1 = m_vTangent * Dot(u1, m_vTangent);
  m_vTangent2 = m_vTangent * Dot(u2, m_vTangent);

  u1 = (m_vTangent1 + m_vNormal2) * 0.9f;
  u2 = (m_vTangent2 + m_vNormal1) * 0.9f;

  m_vCentre = (p1 + p2) / 2.0f;
  p1 = m_vCentre - m_vNormal * 3.0f;
  p2 = m_vCentre + m_vNormal * 3.0f;
}
