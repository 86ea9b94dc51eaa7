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

// Cell of coordinate f (already scaled to cells) on an axis of nCells cells: clamped into
// 0 .. nCells - 1, NaN to 0; the float is converted only once it is in range.
inline int32_t CellOf(float f, float fLast, int32_t nLast) {
  if (!(f >= 0.0f)) return 0;
  if (!(f < fLast)) return nLast;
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
  if (!m_Cell.Reserve(m) || !m_Index.Reserve(m) || !m_InX.Reserve(m) || !m_InY.Reserve(m) ||
      !m_CellStart.Reserve(nCells + 1) || !m_Cursor.Reserve(nCells) || !m_SortedBall.Reserve(m) || !m_SortedCell.Reserve(m) ||
      !m_Hits.Reserve(m + kPairScanPad) || !m_SortedX.Reserve(m + kPairScanPad) || !m_SortedY.Reserve(m + kPairScanPad) ||
      !m_Covered.Reserve(m + 1) || !m_Partner.Reserve(m + 1) || !m_SortedPtr.Reserve(m + 1) || !m_NewPartner.Reserve(m) ||
      !m_OldPartner.Reserve(n + 1) || !m_OldMark.Reserve(n + 1) || !m_Lower.Reserve(m + kPairScanPad) ||
      !m_Upper.Reserve(m + kPairScanPad))
    return false;
  m_fCellSize = kFieldWidth / nx;

  // Cell of every ball; its mark and partner are noted on the way, while the ball's line is
  // at hand, so that afterwards only the balls whose state changes are written.
  const float fScaleX = nx / kFieldWidth, fScaleY = ny / kFieldHeight;
  const float fLastX = static_cast<float>(nx), fLastY = static_cast<float>(ny);
  int32_t* const pCell = m_Cell.Data();
  int32_t* const pIndex = m_Index.Data();
  float* const pInX = m_InX.Data();
  float* const pInY = m_InY.Data();
  int32_t* const pStart = m_CellStart.Data();
  CBall_Object** const pOldPartner = m_OldPartner.Data();
  uint8_t* const pOldMark = m_OldMark.Data();
  bool bNonFinite = false;
  std::fill(pStart, pStart + nCells + 1, 0);
  for (int32_t i = 0, k = 0; i < n; ++i) {
    // The balls lie apart in memory, one line each: fetch ahead.
    if (i + 16 < n && apBalls[i + 16]) __builtin_prefetch(apBalls[i + 16]);
    CBall_Object* const b = apBalls[i];
    if (!b) continue;
    const CVector2D v = b->GetPosition();
    pOldMark[i] = b->IsColliding();
    pOldPartner[i] = b->GetPartner();
    bNonFinite |= !(std::isfinite(v.x) && std::isfinite(v.y));
    const int32_t cx = CellOf((v.x - CBall_Object::kFieldMinX) * fScaleX, fLastX, nx - 1);
    const int32_t cy = CellOf((v.y - CBall_Object::kFieldMinY) * fScaleY, fLastY, ny - 1);
    const int32_t c = 1 + (cy + 1) * nW + cx;
    pCell[k] = c;
    pIndex[k] = i;
    pInX[k] = v.x;
    pInY[k] = v.y;
    ++pStart[c + 1];
    ++k;
  }
  for (int32_t c = 0; c < nCells; ++c) pStart[c + 1] += pStart[c];
  int32_t* const pCursor = m_Cursor.Data();
  std::copy(pStart, pStart + nCells, pCursor);
  float* const pX = m_SortedX.Data();
  float* const pY = m_SortedY.Data();
  int32_t* const pBall = m_SortedBall.Data();
  int32_t* const pSortedCell = m_SortedCell.Data();
  CBall_Object** const pSortedPtr = m_SortedPtr.Data();
  const bool bPairwise = m_bPairwise || pPairs;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t d = pCursor[pCell[k]]++;
    pX[d] = pInX[k];
    pY[d] = pInY[k];
    if (bPairwise) pBall[d] = pIndex[k];
    pSortedCell[d] = pCell[k] - 1;
    pSortedPtr[d] = apBalls[pIndex[k]];
    pCell[k] = d;  // from here on: the sorted entry of the k-th non-null ball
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
  // so that the pass in group order below reads one entry per ball. Without branches (about
  // half of the balls have a partner, in no order): no partner is the null in entry m.
  CBall_Object** const pNewPartner = m_NewPartner.Data();
  pSortedPtr[m] = nullptr;
  if (bPairwise) {
    std::memset(m_Covered.Data(), 0, static_cast<size_t>(m) + 1);
    std::fill(pPartner, pPartner + m, -1);
    m_pKernels->pfnScanGrid(scan);
    for (int32_t k = 0; k < m; ++k) pNewPartner[k] = pSortedPtr[pPartner[k] < 0 ? m : pPartner[k]];
  } else {
    const int32_t* const pLower = m_Lower.Data();
    const int32_t* const pUpper = m_Upper.Data();
    scan.pLower = m_Lower.Data();
    scan.pUpper = m_Upper.Data();
    m_pKernels->pfnScanGridNearest(scan);
    // The pairs come in scan order ascending by (first, second) sorted entry, so a ball's
    // first pair is with its lower (if any), else with its upper. With no lower it takes its
    // upper as partner. With lower l it takes l unless that pair was l's first as well, l
    // then being uncovered: l has no lower and its upper is this ball (l takes it instead).
    for (int32_t k = 0; k < m; ++k) {
      const int32_t l = pLower[k], u = pUpper[k];
      const int32_t lAt = l == INT32_MAX ? k : l;  // k itself has no upper k: never taken
      const bool bTaken = pLower[lAt] == INT32_MAX && pUpper[lAt] == k;
      const int32_t p = l != INT32_MAX ? (bTaken ? m : l) : (u == INT32_MAX ? m : u);
      pNewPartner[k] = pSortedPtr[p];
    }
  }

  // Marks and partners in group order (the order the balls lie in memory). A ball listed
  // twice takes the state of its last marked entry, unmarked if none: the plain order (all
  // cleared, then the marks set) decides. The scan sees every such ball at a finite position
  // (its entries coincide); one at a non-finite position may hide one.
  const int32_t* const pSortedOf = pCell;
  if (scan.bListedTwice || bNonFinite) {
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
      if (!apBalls[i]) continue;
      CBall_Object* const pNew = pNewPartner[pSortedOf[k++]];
      if (pOldMark[i] == (pNew != nullptr) && pOldPartner[i] == pNew) continue;
      apBalls[i]->SetColliding(pNew != nullptr);
      apBalls[i]->SetPartner(pNew);
    }
  }
  m_nCalls = Saturated(scan.llCandidates);
  m_nCollisions = Saturated(scan.llPairs);
  return true;
}
