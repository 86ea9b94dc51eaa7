/*
 * Gives the AI base objects their starting field values and works out a moveable object's step
 * from its integer speed.
 */
#include "modules/ai/AIObjects.h"

CBaseObject::CBaseObject() : m_nBase0(0), m_nBase1(0), m_nBase2(0), m_nBase3(-1), m_nBase4(-1) {}
CBaseObject::~CBaseObject() = default;

CMoveableObject::CMoveableObject() : m_nMove0(0), m_nMove1(0), m_nSpeed(0) {}
CMoveableObject::~CMoveableObject() = default;

void CMoveableObject::CopySpeed(const CMoveableObject& reference) { m_nSpeed = reference.m_nSpeed; }

// Speed 3 with factor 0.5 gives step 1.5.
void CMoveableObject::SetStep(float factor) { m_fStep = static_cast<float>(m_nSpeed) * factor; }
