#include "game/collision/RDC.h"

#include <algorithm>
#include <cmath>

namespace {

// Adds a non-negative amount to a counter without passing INT32_MAX: a brute-force pass over
// 46341 balls or more makes more than 2^31 pair tests.
void AddSaturating(int32_t& nCounter, int64_t llAmount) {
  const int64_t llSum = static_cast<int64_t>(nCounter) + llAmount;
  nCounter = llSum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(llSum);
}

// Box limit to boundary coordinate: truncation toward zero, NaN as 0, values beyond the
// int32 range clamped (the conversion itself would be undefined there).
int32_t ToCoordinate(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

// The current cluster of a sweep. Emptying it keeps its storage, so that one sweep allocates
// a single block however many clusters it cuts.
class CClusterArray : public CBallArray {
 public:
  void Clear() { m_nSize = 0; }
};

}  // namespace

CRDC::CRDC() : m_nOpen(0), m_nNextAxis(0), m_nSubAxis(0), m_nCalls(0), m_nCollisions(0), m_nSubdivisions(0) {}

int32_t CRDC::BuildBoundaryList(int32_t nAxis, CBallArray* pGroup, RDCBoundary* pOut) {
  if ((nAxis != RDC_AXIS_X && nAxis != RDC_AXIS_Y) || !pOut) return -1;
  if (!pGroup) return 0;
  const int32_t n = pGroup->GetSize();
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    CBall_Object* pBall = pGroup->GetAt(i);
    if (!pBall) continue;
    const CRect2D* pBox = pBall->UpdateBounds();
    if (!pBox) continue;  // a ball whose box could not be allocated takes no part
    int32_t nLow, nHigh;
    if (nAxis == RDC_AXIS_X) {
      nLow = ToCoordinate(pBox->fMinX);
      nHigh = ToCoordinate(pBox->fMaxX);
    } else {
      nLow = ToCoordinate(pBox->fMinY);
      nHigh = ToCoordinate(pBox->fMaxY);
    }
    // The sweep needs every low end strictly below its high end (so that it sorts first).
    // Field balls always have 4 or more between them; a degenerate box (NaN, or a position
    // so large that 5 units vanish in single precision) is widened to one unit.
    if (nHigh <= nLow) {
      if (nLow == INT32_MAX) nLow = INT32_MAX - 1;
      nHigh = nLow + 1;
    }
    pOut[k] = RDCBoundary{RDC_OPEN, nLow, pBall};
    pOut[k + 1] = RDCBoundary{RDC_CLOSE, nHigh, pBall};
    k += 2;
  }
  AddSaturating(m_nCalls, k / 2);
  return k;
}

bool CRDC::RecursiveClustering(CBallArray* pGroup, int32_t nAxis, int32_t nNextAxis, bool bForceBruteForce) {
  if (!pGroup) return false;
  const int32_t n = pGroup->GetSize();
  if (2 * static_cast<int64_t>(n) >= RDC_MAX_BOUNDARIES) return false;
  if (n < 10 || nAxis == RDC_AXIS_NONE || bForceBruteForce) {
    BruteForceCheck(pGroup);
    return true;
  }

  const int32_t nCount = BuildBoundaryList(nAxis, pGroup, m_aBoundaries);
  if (nCount < 0) return false;

  // Ordered by coordinate only: entries with equal coordinates, open or close, come in no
  // defined order. Touching intervals may thus fall into one cluster or into two.
  SortBoundaries(nCount);

  m_nOpen = 0;
  m_nNextAxis = nNextAxis;
  m_nSubAxis = RDC_AXIS_NONE;

  // Sized for the whole level at once: appends never reallocate during the sweep.
  CClusterArray cluster;
  cluster.SetSizeInternal(nCount / 2);

  AddSaturating(m_nCalls, nCount);
  for (int32_t i = 0; i < nCount; ++i) {
    const RDCBoundary e = m_aBoundaries[i];
    if (e.nType == RDC_OPEN) {
      ++m_nOpen;
      cluster.Add(e.pObject);  // a failed append leaves that ball untested this time
      continue;
    }
    if (--m_nOpen != 0) continue;
    // A recursive call rewrites only the front 2k entries of the list for a cluster of k
    // balls, all at or before i: the last entry read here is still this level's own.
    if (e.pObject != m_aBoundaries[nCount - 1].pObject) {
      if (nAxis == RDC_AXIS_X)
        m_nNextAxis = RDC_AXIS_Y;
      else if (nAxis == RDC_AXIS_Y)
        m_nNextAxis = RDC_AXIS_X;
    }
    AddSaturating(m_nSubdivisions, 1);
    // m_nNextAxis is deliberately not saved and restored around the call: the last
    // cluster of a split list goes on with whatever axis the recursion before it left.
    RecursiveClustering(&cluster, m_nNextAxis, m_nSubAxis, bForceBruteForce);
    cluster.Clear();
  }
  return true;
}

