#include "game/collision/CollisionResponse.h"

#include <immintrin.h>

namespace {

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Rounded to whole units in the current rounding mode, the sign of a zero kept.
__attribute__((target("avx2"), always_inline)) inline __m256d Whole(__m256d v) {
  return _mm256_round_pd(v, _MM_FROUND_CUR_DIRECTION);
}

const bool kHasAvx2 = HasAvx2();

}  // namespace

CCollisionResponse::CCollisionResponse(ETinyKernel eTinyKernel)
    : m_bTinyAvx2(eTinyKernel == ETinyKernel::Avx2 ? kHasAvx2 : (eTinyKernel == ETinyKernel::Auto && kHasAvx2)) {}

bool CCollisionResponse::RunsTinyKernel(ETinyKernel eKernel) {
  return eKernel == ETinyKernel::Auto || eKernel == ETinyKernel::Sse2 || (eKernel == ETinyKernel::Avx2 && kHasAvx2);
}

// RespondTiny's answer with the lanes (u1.x, u1.y, u2.x, u2.y), in units of 2^-149. Each
// rounding to whole units is one instruction in the current rounding mode (round to nearest,
// ties to even, as the float operations round), which keeps the sign of a zero result as they
// do. Compiled without fused multiply-add (AVX2 does not imply it).
__attribute__((target("avx2"))) void CCollisionResponse::TinyAvx2(CVector2D& u1, CVector2D& u2, CVector2D vNormal) {
  const __m128i vBits = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&u1)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&u2)));
  // Magnitudes from the low 23 bits, each float's sign bit moved to the top of its double.
  const __m256d vMagnitude = _mm256_cvtepi32_pd(_mm_and_si128(vBits, _mm_set1_epi32(0x007fffff)));
  const __m256i vSign = _mm256_and_si256(_mm256_slli_epi64(_mm256_cvtepu32_epi64(vBits), 32),
                                         _mm256_set1_epi64x(static_cast<int64_t>(0x8000000000000000ull)));
  const __m256d vU = _mm256_or_pd(vMagnitude, _mm256_castsi256_pd(vSign));
  // (n.x, n.y, t.x, t.y) with the tangent t = (-n.y, n.x).
  const __m256d vNT = _mm256_setr_pd(vNormal.x, vNormal.y, -vNormal.y, vNormal.x);
  // The products of each velocity with n and t, then the four dot products at once:
  // (u1.n, u2.n, u1.t, u2.t).
  const __m256d vX1 = Whole(_mm256_mul_pd(_mm256_permute2f128_pd(vU, vU, 0x00), vNT));
  const __m256d vX2 = Whole(_mm256_mul_pd(_mm256_permute2f128_pd(vU, vU, 0x11), vNT));
  const __m256d vDots = _mm256_hadd_pd(vX1, vX2);
  // (normal part, tangent part) of u1 and of u2.
  const __m256d vParts1 = Whole(_mm256_mul_pd(_mm256_unpacklo_pd(vDots, vDots), vNT));
  const __m256d vParts2 = Whole(_mm256_mul_pd(_mm256_unpackhi_pd(vDots, vDots), vNT));
  // u1's tangent part plus u2's normal part, and u2's tangent part plus u1's normal part.
  const __m256d vSum =
      _mm256_add_pd(_mm256_permute2f128_pd(vParts1, vParts2, 0x31), _mm256_permute2f128_pd(vParts2, vParts1, 0x20));
  const __m256d vNew = Whole(_mm256_mul_pd(vSum, _mm256_set1_pd(static_cast<double>(0.9f))));
  // Whole units below 2^24 back to float bit patterns: the magnitude is the pattern, the sign
  // the top bit of each double's upper half.
  const __m128i vMagnitudeBits = _mm256_cvttpd_epi32(_mm256_andnot_pd(_mm256_set1_pd(-0.0), vNew));
  const __m128i vUpper = _mm256_castsi256_si128(
      _mm256_permutevar8x32_epi32(_mm256_castpd_si256(vNew), _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7)));
  const __m128i vOut =
      _mm_or_si128(vMagnitudeBits, _mm_and_si128(vUpper, _mm_set1_epi32(static_cast<int32_t>(0x80000000u))));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&u1), vOut);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&u2), _mm_unpackhi_epi64(vOut, vOut));
}
