#include "game/collision/PairScan.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>

#include "game/collision/GameObjects.h"

// Fused multiply-add would change the last bit of the squared distance: the AVX2 code is
// compiled without FMA (AVX2 does not imply it), and the build turns contraction off (which
// keeps the AVX-512 code, where FMA comes with the instruction set, without it too).

namespace {
// Entry k's partner, once pLower and pUpper of k and of every entry before k are final. With
// lower l: l, unless k was l's first pair (l has no lower and its upper is k). Without: the
// upper. No partner is the null after the sorted entries. No branches (about half of the
// entries have a partner, in no order).
__attribute__((always_inline)) inline void TakePartner(const SGridScan& s, int32_t k, int32_t m) {
  const int32_t l = s.pLower[k], u = s.pUpper[k];
  const int32_t lAt = l == INT32_MAX ? k : l;  // k itself has no upper k: never taken
  const bool bTaken = s.pLower[lAt] == INT32_MAX && s.pUpper[lAt] == k;
  const int32_t p = l != INT32_MAX ? (bTaken ? m : l) : (u == INT32_MAX ? m : u);
  s.ppPartnerOut[k] = s.ppSorted[p];
}
}  // namespace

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

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,bmi,bmi2,popcnt")
namespace avx512 {

// 8 lanes (one ymm register) or 16 (one zmm register), with masks in mask registers.
template <int32_t kLanes>
struct SLanes;
template <>
struct SLanes<8> {
  using VF = __m256;
  static VF Set1(float f) { return _mm256_set1_ps(f); }
  // Lanes of the entries at (pX, pY) within nRun closer than 6.0 to (vX, vY), and those at
  // distance 0 (the same expression as CloseMask: candidate minus ball).
  __attribute__((always_inline)) static uint32_t Close(const float* pX, const float* pY, VF vX, VF vY, uint32_t nRun,
                                                       uint32_t& nZero) {
    const VF dx = _mm256_sub_ps(_mm256_loadu_ps(pX), vX), dy = _mm256_sub_ps(_mm256_loadu_ps(pY), vY);
    const VF d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
    nZero = _mm256_mask_cmp_ps_mask(static_cast<__mmask8>(nRun), d2, _mm256_setzero_ps(), _CMP_EQ_OQ);
    return _mm256_mask_cmp_ps_mask(static_cast<__mmask8>(nRun), d2, _mm256_set1_ps(36.0f), _CMP_LT_OQ);
  }
};
template <>
struct SLanes<16> {
  using VF = __m512;
  static VF Set1(float f) { return _mm512_set1_ps(f); }
  __attribute__((always_inline)) static uint32_t Close(const float* pX, const float* pY, VF vX, VF vY, uint32_t nRun,
                                                       uint32_t& nZero) {
    const VF dx = _mm512_sub_ps(_mm512_loadu_ps(pX), vX), dy = _mm512_sub_ps(_mm512_loadu_ps(pY), vY);
    const VF d2 = _mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dy, dy));
    nZero = _mm512_mask_cmp_ps_mask(static_cast<__mmask16>(nRun), d2, _mm512_setzero_ps(), _CMP_EQ_OQ);
    return _mm512_mask_cmp_ps_mask(static_cast<__mmask16>(nRun), d2, _mm512_set1_ps(36.0f), _CMP_LT_OQ);
  }
};

// Lanes of a run of nLeft entries: none for nLeft <= 0, all kLanes from kLanes on.
template <int32_t kLanes>
__attribute__((always_inline)) inline uint32_t RunLanes(int32_t nLeft) {
  const int32_t n = nLeft < 0 ? 0 : (nLeft > kLanes ? kLanes : nLeft);
  return _bzhi_u32((1u << kLanes) - 1u, static_cast<uint32_t>(n));
}

// The lanes of nZero (entries j + lane at distance 0 from entry k) that are another entry of
// k's own ball: no pair. Sets bListedTwice for each.
__attribute__((noinline)) uint32_t SameBall(const SGridScan& s, int32_t k, int32_t j, uint32_t nZero, bool& bListedTwice) {
  uint32_t nSame = 0;
  for (; nZero; nZero &= nZero - 1) {
    const int32_t b = __builtin_ctz(nZero), q = j + b;
    if (s.pX[k] == s.pX[q] && s.pY[k] == s.pY[q] && s.ppSorted[k] == s.ppSorted[q]) {
      nSame |= 1u << b;
      bListedTwice = true;
    }
  }
  return nSame;
}

