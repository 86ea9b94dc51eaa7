#include "foundation/Vector4.h"

#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace orv::vec4 {

#if defined(__SSE__)

namespace {
// Squares the lanes of v (w already 0) and leaves (x² + z²) + y² in every lane.
inline __m128 SquaredLengthAllLanes(__m128 v) {
  __m128 sq = _mm_mul_ps(v, v);                                             // x² y² z² 0
  __m128 t = _mm_add_ps(sq, _mm_movehl_ps(sq, sq));                         // x²+z², y²+0, ..
  __m128 s = _mm_add_ss(t, _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 1, 1)));  // (x²+z²)+y²
  return _mm_shuffle_ps(s, s, _MM_SHUFFLE(0, 0, 0, 0));
}
}  // namespace

float Length(float* v) {
  v[3] = 0.0f;
  __m128 sum = SquaredLengthAllLanes(_mm_loadu_ps(v));
  const float root = _mm_cvtss_f32(_mm_sqrt_ss(sum));
  v[3] = 1.0f;
  return root;
}

void Normalize(float* v) {
  v[3] = 0.0f;
  __m128 x = _mm_loadu_ps(v);
  __m128 sum = SquaredLengthAllLanes(x);
  if (_mm_cvtss_f32(sum) != 0.0f) _mm_storeu_ps(v, _mm_mul_ps(x, _mm_rsqrt_ps(sum)));
  v[3] = 1.0f;
}

#else  // Plain fallback: exact reciprocal square root.

float Length(float* v) {
  v[3] = 0.0f;
  const float sum = (v[0] * v[0] + v[2] * v[2]) + v[1] * v[1];
  v[3] = 1.0f;
  return std::sqrt(sum);
}

void Normalize(float* v) {
  v[3] = 0.0f;
  const float sum = (v[0] * v[0] + v[2] * v[2]) + v[1] * v[1];
  if (sum != 0.0f) {
    const float r = 1.0f / std::sqrt(sum);
    v[0] *= r;
    v[1] *= r;
    v[2] *= r;
  }
  v[3] = 1.0f;
}

#endif

}  // namespace orv::vec4
