#include "game/collision/UniformGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Cells are a little wider than 6 so that two centres closer than 6.0 never land two cells
// apart through the rounding of the cell computation (a few units in the last place).
constexpr float kMinCell = 6.0f * 1.001f;
// Cells grow as the field empties so that each holds about this many balls: fewer cells to
// sort into and step over, the same few candidates per ball.
constexpr float kBallsPerCell = 1.0f;
constexpr float kFieldWidth = CBall_Object::kFieldMaxX - CBall_Object::kFieldMinX;
constexpr float kFieldHeight = CBall_Object::kFieldMaxY - CBall_Object::kFieldMinY;

int32_t Saturated(int64_t ll) { return ll > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ll); }

// Cell of coordinate f (already scaled to cells) on an axis whose last cell is fLast:
// clamped into 0 .. fLast, NaN to 0; the float is converted only once it is in range.
// Without branches (the clamps become minimum and maximum instructions).
inline int32_t CellOf(float f, float fLast) {
  f = f >= 0.0f ? f : 0.0f;
  f = f < fLast ? f : fLast;
  return static_cast<int32_t>(f);
}

}  // namespace

CUniformGrid::CUniformGrid()
    : m_pKernels(PairKernels(EPairKernel::Auto)), m_nCalls(0), m_nCollisions(0), m_fCellSize(kMinCell), m_bPairwise(false) {}

bool CUniformGrid::SetPairKernel(EPairKernel eKernel) {
  const SPairKernels* pKernels = PairKernels(eKernel);
  if (!pKernels) return false;
  m_pKernels = pKernels;
  return true;
}

