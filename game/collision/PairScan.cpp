#include "game/collision/PairScan.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <limits>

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

// The lanes of nZero (entries j + lane at distance 0 from entry k) that are another entry of
// k's own ball: no pair. Sets bListedTwice for each. Out of line, for every instruction set:
// coinciding entries are rare.
__attribute__((noinline)) uint32_t SameBall(const SGridScan& s, int32_t k, int32_t j, uint32_t nZero,
                                            bool& bListedTwice) {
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

// The nearest scan of a kernel set: its dense form from two balls per cell on average (the
// field's cells hold one until they reach their smallest size, at about 28000 balls), the
// sparse one below.
template <void (*pfnDense)(SGridScan&, int32_t, int32_t, int32_t), void (*pfnSparse)(SGridScan&)>
void ScanGridNearest(SGridScan& s) {
  if (IsDenseGrid(s))
    pfnDense(s, 0, s.pCellStart[static_cast<int64_t>(s.nCellsX) * s.nCellsY], 0);
  else
    pfnSparse(s);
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

// Lanes of the 16 entries at (pX, pY) within nRun closer than 6.0 to (vX, vY), and those at
// distance 0 (the same expression as CloseMask: candidate minus ball).
__attribute__((always_inline)) inline uint32_t Close(const float* pX, const float* pY, __m512 vX, __m512 vY,
                                                     uint32_t nRun, uint32_t& nZero) {
  const __m512 dx = _mm512_sub_ps(_mm512_loadu_ps(pX), vX), dy = _mm512_sub_ps(_mm512_loadu_ps(pY), vY);
  const __m512 d2 = _mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dy, dy));
  nZero = _mm512_mask_cmp_ps_mask(static_cast<__mmask16>(nRun), d2, _mm512_setzero_ps(), _CMP_EQ_OQ);
  return _mm512_mask_cmp_ps_mask(static_cast<__mmask16>(nRun), d2, _mm512_set1_ps(36.0f), _CMP_LT_OQ);
}

// Bits 0 .. n - 1 (none for n <= 0, all 32 from 32 on).
__attribute__((always_inline)) inline uint32_t BitsBelow(int32_t n) {
  return _bzhi_u32(~0u, static_cast<uint32_t>(n < 0 ? 0 : (n > 32 ? 32 : n)));
}
// Lanes of a run of nLeft entries: none for nLeft <= 0, all 16 from 16 on.
__attribute__((always_inline)) inline uint32_t RunLanes(int32_t nLeft) { return BitsBelow(nLeft) & 0xffffu; }

// The first set bit of nMask as an entry from j on, all bits set if none: the smaller of two
// such is the first of both, without a branch.
__attribute__((always_inline)) inline uint32_t FirstOf(uint32_t nMask, int32_t j) {
  return static_cast<uint32_t>(j + static_cast<int32_t>(_tzcnt_u32(nMask))) | (0u - static_cast<uint32_t>(nMask == 0));
}
// The smaller of two FirstOf results, INT32_MAX if none.
__attribute__((always_inline)) inline int32_t FirstOfBoth(uint32_t n1, uint32_t n2) {
  return static_cast<int32_t>(std::min(std::min(n1, n2), static_cast<uint32_t>(INT32_MAX)));
}

// Entries of [nBegin, nEnd) closer than 6.0 to entry k at (vX, vY), another entry of k's own
// ball excepted (k not in the run): the lanes of each step of 16 from nBegin on to
// pfnHits(j, nLanes), and their number. Reads up to 15 floats past nEnd.
template <typename FHits>
__attribute__((always_inline)) inline int32_t CloseInRun(const SGridScan& s, int32_t k, __m512 vX, __m512 vY,
                                                         int32_t nBegin, int32_t nEnd, bool& bListedTwice,
                                                         FHits pfnHits) {
  int32_t nFound = 0;
  for (int32_t j = nBegin; j < nEnd; j += 16) {
    uint32_t nZero;
    uint32_t nHit = Close(s.pX + j, s.pY + j, vX, vY, RunLanes(nEnd - j), nZero);
    if (nZero) nHit &= ~SameBall(s, k, j, nZero, bListedTwice);
    nFound += __builtin_popcount(nHit);
    pfnHits(j, nHit);
  }
  return nFound;
}

// Dense: each ball looks at the three rows of cells around its own, forward (the rest of its
// cell and the right one, the row below: the pairs and the upper) and backward (the row above,
// the left cell and its own cell up to itself: the lower), and writes nothing but its own
// entries.

