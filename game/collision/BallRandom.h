// CBallRandom: the generator of the ball layout, for the ball world, tests and benchmarks.
#pragma once
#include <cstdint>

#include "game/collision/Vector2D.h"

// The 15-bit linear congruential generator of the ball layout, as a value: state = state *
// 214013 + 2531011 (mod 2^32), value = (state >> 16) & 0x7FFF. Tests and benchmarks lay out
// fields with their own instances.
class CBallRandom {
 public:
  explicit CBallRandom(uint32_t nState = 1) : m_nState(nState) {}
  // The next value, 0 .. 32767.
  int32_t Next() {
    m_nState = m_nState * 214013u + 2531011u;
    return static_cast<int32_t>((m_nState >> 16) & 0x7FFFu);
  }
  // lo + r * (hi - lo) / 32767 for the next value r, in double precision rounded to float; a
  // result not below hi (the value 32767) gives lo. So the result lies in [lo, hi).
  float Range(float lo, float hi) {
    const int32_t r = Next();
    const float f =
        static_cast<float>(static_cast<double>(lo) + static_cast<double>(r) * (static_cast<double>(hi) - lo) / 32767.0);
    return f < hi ? f : lo;
  }
  // A place on a field of vSize as the ball world lays its balls out: y in [60, height - 1)
  // first, then x in [1, width - 1).
  CVector2D FieldPosition(CVector2D vSize) {
    const float y = Range(60.0f, vSize.y - 1.0f);
    const float x = Range(1.0f, vSize.x - 1.0f);
    return CVector2D(x, y);
  }

 private:
  uint32_t m_nState;
};
