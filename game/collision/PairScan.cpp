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

// Bits 0 .. n - 1 (none for n <= 0, all 32 from 32 on).
__attribute__((always_inline)) inline uint32_t BitsBelow(int32_t n) {
  return _bzhi_u32(~0u, static_cast<uint32_t>(n < 0 ? 0 : (n > 32 ? 32 : n)));
}

// The run [nBegin, nEnd) that holds entry k itself (its left, own and right cell): the
// entries closer than 6.0 after k (their number, and the first in nFirstAfter) and the first
// one before k (nFirstBefore); INT32_MAX for none. Reads as CloseInRun.
template <int32_t kLanes>
__attribute__((always_inline)) inline int32_t CloseAround(const SGridScan& s, int32_t k, typename SLanes<kLanes>::VF vX,
                                                          typename SLanes<kLanes>::VF vY, int32_t nBegin, int32_t nEnd,
                                                          int32_t& nFirstBefore, int32_t& nFirstAfter, bool& bListedTwice) {
  int32_t nFound = 0;
  nFirstBefore = nFirstAfter = INT32_MAX;
  for (int32_t j = nBegin;; j += kLanes) {
    const uint32_t nBefore = BitsBelow(k - j), nNotAfter = BitsBelow(k - j + 1);
    uint32_t nZero;
    uint32_t m = SLanes<kLanes>::Close(s.pX + j, s.pY + j, vX, vY,
                                       RunLanes<kLanes>(nEnd - j) & ~(nNotAfter & ~nBefore), nZero);
    if (nZero) m &= ~SameBall(s, k, j, nZero, bListedTwice);
    const uint32_t nB = m & nBefore, nA = m & ~nNotAfter;
    const int32_t nAtB = j + static_cast<int32_t>(_tzcnt_u32(nB)), nAtA = j + static_cast<int32_t>(_tzcnt_u32(nA));
    nFirstBefore = nFirstBefore != INT32_MAX || !nB ? nFirstBefore : nAtB;
    nFirstAfter = nFirstAfter != INT32_MAX || !nA ? nFirstAfter : nAtA;
    nFound += __builtin_popcount(nA);
    if (j + kLanes >= nEnd) break;
  }
  return nFound;
}

// The three rows of cells around entry k's cell: the row above [nAbove0, nAbove1), its own
// [nOwn0, nOwn1) (left cell, own, right cell; k among them) and the row below.
struct SRows {
  int32_t nAbove0, nAbove1, nOwn0, nOwn1, nBelow0, nBelow1;
};
__attribute__((always_inline)) inline SRows RowsOf(const int32_t* pStart, int32_t nW, int32_t c) {
  return SRows{pStart[c - nW - 1], pStart[c - nW + 2], pStart[c - 1], pStart[c + 2], pStart[c + nW - 1], pStart[c + nW + 2]};
}

// Entry k's upper (the first entry after it closer than 6.0: in its own row, else in the row
// below), its lower (the first before it: in the row above, else in its own row) and the
// number of entries after it closer than 6.0, for any row lengths and any positions.
template <int32_t kLanes>
__attribute__((noinline)) int32_t NearestAnyRows(const SGridScan& s, int32_t k, int32_t& nUpper, int32_t& nLower,
                                                 bool& bListedTwice) {
  using L = SLanes<kLanes>;
  const SRows r = RowsOf(s.pCellStart, s.nCellsX, s.pCellOf[k]);
  const typename L::VF vX = L::Set1(s.pX[k]), vY = L::Set1(s.pY[k]);
  int32_t nFirst1, nFirst2, nFirst3, nFirst4;
  int32_t nFound = CloseAround<kLanes>(s, k, vX, vY, r.nOwn0, r.nOwn1, nFirst4, nFirst1, bListedTwice);
  nFound += CloseInRun<kLanes>(s, k, vX, vY, r.nBelow0, r.nBelow1, nFirst2, bListedTwice);
  CloseInRun<kLanes>(s, k, vX, vY, r.nAbove0, r.nAbove1, nFirst3, bListedTwice);
  nUpper = nFirst1 != INT32_MAX ? nFirst1 : nFirst2;
  nLower = nFirst3 != INT32_MAX ? nFirst3 : nFirst4;
  return nFound;
}