// The three rows of cells around entry k's cell: the row above [nAbove0, nAbove1), its own
// [nOwn0, nOwn1) (left cell, own, right cell; k among them) and the row below.
struct SRows {
  int32_t nAbove0, nAbove1, nOwn0, nOwn1, nBelow0, nBelow1;
};
__attribute__((always_inline)) inline SRows RowsOf(const int32_t* pStart, int32_t nW, int32_t c) {
  return SRows{pStart[c - nW - 1], pStart[c - nW + 2], pStart[c - 1],
               pStart[c + 2],      pStart[c + nW - 1], pStart[c + nW + 2]};
}

// Entry k's upper (the first entry after it closer than 6.0: in its own row, else in the row
// below), its lower (the first before it: in the row above, else in its own row) and the
// number of entries after it closer than 6.0, for any positions.
__attribute__((noinline)) int32_t NearestAny(const SGridScan& s, int32_t k, int32_t& nUpper, int32_t& nLower,
                                             bool& bListedTwice) {
  const SRows r = RowsOf(s.pCellStart, s.nCellsX, s.pCellOf[k]);
  const __m512 vX = _mm512_set1_ps(s.pX[k]), vY = _mm512_set1_ps(s.pY[k]);
  uint32_t nFirstAbove = ~0u, nFirstBefore = ~0u, nFirstAfter = ~0u;
  CloseInRun(s, k, vX, vY, r.nAbove0, r.nAbove1, bListedTwice,
             [&](int32_t j, uint32_t nHit) { nFirstAbove = std::min(nFirstAbove, FirstOf(nHit, j)); });
  CloseInRun(s, k, vX, vY, r.nOwn0, k, bListedTwice,
             [&](int32_t j, uint32_t nHit) { nFirstBefore = std::min(nFirstBefore, FirstOf(nHit, j)); });
  const auto after = [&](int32_t j, uint32_t nHit) { nFirstAfter = std::min(nFirstAfter, FirstOf(nHit, j)); };
  int32_t nFound = CloseInRun(s, k, vX, vY, k + 1, r.nOwn1, bListedTwice, after);
  nFound += CloseInRun(s, k, vX, vY, r.nBelow0, r.nBelow1, bListedTwice, after);
  nUpper = FirstOfBoth(nFirstAfter, ~0u);
  nLower = FirstOfBoth(nFirstAbove, nFirstBefore);
  return nFound;
}

// The same where no two entries coincide (no lane at distance 0, the entry itself apart),
// 16 lanes a step along each row: false otherwise, nothing written then.
__attribute__((always_inline)) inline bool NearestDistinct(const float* pX, const float* pY, int32_t k, const SRows& r,
                                                           int32_t& nFound, int32_t& nUpper, int32_t& nLower) {
  const __m512 vX = _mm512_set1_ps(pX[k]), vY = _mm512_set1_ps(pY[k]);
  uint32_t nZero = 0, nZ;
  uint32_t nFirstAbove = ~0u, nFirstBefore = ~0u, nFirstAfter = ~0u, nFirstBelow = ~0u;
  int32_t nAfterBelow = 0;
  for (int32_t j = r.nAbove0;; j += 16) {
    const uint32_t nHit = Close(pX + j, pY + j, vX, vY, RunLanes(r.nAbove1 - j), nZ);
    nZero |= nZ;
    nFirstAbove = std::min(nFirstAbove, FirstOf(nHit, j));
    if (j + 16 >= r.nAbove1) break;
  }
  for (int32_t j = r.nOwn0;; j += 16) {
    const uint32_t nBefore = BitsBelow(k - j), nNotAfter = BitsBelow(k - j + 1);
    const uint32_t nHit = Close(pX + j, pY + j, vX, vY, RunLanes(r.nOwn1 - j) & ~(nNotAfter & ~nBefore), nZ);
    nZero |= nZ;
    nFirstBefore = std::min(nFirstBefore, FirstOf(nHit & nBefore, j));
    nFirstAfter = std::min(nFirstAfter, FirstOf(nHit & ~nNotAfter, j));
    nAfterBelow += __builtin_popcount(nHit & ~nNotAfter);
    if (j + 16 >= r.nOwn1) break;
  }
  for (int32_t j = r.nBelow0;; j += 16) {
    const uint32_t nHit = Close(pX + j, pY + j, vX, vY, RunLanes(r.nBelow1 - j), nZ);
    nZero |= nZ;
    nFirstBelow = std::min(nFirstBelow, FirstOf(nHit, j));
    nAfterBelow += __builtin_popcount(nHit);
    if (j + 16 >= r.nBelow1) break;
  }
  if (nZero) return false;
  nFound = nAfterBelow;
  // The own row's entries after k come before the row below, the row above before the own.
  nUpper = FirstOfBoth(nFirstAfter, nFirstBelow);
  nLower = FirstOfBoth(nFirstAbove, nFirstBefore);
  return true;
}

