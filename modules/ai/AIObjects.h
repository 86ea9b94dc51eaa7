// Reference-counted base objects of the AI module. Born with one reference; end them with
// Release. No device operation creates them.
#pragma once
#include <cstdint>

#include "foundation/referencecount.h"

class CBaseObject : public CReferenceCounter {
 public:
  CBaseObject();
  ~CBaseObject() override;

  int32_t m_nBase0;  // 0 at construction
  int32_t m_nBase1;  // 0
  int32_t m_nBase2;  // 0
  int32_t m_nBase3;  // -1
  int32_t m_nBase4;  // -1
};

class CMoveableObject : public CBaseObject {
 public:
  CMoveableObject();
  ~CMoveableObject() override;

  // Takes the speed of another object.
  void CopySpeed(const CMoveableObject& reference);
  // step = speed * factor.
  void SetStep(float factor);

  int32_t m_nMove0;  // 0 at construction
  int32_t m_nMove1;  // 0
  int32_t m_nMove2;  // left unset by construction
  int32_t m_nMove3;  // left unset by construction
  float m_fStep;     // left unset until SetStep
  int32_t m_nSpeed;  // 0
};