bool CUniformGrid::FindContacts(CBallArray* pGroup, int32_t* pPairs, int64_t nPairCapacity) {
  if (!pGroup) return false;
  const int32_t n = pGroup->GetSize();
  CBall_Object* const* const apBalls = n > 0 ? &pGroup->GetAt(0) : nullptr;
  int32_t m = 0;
  for (int32_t i = 0; i < n; ++i) m += apBalls[i] != nullptr;

  const float fCell = std::max(kMinCell, std::sqrt(kFieldWidth * kFieldHeight * kBallsPerCell / std::max(m, 1)));
  const int32_t nx = std::max(1, static_cast<int32_t>(kFieldWidth / fCell));
  const int32_t ny = std::max(1, static_cast<int32_t>(kFieldHeight / fCell));
  // Laid out with an empty column after each row, an empty row above and below and one empty
  // cell first, so that every cell of the field has all eight neighbours to look at (the
  // empty ones add no ball and change no order): cell (cx, cy) is 1 + (cy + 1) * nW + cx.
  const int32_t nW = nx + 1;
  const int32_t nCells = 1 + (ny + 2) * nW;
  const size_t nPadded = static_cast<size_t>(m) + kPairScanPad;
  if (!m_Key.Reserve(m) || !m_InXY.Reserve(2 * static_cast<size_t>(m)) || !m_CellStart.Reserve(nCells + 1) ||
      !m_SortedOf.Reserve(m) || !m_SortedBall.Reserve(m) || !m_SortedCell.Reserve(m) || !m_Hits.Reserve(nPadded) ||
      !m_SortedX.Reserve(nPadded) || !m_SortedY.Reserve(nPadded) || !m_Covered.Reserve(m + 1) ||
      !m_Partner.Reserve(m + 1) || !m_SortedPtr.Reserve(m + 1) || !m_NewPartner.Reserve(m) ||
      !m_OldState.Reserve(n) || !m_Lower.Reserve(nPadded) || !m_Upper.Reserve(nPadded))
    return false;
  m_fCellSize = kFieldWidth / nx;

  // One pass over the balls: the cell of each, its rank among the balls of that cell so far
  // (the histogram's count before it), its position, and its mark and partner as one word,
  // so that afterwards only the balls whose state changes are written.
  static_assert(alignof(CBall_Object) >= 2, "the mark goes into the partner's lowest bit");
  const float fScaleX = nx / kFieldWidth, fScaleY = ny / kFieldHeight;
  const float fLastX = static_cast<float>(nx - 1), fLastY = static_cast<float>(ny - 1);
  uint64_t* const pKey = m_Key.Data();
  float* const pInXY = m_InXY.Data();
  int32_t* const pStart = m_CellStart.Data();
  uintptr_t* const pOld = m_OldState.Data();
  uint32_t nNonFinite = 0;
  std::fill(pStart, pStart + nCells + 1, 0);
  for (int32_t i = 0, k = 0; i < n; ++i) {
    // The balls lie apart in memory: fetch ahead, the ball's first line and its position's.
    if (CBall_Object* const pAhead = i + 32 < n ? apBalls[i + 32] : nullptr) {
      __builtin_prefetch(pAhead);
      __builtin_prefetch(&pAhead->GetPosition());
    }
    CBall_Object* const b = apBalls[i];
    if (!b) continue;
    const CVector2D v = b->GetPosition();
    pOld[i] = reinterpret_cast<uintptr_t>(b->GetPartner()) | static_cast<uintptr_t>(b->IsColliding());
    uint32_t nBitsX, nBitsY;
    std::memcpy(&nBitsX, &v.x, 4);
    std::memcpy(&nBitsY, &v.y, 4);
    nNonFinite |= ((nBitsX & 0x7f800000u) == 0x7f800000u) | ((nBitsY & 0x7f800000u) == 0x7f800000u);
    const int32_t cx = CellOf((v.x - CBall_Object::kFieldMinX) * fScaleX, fLastX);
    const int32_t cy = CellOf((v.y - CBall_Object::kFieldMinY) * fScaleY, fLastY);
    const int32_t c = 1 + (cy + 1) * nW + cx;
    pKey[k] = static_cast<uint32_t>(c);
    pInXY[2 * k] = v.x;
    pInXY[2 * k + 1] = v.y;
    ++k;
  }
  // Apart from the reads, whose misses it would wait behind.
  for (int32_t k = 0; k < m; ++k) pKey[k] |= static_cast<uint64_t>(pStart[pKey[k]]++) << 32;
  // The counts become the first sorted entry of each cell; pStart[nCells] becomes m.
  for (int32_t c = 0, nSum = 0; c <= nCells; ++c) {
    const int32_t nCount = pStart[c];
    pStart[c] = nSum;
    nSum += nCount;
  }
  float* const pX = m_SortedX.Data();
  float* const pY = m_SortedY.Data();
  int32_t* const pBall = m_SortedBall.Data();
  int32_t* const pSortedCell = m_SortedCell.Data();
  int32_t* const pSortedOf = m_SortedOf.Data();
  CBall_Object** const pSortedPtr = m_SortedPtr.Data();
  const bool bPairwise = m_bPairwise || pPairs;
  for (int32_t i = 0, k = 0; i < n; ++i) {
    CBall_Object* const b = apBalls[i];
    if (!b) continue;
    const uint64_t nKey = pKey[k];
    const int32_t c = static_cast<int32_t>(static_cast<uint32_t>(nKey));
    const int32_t d = pStart[c] + static_cast<int32_t>(nKey >> 32);
    pX[d] = pInXY[2 * k];
    pY[d] = pInXY[2 * k + 1];
    if (bPairwise) pBall[d] = i;
    pSortedCell[d] = c - 1;
    pSortedPtr[d] = b;
    pSortedOf[k] = d;
    ++k;
  }
  std::fill(pX + m, pX + m + kPairScanPad, std::numeric_limits<float>::quiet_NaN());
  std::fill(pY + m, pY + m + kPairScanPad, std::numeric_limits<float>::quiet_NaN());
  int32_t* const pPartner = m_Partner.Data();

  SGridScan scan{};
  scan.pX = pX;
  scan.pY = pY;
  scan.pBall = pBall;
  scan.ppSorted = pSortedPtr;
  scan.pCellStart = pStart + 1;
  scan.pCellOf = pSortedCell;
  scan.nCellsX = nW;
  scan.nCellsY = ny + 2;
  scan.ppBalls = apBalls;
  scan.pCovered = m_Covered.Data();
  scan.pPartner = pPartner;
  scan.nSpare = m;
  scan.pHits = m_Hits.Data();
  scan.pPairs = pPairs;
  scan.nPairCapacity = pPairs ? nPairCapacity : 0;
  // The partner of each sorted entry as a ball (its neighbours lie close in sorted order),
  // so that the pass in group order below reads one entry per ball; no partner is the null
  // in entry m.
  CBall_Object** const pNewPartner = m_NewPartner.Data();
  pSortedPtr[m] = nullptr;
  if (bPairwise) {
    std::memset(m_Covered.Data(), 0, static_cast<size_t>(m) + 1);
    std::fill(pPartner, pPartner + m, -1);
    m_pKernels->pfnScanGrid(scan);
    for (int32_t k = 0; k < m; ++k) pNewPartner[k] = pSortedPtr[pPartner[k] < 0 ? m : pPartner[k]];
  } else {
    scan.pLower = m_Lower.Data();
    scan.pUpper = m_Upper.Data();
    scan.ppPartnerOut = pNewPartner;
    m_pKernels->pfnScanGridNearest(scan);
  }

  // Marks and partners in group order (the order the balls lie in memory). A ball listed
  // twice takes the state of its last marked entry, unmarked if none: the plain order (all
  // cleared, then the marks set) decides. The scan sees every such ball at a finite position
  // (its entries coincide); one at a non-finite position may hide one.
  if (scan.bListedTwice || nNonFinite) {
    for (int32_t i = 0; i < n; ++i) {
      if (!apBalls[i]) continue;
      apBalls[i]->SetColliding(false);
      apBalls[i]->SetPartner(nullptr);
    }
    for (int32_t i = 0, k = 0; i < n; ++i) {
      if (!apBalls[i]) continue;
      CBall_Object* const pNew = pNewPartner[pSortedOf[k++]];
      if (!pNew) continue;
      apBalls[i]->SetColliding(true);
      apBalls[i]->SetPartner(pNew);
    }
  } else {
    for (int32_t i = 0, k = 0; i < n; ++i) {
      CBall_Object* const b = apBalls[i];
      if (!b) continue;
      // The entries lie anywhere in sorted order: fetch ahead.
      if (k + 16 < m) __builtin_prefetch(&pNewPartner[pSortedOf[k + 16]]);
      CBall_Object* const pNew = pNewPartner[pSortedOf[k++]];
      if (pOld[i] == (reinterpret_cast<uintptr_t>(pNew) | static_cast<uintptr_t>(pNew != nullptr))) continue;
      b->SetColliding(pNew != nullptr);
      b->SetPartner(pNew);
    }
  }
  m_nCalls = Saturated(scan.llCandidates);
  m_nCollisions = Saturated(scan.llPairs);
  return true;
}
