#include "game/collision/PairScan.h"

#include <immintrin.h>

#include "game/collision/GameObjects.h"

// Fused multiply-add would change the last bit of the squared distance: the AVX2 code is
// compiled without FMA (AVX2 does not imply it), and the build turns contraction off.

namespace sse2 {
using VF = __m128;
constexpr int32_t kW = 4;
inline VF Load(const float* p) { return _mm_loadu_ps(p); }
inline VF Set1(float f) { return _mm_set1_ps(f); }
inline uint32_t CloseMask(VF bx, VF by, VF ax, VF ay) {
  const VF dx = _mm_sub_ps(bx, ax), dy = _mm_sub_ps(by, ay);
  const VF d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
  return static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(d2, _mm_set1_ps(36.0f))));
}
#include "game/collision/PairScanBody.inl"
}  // namespace sse2

#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
using VF = __m256;
constexpr int32_t kW = 8;
inline VF Load(const float* p) { return _mm256_loadu_ps(p); }
inline VF Set1(float f) { return _mm256_set1_ps(f); }
inline uint32_t CloseMask(VF bx, VF by, VF ax, VF ay) {
  const VF dx = _mm256_sub_ps(bx, ax), dy = _mm256_sub_ps(by, ay);
  const VF d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(d2, _mm256_set1_ps(36.0f), _CMP_LT_OQ)));
}
#include "game/collision/PairScanBody.inl"
}  // namespace avx2
#pragma GCC pop_options

namespace {

const SPairKernels kSse2{"SSE2", &sse2::CountPairs, &sse2::FindPairs, &sse2::ScanGrid};
const SPairKernels kAvx2{"AVX2", &avx2::CountPairs, &avx2::FindPairs, &avx2::ScanGrid};

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace

const SPairKernels* PairKernels(EPairKernel eKernel) {
  static const bool s_bAvx2 = HasAvx2();
  switch (eKernel) {
    case EPairKernel::Auto:
      return s_bAvx2 ? &kAvx2 : &kSse2;
    case EPairKernel::Sse2:
      return &kSse2;
    case EPairKernel::Avx2:
      return s_bAvx2 ? &kAvx2 : nullptr;
  }
  return nullptr;
}
