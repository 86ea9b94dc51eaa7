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

// Cell of coordinate f (already scaled to cells) on an axis whose last cell is fLast:
// clamped into 0 .. fLast, NaN to 0; the float is converted only once it is in range.
// Without branches (the clamps become minimum and maximum instructions).
inline int32_t CellOf(float f, float fLast) {
  f = f >= 0.0f ? f : 0.0f;
  f = f < fLast ? f : fLast;
  return static_cast<int32_t>(f);
}

// On one part job(0), which then covers everything; on two, job(0) and job(1) through the
// runner.
template <typename FJob>
void RunPhase(bool bTwo, IPartRunner& runner, FJob&& job) {
  if (bTwo)
    RunParts(runner, 2, job);
  else
    job(0);
}

}  // namespace

CUniformGrid::CUniformGrid(const SUniformGridDef& def)
    : m_pKernels(PairKernels(EPairKernel::Auto)),
      m_llCalls(0),
      m_llCollisions(0),
      m_fCellSize(kMinCell),
      m_bPairwise(def.bPairwiseScan),
      m_nPassParts(1) {}

bool CUniformGrid::Run(CBallArray& group, IPartRunner& runner, SPassCounts& counts) {
  if (!FindContacts(&group, runner)) return false;
  counts.llCalls += m_llCalls;
  counts.llCollisions += m_llCollisions;
  ResetCounters();
  return true;
}

bool CUniformGrid::SetPairKernel(EPairKernel eKernel) { return SelectPairKernels(eKernel, m_pKernels); }

bool CUniformGrid::FindContacts(CBallArray* pGroup, IPartRunner& runner, int32_t* pPairs, int64_t nPairCapacity) {
  if (!pGroup) return false;
  SPass pass = PlanPass(*pGroup, m_bPairwise || pPairs, runner.GetConcurrency() >= 2);
  if (!ReserveStorage(pass)) return false;
  m_fCellSize = kFieldWidth / pass.nx;
  ReadBalls(pass, runner);
  PlaceBalls(pass, runner);
  SGridScan scan = ScanRecord(pass, pPairs, nPairCapacity);
  if (pass.bPairwise)
    ScanPairwise(pass, scan);
  else
    ScanNearest(pass, runner, scan);
  WriteBack(pass, scan, runner);
  m_nPassParts = pass.bTwo ? 2 : 1;
  m_llCalls = scan.llCandidates;
  m_llCollisions = scan.llPairs;
  return true;
}

CUniformGrid::SPass CUniformGrid::PlanPass(CBallArray& group, bool bPairwise, bool bMayTakeTwo) {
  SPass pass;
  pass.n = group.GetSize();
  pass.apBalls = group.Data();
  // Two parts take the halves [0, nHalf) and [nHalf, n) of the group: mFirst balls lie in
  // the first.
  const int32_t nHalf = pass.n / 2;
  int32_t m = 0;
  for (int32_t i = 0; i < nHalf; ++i) m += pass.apBalls[i] != nullptr;
  const int32_t mFirst = m;
  for (int32_t i = nHalf; i < pass.n; ++i) m += pass.apBalls[i] != nullptr;
  pass.m = m;
  const float fCell = std::max(kMinCell, std::sqrt(kFieldWidth * kFieldHeight * kBallsPerCell / std::max(m, 1)));
  pass.nx = std::max(1, static_cast<int32_t>(kFieldWidth / fCell));
  pass.ny = std::max(1, static_cast<int32_t>(kFieldHeight / fCell));
  // Laid out with an empty column after each row, an empty row above and below and one empty
  // cell first, so that every cell of the field has all eight neighbours to look at (the
  // empty ones add no ball and change no order): cell (cx, cy) is 1 + (cy + 1) * nW + cx.
  pass.nW = pass.nx + 1;
  pass.nCells = 1 + (pass.ny + 2) * pass.nW;
  pass.bPairwise = bPairwise;
  // Two parts only where the scan has its dense form (IsDenseGrid), which they split: on
  // sparser fields the scan alone takes most of the pass, and the rest measured no faster.
  pass.bTwo = bMayTakeTwo && !bPairwise && m >= 2 * static_cast<int64_t>(pass.nCells - 1);
  pass.aParts[0] = SPart{0, pass.bTwo ? nHalf : pass.n, 0, pass.bTwo ? mFirst : m, nullptr, 0};
  pass.aParts[1] = SPart{nHalf, pass.n, mFirst, m, nullptr, 0};
  return pass;
}