// The first set bit of nMask as an entry from j on, all bits set if none: the smaller of two
// such is the first of both, without a branch.
__attribute__((always_inline)) inline uint32_t FirstOf(uint32_t nMask, int32_t j) {
  return static_cast<uint32_t>(j + static_cast<int32_t>(_tzcnt_u32(nMask))) | (0u - static_cast<uint32_t>(nMask == 0));
}
// The smaller of two FirstOf results, INT32_MAX if none.
__attribute__((always_inline)) inline int32_t FirstOfBoth(uint32_t n1, uint32_t n2) {
  return static_cast<int32_t>(std::min(std::min(n1, n2), static_cast<uint32_t>(INT32_MAX)));
}

// 8 floats from pLow in the low half, 8 from pHigh in the high half. (GCC 12's insert
// intrinsic hands an unset vector to its masked builtin, all lanes taken: a false warning.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((always_inline)) inline __m512 Halves(const float* pLow, const float* pHigh) {
  return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castps_pd(_mm512_zextps256_ps512(_mm256_loadu_ps(pLow))),
                                             _mm256_castps_pd(_mm256_loadu_ps(pHigh)), 1));
}
#pragma GCC diagnostic pop

// The same as NearestAnyRows where each row holds at most 8 entries and no two entries
// coincide (no lane at distance 0, the entry itself apart): false otherwise, nothing written
// then. The rows above and below share one 16-lane test, its own row is one 8-lane test.
__attribute__((always_inline)) inline bool NearestSparse(const float* pX, const float* pY, int32_t k, const SRows& r,
                                                         int32_t& nFound, int32_t& nUpper, int32_t& nLower) {
  const int32_t nLenA = r.nAbove1 - r.nAbove0, nLenO = r.nOwn1 - r.nOwn0, nLenB = r.nBelow1 - r.nBelow0;
  if ((nLenA | nLenO | nLenB) > 8) return false;  // all are >= 0
  const uint32_t nSelf = 1u << (k - r.nOwn0);     // k - nOwn0 < nLenO <= 8
  const uint32_t nRunO = _bzhi_u32(~0u, static_cast<uint32_t>(nLenO)) & ~nSelf;
  const __m512 vX = _mm512_set1_ps(pX[k]), vY = _mm512_set1_ps(pY[k]);
  const __m512 vAX = Halves(pX + r.nAbove0, pX + r.nBelow0), vAY = Halves(pY + r.nAbove0, pY + r.nBelow0);
  const __mmask16 nRunAB = static_cast<__mmask16>(_bzhi_u32(0xffu, static_cast<uint32_t>(nLenA)) |
                                                  _bzhi_u32(0xffu, static_cast<uint32_t>(nLenB)) << 8);
  const __m512 dx = _mm512_sub_ps(vAX, vX), dy = _mm512_sub_ps(vAY, vY);
  const __m512 d2 = _mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dy, dy));
  const uint32_t nZeroAB = _mm512_mask_cmp_ps_mask(nRunAB, d2, _mm512_setzero_ps(), _CMP_EQ_OQ);
  const uint32_t nAB = _mm512_mask_cmp_ps_mask(nRunAB, d2, _mm512_set1_ps(36.0f), _CMP_LT_OQ);
  uint32_t nZeroO;
  const uint32_t nOwn = SLanes<8>::Close(pX + r.nOwn0, pY + r.nOwn0, _mm256_set1_ps(pX[k]), _mm256_set1_ps(pY[k]), nRunO, nZeroO);
  if (nZeroAB | nZeroO) return false;
  const uint32_t nAbove = nAB & 0xffu, nBelow = nAB >> 8;
  const uint32_t nAfter = nOwn & ~(nSelf | (nSelf - 1u)), nBefore = nOwn & (nSelf - 1u);
  nFound = __builtin_popcount(nAfter) + __builtin_popcount(nBelow);
  // The own row's entries after k come before the row below, the row above before the own.
  nUpper = FirstOfBoth(FirstOf(nAfter, r.nOwn0), FirstOf(nBelow, r.nBelow0));
  nLower = FirstOfBoth(FirstOf(nAbove, r.nAbove0), FirstOf(nBefore, r.nOwn0));
  return true;
}