// Entries of [nBegin, nEnd) closer than 6.0 to entry k at (vX, vY), another entry of k's own
// ball excepted: their number, and the first of them (INT32_MAX if none). The first kLanes
// without a branch on the run's length (the usual run fits); longer runs go on in a loop.
// Reads up to kLanes - 1 floats past nBegin and past nEnd.
template <int32_t kLanes>
__attribute__((always_inline)) inline int32_t CloseInRun(const SGridScan& s, int32_t k, typename SLanes<kLanes>::VF vX,
                                                         typename SLanes<kLanes>::VF vY, int32_t nBegin, int32_t nEnd,
                                                         int32_t& nFirst, bool& bListedTwice) {
  uint32_t nZero;
  uint32_t nClose = SLanes<kLanes>::Close(s.pX + nBegin, s.pY + nBegin, vX, vY, RunLanes<kLanes>(nEnd - nBegin), nZero);
  if (nZero) nClose &= ~SameBall(s, k, nBegin, nZero, bListedTwice);
  int32_t nFound = __builtin_popcount(nClose);
  const int32_t nAt = nBegin + static_cast<int32_t>(_tzcnt_u32(nClose));
  nFirst = nClose ? nAt : INT32_MAX;
  for (int32_t j = nBegin + kLanes; j < nEnd; j += kLanes) {
    uint32_t m = SLanes<kLanes>::Close(s.pX + j, s.pY + j, vX, vY, RunLanes<kLanes>(nEnd - j), nZero);
    if (nZero) m &= ~SameBall(s, k, j, nZero, bListedTwice);
    if (m && nFirst == INT32_MAX) nFirst = j + __builtin_ctz(m);
    nFound += __builtin_popcount(m);
  }
  return nFound;
}

// Each ball looks forward (the rest of its cell and the right one, the three cells below:
// the pairs and the upper) and backward (the three cells above, the left cell and its own
// cell up to itself: the lower), four runs of one test of kLanes lanes each as a rule, and
// nothing but its own entries is written. Ball by ball: the frame of empty cells gives every
// ball all its neighbours.
template <int32_t kLanes>
void ScanGridNearestAt(SGridScan& s) {
  using L = SLanes<kLanes>;
  const int32_t nW = s.nCellsX;
  const int32_t* const pStart = s.pCellStart;
  const int32_t m = pStart[static_cast<int64_t>(nW) * s.nCellsY];
  int64_t llCandidates = 0, llPairs = 0;
  bool bListedTwice = false;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t c = s.pCellOf[k];
    const int32_t nEnd1 = pStart[c + 2];
    const int32_t nBegin2 = pStart[c + nW - 1], nEnd2 = pStart[c + nW + 2];
    const int32_t nBegin3 = pStart[c - nW - 1], nEnd3 = pStart[c - nW + 2];
    const int32_t nBegin4 = pStart[c - 1];
    // What the pairwise scan counts for this ball.
    llCandidates += (nEnd1 - k - 1) + (nEnd2 - nBegin2);
    const typename L::VF vX = L::Set1(s.pX[k]), vY = L::Set1(s.pY[k]);
    int32_t nFirst1, nFirst2, nFirst3, nFirst4;
    llPairs += CloseInRun<kLanes>(s, k, vX, vY, k + 1, nEnd1, nFirst1, bListedTwice);
    llPairs += CloseInRun<kLanes>(s, k, vX, vY, nBegin2, nEnd2, nFirst2, bListedTwice);
    CloseInRun<kLanes>(s, k, vX, vY, nBegin3, nEnd3, nFirst3, bListedTwice);
    CloseInRun<kLanes>(s, k, vX, vY, nBegin4, k, nFirst4, bListedTwice);
    s.pUpper[k] = nFirst1 != INT32_MAX ? nFirst1 : nFirst2;
    s.pLower[k] = nFirst3 != INT32_MAX ? nFirst3 : nFirst4;
    TakePartner(s, k, m);
  }
  s.llCandidates = llCandidates;
  s.llPairs = llPairs;
  s.bListedTwice = bListedTwice;
}

// 8 lanes below two balls per cell on average (runs of three cells then hold about four),
// 16 from there on.
void ScanGridNearest(SGridScan& s) {
  const int64_t nCells = static_cast<int64_t>(s.nCellsX) * s.nCellsY;
  if (s.pCellStart[nCells] < 2 * nCells)
    ScanGridNearestAt<8>(s);
  else
    ScanGridNearestAt<16>(s);
}

}  // namespace avx512
#pragma GCC pop_options

namespace {

const SPairKernels kSse2{"SSE2", &sse2::CountPairs, &sse2::FindPairs, &sse2::ScanGrid, &sse2::ScanGridNearest};
const SPairKernels kAvx2{"AVX2", &avx2::CountPairs, &avx2::FindPairs, &avx2::ScanGrid, &avx2::ScanGridNearest};
// The pair tests over all pairs and the pairwise grid scan are AVX2's.
const SPairKernels kAvx512{"AVX-512", &avx2::CountPairs, &avx2::FindPairs, &avx2::ScanGrid, &avx512::ScanGridNearest};

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool HasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("popcnt") && HasAvx2();
}

}  // namespace

const SPairKernels* PairKernels(EPairKernel eKernel) {
  static const bool s_bAvx2 = HasAvx2();
  static const bool s_bAvx512 = HasAvx512();
  switch (eKernel) {
    case EPairKernel::Auto:
      return s_bAvx512 ? &kAvx512 : (s_bAvx2 ? &kAvx2 : &kSse2);
    case EPairKernel::Avx512:
      return s_bAvx512 ? &kAvx512 : nullptr;
    case EPairKernel::Sse2:
      return &kSse2;
    case EPairKernel::Avx2:
      return s_bAvx2 ? &kAvx2 : nullptr;
  }
  return nullptr;
}