bool CUniformGrid::ReserveStorage(SPass& pass) {
  const int32_t m = pass.m;
  const size_t nPadded = static_cast<size_t>(m) + kPairScanPad;
  if (!m_Key.Reserve(m) || !m_InXY.Reserve(2 * static_cast<size_t>(m)) || !m_CellStart.Reserve(pass.nCells + 1) ||
      !m_SortedOf.Reserve(m) || !m_SortedBall.Reserve(m) || !m_SortedCell.Reserve(m) || !m_Hits.Reserve(nPadded) ||
      !m_SortedX.Reserve(nPadded) || !m_SortedY.Reserve(nPadded) || !m_Covered.Reserve(m + 1) ||
      !m_Partner.Reserve(m + 1) || !m_SortedPtr.Reserve(m + 1) || !m_NewPartner.Reserve(m) ||
      !m_OldState.Reserve(pass.n) || !m_Lower.Reserve(nPadded) || !m_Upper.Reserve(nPadded) ||
      (pass.bTwo && !m_CellStart2.Reserve(pass.nCells + 1)))
    return false;
  pass.aParts[0].pCount = m_CellStart.Data();
  pass.aParts[1].pCount = pass.bTwo ? m_CellStart2.Data() : nullptr;
  return true;
}

void CUniformGrid::ReadBalls(SPass& pass, IPartRunner& runner) {
  RunPhase(pass.bTwo, runner, [&](int32_t nPart) { ReadPart(pass, pass.aParts[nPart]); });
  int32_t* const pStart = m_CellStart.Data();
  if (pass.bTwo) {
    // Each cell holds the first part's balls, then the second's: the one-part order.
    int32_t* const pStart2 = m_CellStart2.Data();
    for (int32_t c = 0, nSum = 0; c <= pass.nCells; ++c) {
      const int32_t nCount = pStart[c], nCount2 = pStart2[c];
      pStart[c] = nSum;
      pStart2[c] = nSum + nCount;
      nSum += nCount + nCount2;
    }
  } else {
    // The counts become the first sorted entry of each cell; pStart[nCells] becomes m.
    CountsToStarts(pStart, pass.nCells + 1);
  }
  pass.nNonFinite = pass.aParts[0].nNonFinite | pass.aParts[1].nNonFinite;
}

// One pass over the part's balls: the cell of each, its rank among the part's balls of that
// cell so far (the part's count before it), its position, and its mark and partner as one
// word, so that afterwards only the balls whose state changes are written.
void CUniformGrid::ReadPart(const SPass& pass, SPart& part) {
  static_assert(alignof(CBall_Object) >= 2, "the mark goes into the partner's lowest bit");
  CBall_Object* const* const apBalls = pass.apBalls;
  const int32_t nW = pass.nW;
  const float fScaleX = pass.nx / kFieldWidth, fScaleY = pass.ny / kFieldHeight;
  const float fLastX = static_cast<float>(pass.nx - 1), fLastY = static_cast<float>(pass.ny - 1);
  uint64_t* const pKey = m_Key.Data();
  float* const pInXY = m_InXY.Data();
  uintptr_t* const pOld = m_OldState.Data();
  int32_t* const pCount = part.pCount;
  uint32_t nNonFinite = 0;
  std::fill(pCount, pCount + pass.nCells + 1, 0);
  for (int32_t i = part.iBegin, k = part.kBegin; i < part.iEnd; ++i) {
    // The balls lie apart in memory: fetch ahead the line with the mark, position and
    // partner (the only one read). Hinted for writing, as most balls' state changes in the
    // write-back; builds without PREFETCHW make it a plain fetch.
    if (CBall_Object* const pAhead = i + 32 < part.iEnd ? apBalls[i + 32] : nullptr)
      __builtin_prefetch(pAhead->GetHotFieldsAddress(), 1);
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
    pKey[k] = static_cast<uint32_t>(1 + (cy + 1) * nW + cx);
    pInXY[2 * k] = v.x;
    pInXY[2 * k + 1] = v.y;
    ++k;
  }
  // Apart from the reads, whose misses it would wait behind.
  for (int32_t k = part.kBegin; k < part.kEnd; ++k) pKey[k] |= static_cast<uint64_t>(pCount[pKey[k]]++) << 32;
  part.nNonFinite = nNonFinite;
}

