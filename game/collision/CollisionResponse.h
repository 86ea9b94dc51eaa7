// CCollisionResponse: answers one contact between two equal-mass balls. Each ball keeps its
// velocity component across the line of centres and takes the other's component along it;
// both velocities are damped by 0.9 and the balls are put 3.0 either side of their centre
// point (exactly touching). Single-precision results throughout. Nothing is kept between
// calls but the choice of code made at construction.
// Inline, for the ball world's frame loop (always: out of line, the loop's velocity and
// position would go to it through memory): every file that calls it is compiled without
// contraction into fused multiply-adds (-ffp-contract=off), which would change the results.
#pragma once
#include <emmintrin.h>

#include <cstdint>

#include "game/collision/Vector2D.h"

// The code that answers velocities below 2^-127 (see RespondTiny); every choice gives the same
// results bit for bit.
enum class ETinyKernel : int32_t {
  Auto,  // AVX2 where the processor has it, else SSE2
  Sse2,
  Avx2,
};

class CCollisionResponse {
 public:
  // eTinyKernel: the code for velocities below 2^-127; one the processor cannot run (see
  // RunsTinyKernel) gives SSE2's, which answers the same bit for bit.
  explicit CCollisionResponse(ETinyKernel eTinyKernel = ETinyKernel::Auto);

  // u1, u2: velocities; p1, p2: positions of the two balls; all read and written.
  // Coincident positions give a zero normal: both velocities become (0, 0) and both
  // positions the common point.
  __attribute__((always_inline)) void Respond(CVector2D& u1, CVector2D& u2, CVector2D& p1, CVector2D& p2) {
    // Locals, so that no store through the four references can alias them.
    const CVector2D vNormal = Normalized(p2 - p1);
    const CVector2D vTangent(-vNormal.y, vNormal.x);

    if (!RespondTiny(u1, u2, vNormal)) {
      // All four parts come from the velocities as they were on entry.
      const CVector2D vNormal1 = vNormal * Dot(u1, vNormal);
      const CVector2D vNormal2 = vNormal * Dot(u2, vNormal);
      const CVector2D vTangent1 = vTangent * Dot(u1, vTangent);
      const CVector2D vTangent2 = vTangent * Dot(u2, vTangent);
      u1 = (vTangent1 + vNormal2) * 0.9f;
      u2 = (vTangent2 + vNormal1) * 0.9f;
    }

    const CVector2D vCentre = (p1 + p2) / 2.0f;
    p1 = vCentre - vNormal * 3.0f;
    p2 = vCentre + vNormal * 3.0f;
  }

  // Whether the processor runs eKernel (Auto and SSE2 always).
  static bool RunsTinyKernel(ETinyKernel eKernel);
  // The code in use: Sse2 or Avx2.
  ETinyKernel GetTinyKernel() const { return m_bTinyAvx2 ? ETinyKernel::Avx2 : ETinyKernel::Sse2; }

 private:
  bool m_bTinyAvx2;