void CRDC::SortBoundaries(int32_t nCount) {
  if (nCount < 2) return;
  int32_t nLow = m_aBoundaries[0].nPosition, nHigh = nLow;
  for (int32_t i = 1; i < nCount; ++i) {
    nLow = std::min(nLow, m_aBoundaries[i].nPosition);
    nHigh = std::max(nHigh, m_aBoundaries[i].nPosition);
  }
  const int64_t llRange = static_cast<int64_t>(nHigh) - nLow + 1;
  // Short lists and sparse ranges: clearing the buckets would cost more than comparing.
  if (nCount < 64 || llRange > kSortBuckets || llRange > 4 * static_cast<int64_t>(nCount)) {
    std::sort(m_aBoundaries, m_aBoundaries + nCount,
              [](const RDCBoundary& a, const RDCBoundary& b) { return a.nPosition < b.nPosition; });
    return;
  }
  const int32_t nRange = static_cast<int32_t>(llRange);
  std::fill(m_anSortBuckets, m_anSortBuckets + nRange, 0);
  for (int32_t i = 0; i < nCount; ++i) ++m_anSortBuckets[m_aBoundaries[i].nPosition - nLow];
  int32_t nStart = 0;
  for (int32_t k = 0; k < nRange; ++k) {
    const int32_t nBucket = m_anSortBuckets[k];
    m_anSortBuckets[k] = nStart;
    nStart += nBucket;
  }
  for (int32_t i = 0; i < nCount; ++i)
    m_aSortScratch[m_anSortBuckets[m_aBoundaries[i].nPosition - nLow]++] = m_aBoundaries[i];
  std::copy(m_aSortScratch, m_aSortScratch + nCount, m_aBoundaries);
}

void CRDC::BruteForceCheck(CBallArray* pGroup) {
  if (!pGroup) return;
  const int32_t n = pGroup->GetSize();
  if (n <= 0) return;
  CBall_Object* const* const apBalls = &pGroup->GetAt(0);  // contiguous storage

  int64_t llCollisions = 0;
  for (int32_t i = 0; i < n; ++i) {
    CBall_Object* const a = apBalls[i];
    if (!a) continue;
    // The outer ball's mark and partner are kept in locals for its row and written back
    // after it: a is never read as b inside its own row (b == a is skipped first).
    bool bMarked = a->IsColliding();
    CBall_Object* pPartner = a->GetPartner();
    const CVector2D vPos = a->GetPosition();
    for (int32_t j = 0; j < n; ++j) {
      CBall_Object* const b = apBalls[j];
      if (!b || b == a || b->IsColliding()) continue;
      // The distance (GetLength) is below 6.0 exactly when its square is below 36.0: the
      // single-precision root is correctly rounded and no float under 36 has a root that
      // rounds up to 6 (checked over every float). Comparing squares saves the root.
      const CVector2D vDiff = b->GetPosition() - vPos;
      if (vDiff.x * vDiff.x + vDiff.y * vDiff.y < 36.0f) {
        bMarked = true;
        pPartner = b;
        b->SetColliding(true);
        b->SetPartner(a);
        ++llCollisions;
      } else {
        // b is unmarked already (marked ones were skipped); only its partner may change.
        bMarked = false;
        pPartner = nullptr;
        if (b->GetPartner()) b->SetPartner(nullptr);
      }
    }
    a->SetColliding(bMarked);
    a->SetPartner(pPartner);
  }
  AddSaturating(m_nCalls, static_cast<int64_t>(n) * n);
  AddSaturating(m_nCollisions, llCollisions);
}