void CUniformGrid::PlaceBalls(const SPass& pass, IPartRunner& runner) {
  // The halves write to the same cache lines of the sorted arrays (each cell holds balls of
  // both), yet this measured faster than either half writing only its own cells.
  RunPhase(pass.bTwo, runner, [&](int32_t nPart) { PlacePart(pass, pass.aParts[nPart]); });
  PadPositions(m_SortedX.Data(), m_SortedY.Data(), pass.m);
}

// Each ball of the part to its sorted entry: the part's first entry of its cell plus its rank.
void CUniformGrid::PlacePart(const SPass& pass, const SPart& part) {
  CBall_Object* const* const apBalls = pass.apBalls;
  const bool bPairwise = pass.bPairwise;
  const uint64_t* const pKey = m_Key.Data();
  const float* const pInXY = m_InXY.Data();
  float* const pX = m_SortedX.Data();
  float* const pY = m_SortedY.Data();
  int32_t* const pBall = m_SortedBall.Data();
  int32_t* const pSortedCell = m_SortedCell.Data();
  int32_t* const pSortedOf = m_SortedOf.Data();
  CBall_Object** const pSortedPtr = m_SortedPtr.Data();
  const int32_t* const pFirst = part.pCount;
  for (int32_t i = part.iBegin, k = part.kBegin; i < part.iEnd; ++i) {
    CBall_Object* const b = apBalls[i];
    if (!b) continue;
    const uint64_t nKey = pKey[k];
    const int32_t c = static_cast<int32_t>(static_cast<uint32_t>(nKey));
    const int32_t d = pFirst[c] + static_cast<int32_t>(nKey >> 32);
    pX[d] = pInXY[2 * k];
    pY[d] = pInXY[2 * k + 1];
    if (bPairwise) pBall[d] = i;
    pSortedCell[d] = c - 1;
    pSortedPtr[d] = b;
    pSortedOf[k] = d;
    ++k;
  }
}

SGridScan CUniformGrid::ScanRecord(const SPass& pass, int32_t* pPairs, int64_t nPairCapacity) {
  SGridScan scan{};
  scan.pX = m_SortedX.Data();
  scan.pY = m_SortedY.Data();
  scan.pBall = m_SortedBall.Data();
  scan.ppSorted = m_SortedPtr.Data();
  scan.pCellStart = m_CellStart.Data() + 1;
  scan.pCellOf = m_SortedCell.Data();
  scan.nCellsX = pass.nW;
  scan.nCellsY = pass.ny + 2;
  scan.ppBalls = pass.apBalls;
  scan.pCovered = m_Covered.Data();
  scan.pPartner = m_Partner.Data();
  scan.nSpare = pass.m;
  scan.pHits = m_Hits.Data();
  scan.pPairs = pPairs;
  scan.nPairCapacity = pPairs ? nPairCapacity : 0;
  scan.pLower = m_Lower.Data();
  scan.pUpper = m_Upper.Data();
  // The partner of each sorted entry as a ball (its neighbours lie close in sorted order),
  // so that the write-back in group order reads one entry per ball; no partner is the null
  // in entry m.
  scan.ppPartnerOut = m_NewPartner.Data();
  m_SortedPtr.Data()[pass.m] = nullptr;
  return scan;
}

void CUniformGrid::ScanPairwise(const SPass& pass, SGridScan& scan) {
  const int32_t m = pass.m;
  int32_t* const pPartner = m_Partner.Data();
  CBall_Object* const* const pSortedPtr = m_SortedPtr.Data();
  CBall_Object** const pNewPartner = m_NewPartner.Data();
  std::memset(m_Covered.Data(), 0, static_cast<size_t>(m) + 1);
  std::fill(pPartner, pPartner + m, -1);
  m_pKernels->pfnScanGrid(scan);
  for (int32_t k = 0; k < m; ++k) pNewPartner[k] = pSortedPtr[pPartner[k] < 0 ? m : pPartner[k]];
}