void ScanDense(SGridScan& s, int32_t kBegin, int32_t kEnd, int32_t kPartnersFrom) {
  // In locals: the entries written are of the same type as some of the fields.
  const int32_t nW = s.nCellsX;
  const int32_t* const pStart = s.pCellStart;
  const int32_t* const pCellOf = s.pCellOf;
  const float* const pX = s.pX;
  const float* const pY = s.pY;
  int32_t* const pUpper = s.pUpper;
  int32_t* const pLower = s.pLower;
  const int32_t m = pStart[static_cast<int64_t>(nW) * s.nCellsY];
  int64_t llCandidates = 0, llPairs = 0;
  bool bListedTwice = false;
  for (int32_t k = kBegin; k < kEnd; ++k) {
    const SRows r = RowsOf(pStart, nW, pCellOf[k]);
    // What the pairwise scan counts for this ball.
    llCandidates += (r.nOwn1 - k - 1) + (r.nBelow1 - r.nBelow0);
    int32_t nFound, nUpper, nLower;
    if (!NearestDistinct(pX, pY, k, r, nFound, nUpper, nLower)) nFound = NearestAny(s, k, nUpper, nLower, bListedTwice);
    llPairs += nFound;
    pUpper[k] = nUpper;
    pLower[k] = nLower;
  }
  // Apart from the tests: their results come late, and the partners would hold them up.
  for (int32_t k = std::max(kBegin, kPartnersFrom); k < kEnd; ++k) TakePartner(s, k, m);
  s.llCandidates = llCandidates;
  s.llPairs = llPairs;
  s.bListedTwice = bListedTwice;
}

}  // namespace avx512
#pragma GCC pop_options

namespace {

const SPairKernels kSse2{"SSE2",
                         &sse2::CountPairs,
                         &sse2::FindPairs,
                         &sse2::ScanGrid,
                         &ScanGridNearest<&sse2::ScanDense, &sse2::ScanSparse>,
                         &sse2::ScanDense};
const SPairKernels kAvx2{"AVX2",
                         &avx2::CountPairs,
                         &avx2::FindPairs,
                         &avx2::ScanGrid,
                         &ScanGridNearest<&avx2::ScanDense, &avx2::ScanSparse>,
                         &avx2::ScanDense};
// The pair tests over all pairs and the pairwise grid scan are AVX2's. Below two balls per
// cell on average (the rows of three cells then hold about four) AVX2's sparse scan, which
// measured faster there than any 16-lane form tried (one test for both forward runs, lowers
// stored with masked stores in descending order).
const SPairKernels kAvx512{"AVX-512",
                           &avx2::CountPairs,
                           &avx2::FindPairs,
                           &avx2::ScanGrid,
                           &ScanGridNearest<&avx512::ScanDense, &avx2::ScanSparse>,
                           &avx512::ScanDense};

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool HasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("popcnt") && HasAvx2();
}

}  // namespace

void PadPositions(float* pX, float* pY, int32_t n) {
  std::fill(pX + n, pX + n + kPairScanPad, std::numeric_limits<float>::quiet_NaN());
  std::fill(pY + n, pY + n + kPairScanPad, std::numeric_limits<float>::quiet_NaN());
}

int32_t CountsToStarts(int32_t* p, int32_t n) {
  int32_t nSum = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t nCount = p[k];
    p[k] = nSum;
    nSum += nCount;
  }
  return nSum;
}

bool SelectPairKernels(EPairKernel eKernel, const SPairKernels*& pKernels) {
  const SPairKernels* const pChosen = PairKernels(eKernel);
  if (!pChosen) return false;
  pKernels = pChosen;
  return true;
}

void TakePartners(const SGridScan& scan, int32_t kBegin, int32_t kEnd) {
  const int32_t m = scan.pCellStart[static_cast<int64_t>(scan.nCellsX) * scan.nCellsY];
  for (int32_t k = kBegin; k < kEnd; ++k) TakePartner(scan, k, m);
}

const SPairKernels* PairKernels(EPairKernel eKernel) {
  static const bool s_bAvx2 = HasAvx2();
  static const bool s_bAvx512 = HasAvx512();
  switch (eKernel) {
    case EPairKernel::Auto: return s_bAvx512 ? &kAvx512 : (s_bAvx2 ? &kAvx2 : &kSse2);
    case EPairKernel::Avx512: return s_bAvx512 ? &kAvx512 : nullptr;
    case EPairKernel::Sse2: return &kSse2;
    case EPairKernel::Avx2: return s_bAvx2 ? &kAvx2 : nullptr;
  }
  return nullptr;
}
