#include "game/collision/PairScan.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>

#include "game/collision/GameObjects.h"

// Fused multiply-add would change the last bit of the squared distance: the AVX2 code is
// compiled without FMA (AVX2 does not imply it), and the build turns contraction off.

namespace sse2 {
using VF = __m128;
constexpr int32_t kW = 4;
inline VF Load(const float* p) { return _mm_loadu_ps(p); }
inline VF Set1(float f) { return _mm_set1_ps(f); }
__attribute__((always_inline)) inline uint32_t CloseMask(VF bx, VF by, VF ax, VF ay) {
  const VF dx = _mm_sub_ps(bx, ax), dy = _mm_sub_ps(by, ay);
  const VF d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
  return static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(d2, _mm_set1_ps(36.0f))));
}
__attribute__((always_inline)) inline uint32_t CloseMask(VF bx, VF by, VF ax, VF ay, uint32_t& nZero) {
  const VF dx = _mm_sub_ps(bx, ax), dy = _mm_sub_ps(by, ay);
  const VF d2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
  nZero = static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpeq_ps(d2, _mm_setzero_ps())));
  return static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(d2, _mm_set1_ps(36.0f))));
}
__attribute__((always_inline)) inline int32_t EmitLanes(uint32_t nMask, int32_t j, int32_t* pOut, int32_t nOut) {
  while (nMask) {
    pOut[nOut++] = j + __builtin_ctz(nMask);
    nMask &= nMask - 1;
  }
  return nOut;
}
#include "game/collision/PairScanBody.inl"
}  // namespace sse2

namespace {
// kLanes[mask]: the numbers of mask's set bits, ascending, one per byte.
struct CLaneTable {
  uint64_t a[256];
  constexpr CLaneTable() : a() {
    for (int m = 0; m < 256; ++m) {
      int k = 0;
      for (int b = 0; b < 8; ++b)
        if (m >> b & 1) a[m] |= static_cast<uint64_t>(b) << (8 * k++);
    }
  }
  const uint64_t& operator[](uint32_t m) const { return a[m]; }
};
constexpr CLaneTable kLanes;
}  // namespace

#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
using VF = __m256;
constexpr int32_t kW = 8;
inline VF Load(const float* p) { return _mm256_loadu_ps(p); }
inline VF Set1(float f) { return _mm256_set1_ps(f); }
__attribute__((always_inline)) inline uint32_t CloseMask(VF bx, VF by, VF ax, VF ay) {
  const VF dx = _mm256_sub_ps(bx, ax), dy = _mm256_sub_ps(by, ay);
  const VF d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(d2, _mm256_set1_ps(36.0f), _CMP_LT_OQ)));
}
__attribute__((always_inline)) inline uint32_t CloseMask(VF bx, VF by, VF ax, VF ay, uint32_t& nZero) {
  const VF dx = _mm256_sub_ps(bx, ax), dy = _mm256_sub_ps(by, ay);
  const VF d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
  nZero = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(d2, _mm256_setzero_ps(), _CMP_EQ_OQ)));
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(d2, _mm256_set1_ps(36.0f), _CMP_LT_OQ)));
}
// Without branches per lane: the set lanes' numbers, packed one per byte, widened and stored
// as one vector.
__attribute__((always_inline)) inline int32_t EmitLanes(uint32_t nMask, int32_t j, int32_t* pOut, int32_t nOut) {
  const __m256i vLanes = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kLanes[nMask])));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pOut + nOut), _mm256_add_epi32(vLanes, _mm256_set1_epi32(j)));
  return nOut + __builtin_popcount(nMask);
}
#include "game/collision/PairScanBody.inl"
}  // namespace avx2
#pragma GCC pop_options

namespace {

const SPairKernels kSse2{"SSE2", &sse2::CountPairs, &sse2::FindPairs, &sse2::ScanGrid, &sse2::ScanGridNearest};
const SPairKernels kAvx2{"AVX2", &avx2::CountPairs, &avx2::FindPairs, &avx2::ScanGrid, &avx2::ScanGridNearest};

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