void CUniformGrid::ScanNearest(const SPass& pass, IPartRunner& runner, SGridScan& scan) {
  if (!pass.bTwo || !IsDenseGrid(scan)) {
    m_pKernels->pfnScanGridNearest(scan);
    return;
  }
  // Split at the first entry of the cell cMid that holds the middle entry. The second part
  // takes inline only the partners whose lowers all lie in its own range: those of the cells
  // from the one below and right of cMid on (a lower lies at most one row above and one cell
  // left). The rest follow once both parts are done.
  const int32_t m = pass.m;
  const int32_t nScanCells = pass.nW * (pass.ny + 2);
  const int32_t* const pCellStart = scan.pCellStart;
  const int32_t cMid =
      static_cast<int32_t>(std::upper_bound(pCellStart, pCellStart + nScanCells + 1, m / 2) - pCellStart) - 1;
  const int32_t kMid = pCellStart[cMid];
  const int32_t kOwnLowers = pCellStart[std::min(cMid + pass.nW + 1, nScanCells)];
  SGridScan aScans[2] = {scan, scan};
  const SPairKernels* const pKernels = m_pKernels;
  RunParts(runner, 2, [&](int32_t nPart) {
    if (nPart == 0)
      pKernels->pfnScanGridNearestDense(aScans[0], 0, kMid, 0);
    else
      pKernels->pfnScanGridNearestDense(aScans[1], kMid, m, kOwnLowers);
  });
  TakePartners(scan, kMid, kOwnLowers);
  scan.llCandidates = aScans[0].llCandidates + aScans[1].llCandidates;
  scan.llPairs = aScans[0].llPairs + aScans[1].llPairs;
  scan.bListedTwice = aScans[0].bListedTwice || aScans[1].bListedTwice;
}

// Marks and partners in group order (the order the balls lie in memory). A ball listed twice
// takes the state of its last marked entry, unmarked if none: the plain order (all cleared,
// then the marks set) decides. The scan sees every such ball at a finite position (its
// entries coincide); one at a non-finite position may hide one.
void CUniformGrid::WriteBack(const SPass& pass, const SGridScan& scan, IPartRunner& runner) {
  if (!scan.bListedTwice && !pass.nNonFinite) {
    // Every ball is listed once here: the parts write different balls.
    RunPhase(pass.bTwo, runner, [&](int32_t nPart) { WriteBackPart(pass, pass.aParts[nPart]); });
    return;
  }
  CBall_Object* const* const apBalls = pass.apBalls;
  CBall_Object* const* const pNewPartner = m_NewPartner.Data();
  const int32_t* const pSortedOf = m_SortedOf.Data();
  for (int32_t i = 0; i < pass.n; ++i) {
    if (!apBalls[i]) continue;
    apBalls[i]->SetColliding(false);
    apBalls[i]->SetPartner(nullptr);
  }
  for (int32_t i = 0, k = 0; i < pass.n; ++i) {
    if (!apBalls[i]) continue;
    CBall_Object* const pNew = pNewPartner[pSortedOf[k++]];
    if (!pNew) continue;
    apBalls[i]->SetColliding(true);
    apBalls[i]->SetPartner(pNew);
  }
}

// The part's balls whose mark or partner changes, written.
void CUniformGrid::WriteBackPart(const SPass& pass, const SPart& part) {
  CBall_Object* const* const apBalls = pass.apBalls;
  CBall_Object* const* const pNewPartner = m_NewPartner.Data();
  const int32_t* const pSortedOf = m_SortedOf.Data();
  const uintptr_t* const pOld = m_OldState.Data();
  for (int32_t i = part.iBegin, k = part.kBegin; i < part.iEnd; ++i) {
    CBall_Object* const b = apBalls[i];
    if (!b) continue;
    // The entries lie anywhere in sorted order: fetch ahead.
    if (k + 16 < part.kEnd) __builtin_prefetch(&pNewPartner[pSortedOf[k + 16]]);
    CBall_Object* const pNew = pNewPartner[pSortedOf[k++]];
    if (pOld[i] == (reinterpret_cast<uintptr_t>(pNew) | static_cast<uintptr_t>(pNew != nullptr))) continue;
    b->SetColliding(pNew != nullptr);
    b->SetPartner(pNew);
  }
}