// The same for rows of any length, 16 lanes a step, where no two entries coincide.
__attribute__((always_inline)) inline bool NearestDense(const float* pX, const float* pY, int32_t k, const SRows& r,
                                                        int32_t& nFound, int32_t& nUpper, int32_t& nLower) {
  const __m512 vX = _mm512_set1_ps(pX[k]), vY = _mm512_set1_ps(pY[k]);
  uint32_t nZero = 0, nZ;
  uint32_t nFirstAbove = ~0u, nFirstBefore = ~0u, nFirstAfter = ~0u, nFirstBelow = ~0u;
  int32_t nAfterBelow = 0;
  for (int32_t j = r.nAbove0;; j += 16) {
    const uint32_t nHit = SLanes<16>::Close(pX + j, pY + j, vX, vY, RunLanes<16>(r.nAbove1 - j), nZ);
    nZero |= nZ;
    nFirstAbove = std::min(nFirstAbove, FirstOf(nHit, j));
    if (j + 16 >= r.nAbove1) break;
  }
  for (int32_t j = r.nOwn0;; j += 16) {
    const uint32_t nBefore = BitsBelow(k - j), nNotAfter = BitsBelow(k - j + 1);
    const uint32_t nHit = SLanes<16>::Close(pX + j, pY + j, vX, vY, RunLanes<16>(r.nOwn1 - j) & ~(nNotAfter & ~nBefore), nZ);
    nZero |= nZ;
    nFirstBefore = std::min(nFirstBefore, FirstOf(nHit & nBefore, j));
    nFirstAfter = std::min(nFirstAfter, FirstOf(nHit & ~nNotAfter, j));
    nAfterBelow += __builtin_popcount(nHit & ~nNotAfter);
    if (j + 16 >= r.nOwn1) break;
  }
  for (int32_t j = r.nBelow0;; j += 16) {
    const uint32_t nHit = SLanes<16>::Close(pX + j, pY + j, vX, vY, RunLanes<16>(r.nBelow1 - j), nZ);
    nZero |= nZ;
    nFirstBelow = std::min(nFirstBelow, FirstOf(nHit, j));
    nAfterBelow += __builtin_popcount(nHit);
    if (j + 16 >= r.nBelow1) break;
  }
  if (nZero) return false;
  nFound = nAfterBelow;
  nUpper = FirstOfBoth(nFirstAfter, nFirstBelow);
  nLower = FirstOfBoth(nFirstAbove, nFirstBefore);
  return true;
}

// Each ball looks at the three rows of cells around its own: forward (the rest of its cell
// and the right one, the row below: the pairs and the upper) and backward (the row above, the
// left cell and its own cell up to itself: the lower); nothing but its own entries is
// written. Ball by ball: the frame of empty cells gives every ball all its neighbours. Then
// the partners, apart from the tests, which they would hold up.
template <int32_t kLanes>
void ScanGridNearestAt(SGridScan& s) {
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
  for (int32_t k = 0; k < m; ++k) {
    const SRows r = RowsOf(pStart, nW, pCellOf[k]);
    // What the pairwise scan counts for this ball.
    llCandidates += (r.nOwn1 - k - 1) + (r.nBelow1 - r.nBelow0);
    int32_t nFound, nUpper, nLower;
    if (!(kLanes == 8 ? NearestSparse(pX, pY, k, r, nFound, nUpper, nLower) : NearestDense(pX, pY, k, r, nFound, nUpper, nLower)))
      nFound = NearestAnyRows<kLanes>(s, k, nUpper, nLower, bListedTwice);
    llPairs += nFound;
    pUpper[k] = nUpper;
    pLower[k] = nLower;
  }
  for (int32_t k = 0; k < m; ++k) TakePartner(s, k, m);
  s.llCandidates = llCandidates;
  s.llPairs = llPairs;
  s.bListedTwice = bListedTwice;
}

// 8 lanes a row below two balls per cell on average (a row of three cells then holds about
// four), 16 from there on.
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
