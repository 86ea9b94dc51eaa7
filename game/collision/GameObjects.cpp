#include "game/collision/GameObjects.h"

#include <cmath>
#include <new>

CUnknownObject::CUnknownObject()
    : m_nReserved(0),
      m_pWorldBounds(new (std::nothrow) CRect2D),
      m_pLocalBounds(new (std::nothrow) CRect2D),
      m_bColliding(false) {
  if (m_pWorldBounds) m_pWorldBounds->Set(0.0f, 0.0f, 0.0f, 0.0f);
  if (m_pLocalBounds) m_pLocalBounds->Set(0.0f, 5.0f, 0.0f, 5.0f);
}

CUnknownObject::~CUnknownObject() {
  delete m_pLocalBounds;
  m_pLocalBounds = nullptr;
  delete m_pWorldBounds;
  m_pWorldBounds = nullptr;
}

CRect2D* CUnknownObject::UpdateBounds() {
  if (m_pWorldBounds && m_pLocalBounds) {
    m_pWorldBounds->fMinX = m_pLocalBounds->fMinX - m_vPosition.x;
    m_pWorldBounds->fMaxX = m_pLocalBounds->fMaxX - m_vPosition.x;
    m_pWorldBounds->fMinY = m_pLocalBounds->fMinY - m_vPosition.y;
    m_pWorldBounds->fMaxY = m_pLocalBounds->fMaxY - m_vPosition.y;
  }
  return m_pWorldBounds;
}

CBall_Object::CBall_Object()
    : m_pPartner(nullptr),
      m_vVelocity(0.0f, 0.0f),
      m_bReserved(false),
      m_pColours(new (std::nothrow) float[4][4]),
      m_nReserved2(0) {
  SetPosition(CVector2D(0.0f, 0.0f));
  if (m_pColours) {
    for (int i = 0; i < 4; ++i) {
      m_pColours[i][0] = 1.0f;
      m_pColours[i][1] = 0.0f;
      m_pColours[i][2] = 0.0f;
      m_pColours[i][3] = 1.0f;
    }
  }
}

CBall_Object::~CBall_Object() {
  delete[] m_pColours;
  m_pColours = nullptr;
}

void CBall_Object::Move(float fElapsed) {
  if (m_vVelocity.x > kMaxSpeed)
    m_vVelocity.x = kMaxSpeed;
  else if (m_vVelocity.x < -kMaxSpeed)
    m_vVelocity.x = -kMaxSpeed;
  if (m_vVelocity.y > kMaxSpeed)
    m_vVelocity.y = kMaxSpeed;
  else if (m_vVelocity.y < -kMaxSpeed)
    m_vVelocity.y = -kMaxSpeed;

  // A non-finite frame time would turn the position into NaN for good: the ball then
  // stays where it is for this frame.
  if (std::isfinite(fElapsed)) m_vPosition += m_vVelocity * fElapsed;

  if (m_vPosition.x < kFieldMinX) {
    m_vPosition.x = kFieldMinX + 1.0f;
    m_vVelocity.x = -m_vVelocity.x;
  } else if (m_vPosition.x > kFieldMaxX) {
    m_vPosition.x = kFieldMaxX - 1.0f;
    m_vVelocity.x = -m_vVelocity.x;
  }
  if (m_vPosition.y < kFieldMinY) {
    m_vPosition.y = kFieldMinY + 1.0f;
    m_vVelocity.y = -m_vVelocity.y;
  } else if (m_vPosition.y > kFieldMaxY) {
    m_vPosition.y = kFieldMaxY - 1.0f;
    m_vVelocity.y = -m_vVelocity.y;
  }
}