  // Balls answered again and again are damped until their velocities fall below the smallest
  // normal float (2^-126), and every operation with such an operand takes the processor
  // several times as long. Such values are whole multiples of 2^-149, the float's finest
  // step: as doubles counting those steps ("units"), the velocity part above runs on normal
  // numbers. Below 2^24 units floats hold every whole unit and nothing finer, so each product
  // is rounded to whole units by hand (ties to even, signs kept) and each sum is exact: the
  // float results bit for bit, signed zeros included.
  // Taken when every component of u1 and u2 lies below 2^22 units (2^-127) and not all are
  // zero, and the normal's components lie within [-1, 1]: every value of the answer then
  // stays below 2^24 units. True with u1 and u2 written (each once, from values read first).
  __attribute__((always_inline)) bool RespondTiny(CVector2D& u1, CVector2D& u2, const CVector2D& vNormal) const {
    const __m128i vBits1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&u1));
    const __m128i vBits2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&u2));
    const uint64_t nBoth = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_or_si128(vBits1, vBits2)));
    const uint32_t nAll = static_cast<uint32_t>(nBoth) | static_cast<uint32_t>(nBoth >> 32);
    if ((nAll & 0x7fc00000u) != 0 || (nAll & 0x7fffffffu) == 0) return false;
    if (!(vNormal.x >= -1.0f && vNormal.x <= 1.0f && vNormal.y >= -1.0f && vNormal.y <= 1.0f)) return false;
    if (m_bTinyAvx2) {
      TinyAvx2(u1, u2, vNormal);
      return true;
    }
    const __m128d vU1 = Units(vBits1), vU2 = Units(vBits2);
    const __m128d vN = _mm_set_pd(vNormal.y, vNormal.x), vT = _mm_set_pd(vNormal.x, -vNormal.y);
    // Each dot product: two products below 2^22 units, their sum below 2^23.
    const __m128d vD1 = SumOfLanes(WholeUnits(_mm_mul_pd(vU1, vN)));
    const __m128d vD2 = SumOfLanes(WholeUnits(_mm_mul_pd(vU2, vN)));
    const __m128d vE1 = SumOfLanes(WholeUnits(_mm_mul_pd(vU1, vT)));
    const __m128d vE2 = SumOfLanes(WholeUnits(_mm_mul_pd(vU2, vT)));
    const __m128d vNormal1 = WholeUnits(_mm_mul_pd(vN, vD1)), vNormal2 = WholeUnits(_mm_mul_pd(vN, vD2));
    const __m128d vTangent1 = WholeUnits(_mm_mul_pd(vT, vE1)), vTangent2 = WholeUnits(_mm_mul_pd(vT, vE2));
    // A component of a part along one unit vector plus one along the other, perpendicular:
    // below twice the largest velocity component, 2^23 units.
    const __m128d vDamping = _mm_set1_pd(static_cast<double>(0.9f));
    const __m128i vNew1 = FloatBits(WholeUnits(_mm_mul_pd(_mm_add_pd(vTangent1, vNormal2), vDamping)));
    const __m128i vNew2 = FloatBits(WholeUnits(_mm_mul_pd(_mm_add_pd(vTangent2, vNormal1), vDamping)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&u1), vNew1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&u2), vNew2);
    return true;
  }

  // The same answer on four lanes at once with one rounding instruction per step: fewer and
  // shorter steps than the two-lane form below, which is what a settled field's frame waits
  // for. Out of line (CollisionResponse.cpp): the caller is compiled for the x86-64 baseline.
  static void TinyAvx2(CVector2D& u1, CVector2D& u2, CVector2D vNormal);

  // The two floats below 2^-126 in the low half of vBits, in units, signs kept.
  __attribute__((always_inline)) static __m128d Units(__m128i vBits) {
    const __m128d vMagnitude = _mm_cvtepi32_pd(_mm_and_si128(vBits, _mm_set1_epi32(0x007fffff)));
    // Each float's sign bit moved to the top of its double.
    const __m128i vSign = _mm_and_si128(_mm_unpacklo_epi32(_mm_setzero_si128(), vBits),
                                        _mm_set1_epi64x(static_cast<int64_t>(0x8000000000000000ull)));
    return _mm_or_pd(vMagnitude, _mm_castsi128_pd(vSign));
  }
  // Rounded to the nearest whole unit, ties to even, signs kept (below 2^51 units): adding
  // 1.5 * 2^52 leaves no bit below the units.
  __attribute__((always_inline)) static __m128d WholeUnits(__m128d v) {
    const __m128d vMagic = _mm_set1_pd(0x1.8p52);
    return _mm_or_pd(_mm_sub_pd(_mm_add_pd(v, vMagic), vMagic), _mm_and_pd(_mm_set1_pd(-0.0), v));
  }
  __attribute__((always_inline)) static __m128d SumOfLanes(__m128d v) { return _mm_add_pd(v, _mm_shuffle_pd(v, v, 1)); }
  // Whole units below 2^24 back to two floats' bit patterns (low half): the units are the
  // pattern (from 2^23 on they fill the exponent's lowest bit: the smallest normal floats).
  __attribute__((always_inline)) static __m128i FloatBits(__m128d v) {
    const __m128i vMagnitude = _mm_cvttpd_epi32(_mm_andnot_pd(_mm_set1_pd(-0.0), v));
    const __m128i vSign = _mm_and_si128(_mm_shuffle_epi32(_mm_castpd_si128(v), _MM_SHUFFLE(3, 3, 3, 1)),
                                        _mm_set1_epi32(static_cast<int32_t>(0x80000000u)));
    return _mm_or_si128(vMagnitude, vSign);
  }
};
