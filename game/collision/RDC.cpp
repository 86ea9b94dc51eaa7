#include "game/collision/RDC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Box limit to boundary coordinate: truncation toward zero, NaN as 0, values beyond the
// int32 range clamped (the conversion itself would be undefined there).
int32_t ToCoordinate(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

// A box's limits on one axis as the boundary list holds them. The sweep needs every low end
// strictly below its high end (so that it sorts first). Field balls always have 4 or more
// between them; a degenerate box (NaN, or a position so large that 5 units vanish in single
// precision) is widened to one unit.
inline void ToInterval(float fMin, float fMax, int32_t& nLow, int32_t& nHigh) {
  nLow = ToCoordinate(fMin);
  nHigh = ToCoordinate(fMax);
  if (nHigh <= nLow) {
    if (nLow == INT32_MAX) nLow = INT32_MAX - 1;
    nHigh = nLow + 1;
  }
}

// Whether SortBoundaries sorts nCount entries spanning llRange coordinates by counting:
// short lists and sparse ranges are compared instead (clearing the buckets would cost more).
constexpr int32_t kMinCountingSort = 64;
inline bool SortsByCounting(int32_t nCount, int64_t llRange, int32_t nBuckets) {
  return nCount >= kMinCountingSort && llRange <= nBuckets && llRange <= 4 * static_cast<int64_t>(nCount);
}

// Whether the sweep of nBalls intervals, the i-th from pfnLow(i) to pfnHigh(i), sorted by
// counting, can end a cluster only at its last entry, whatever the order of equal
// coordinates. Before coordinate v, nOpen intervals are open; within v the count can fall by
// no more than the closes at v, and not at all without one; the last coordinate holds closes
// only. On true, pOpens[0 .. nRange-1] holds the opens per coordinate from nLow on.
template <typename FLow, typename FHigh>
bool CannotSplit(int32_t nBalls, FLow pfnLow, FHigh pfnHigh, int32_t nBuckets, int32_t* pOpens, int32_t* pCloses,
                 int32_t& nLow, int32_t& nRange) {
  if (2 * nBalls < kMinCountingSort) return false;
  nLow = pfnLow(0);
  int32_t nHigh = pfnHigh(0);
  for (int32_t i = 1; i < nBalls; ++i) {
    nLow = std::min(nLow, pfnLow(i));  // each low end lies below its high end
    nHigh = std::max(nHigh, pfnHigh(i));
  }
  const int64_t llRange = static_cast<int64_t>(nHigh) - nLow + 1;
  if (!SortsByCounting(2 * nBalls, llRange, nBuckets)) return false;
  nRange = static_cast<int32_t>(llRange);
  std::fill(pOpens, pOpens + nRange, 0);
  std::fill(pCloses, pCloses + nRange, 0);
  for (int32_t i = 0; i < nBalls; ++i) {
    ++pOpens[pfnLow(i) - nLow];
    ++pCloses[pfnHigh(i) - nLow];
  }
  int32_t nOpen = 0;
  for (int32_t v = 0; v + 1 < nRange; ++v) {
    if (pCloses[v] != 0 && nOpen <= pCloses[v]) return false;
    nOpen += pOpens[v] - pCloses[v];
  }
  return true;
}

// The current cluster of a sweep: its balls in storage of its own, which emptying keeps, so
// that one sweep allocates a single block however many clusters it cuts. The block grows as a
// dynamic array grows (through its heap function).
class CClusterArray {
 public:
  // Room for nBalls in all; false when the heap refuses (the room is then what it was).
  bool Reserve(int32_t nBalls) { return SUCCEEDED(m_Storage.SetSizeInternal(nBalls)); }
  // Appends pBall, growing the room; false (the ball left out) when the heap refuses.
  bool Add(CBall_Object* pBall) {
    if (m_nCount == m_Storage.GetMaxSize() && !Reserve(m_nCount + 1)) return false;
    m_Storage.Data()[m_nCount++] = pBall;
    return true;
  }
  // For a caller that fills the reserved slots itself and then sets the count.
  CBall_Object** Slots() { return m_Storage.Data(); }
  void SetCount(int32_t nCount) { m_nCount = nCount; }
  void Clear() { m_nCount = 0; }
  CBall_Object* const* Balls() const { return m_Storage.Data(); }
  int32_t Count() const { return m_nCount; }

 private:
  CBallArray m_Storage;  // its room only: its own size stays 0
  int32_t m_nCount = 0;
};

}  // namespace

CRDC::CRDC(const SRDCDef& def)
    : m_nNextAxis(0),
      m_nSubAxis(0),
      m_llCalls(0),
      m_llCollisions(0),
      m_llSubdivisions(0),
      m_bShortcut(def.bSingleClusterShortcut),
      m_PairTest(def.pairTest) {}

int32_t CRDC::BuildBoundaryList(int32_t nAxis, CBallArray* pGroup, RDCBoundary* pOut) {
  if ((nAxis != RDC_AXIS_X && nAxis != RDC_AXIS_Y) || !pOut) return -1;
  if (!pGroup) return 0;
  return BuildBoundaryList(nAxis, pGroup->Data(), pGroup->GetSize(), pOut);
}

int32_t CRDC::BuildBoundaryList(int32_t nAxis, CBall_Object* const* apBalls, int32_t n, RDCBoundary* pOut) {
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    // Below the top level the balls come in sorted order, all over memory: fetch the balls
    // ahead, and the boxes of balls fetched earlier.
    if (i + 16 < n && apBalls[i + 16]) __builtin_prefetch(apBalls[i + 16]);
    if (i + 8 < n && apBalls[i + 8]) __builtin_prefetch(apBalls[i + 8]->GetWorldBoundsAddress(), 1);
    CBall_Object* pBall = apBalls[i];
    if (!pBall) continue;
    const CRect2D* pBox = pBall->UpdateBounds();
    if (!pBox) continue;  // a ball whose box could not be allocated takes no part
    int32_t nLow, nHigh;
    if (nAxis == RDC_AXIS_X)
      ToInterval(pBox->fMinX, pBox->fMaxX, nLow, nHigh);
    else
      ToInterval(pBox->fMinY, pBox->fMaxY, nLow, nHigh);
    pOut[k] = RDCBoundary{RDC_OPEN, nLow, pBall};
    pOut[k + 1] = RDCBoundary{RDC_CLOSE, nHigh, pBall};
    k += 2;
  }
  m_llCalls += k / 2;
  return k;
}

void CRDC::KeysFromList(int32_t nBalls, int32_t nAxis) {
  const int32_t a = nAxis == RDC_AXIS_X ? 0 : 2, b = 2 - a;
  for (int32_t k = 0; k < nBalls; ++k) {
    // In group order, as the list was built; its boxes are up to date.
    if (k + 8 < nBalls) __builtin_prefetch(m_aBoundaries[2 * k + 16].pObject->GetWorldBoundsAddress());
    SKeys& keys = m_aKeys[k];
    CBall_Object* const pBall = m_aBoundaries[2 * k].pObject;
    const CRect2D* const pBox = pBall->GetWorldBoundsAddress();
    keys.anBounds[a] = m_aBoundaries[2 * k].nPosition;
    keys.anBounds[a + 1] = m_aBoundaries[2 * k + 1].nPosition;
    if (b == 0)
      ToInterval(pBox->fMinX, pBox->fMaxX, keys.anBounds[0], keys.anBounds[1]);
    else
      ToInterval(pBox->fMinY, pBox->fMaxY, keys.anBounds[2], keys.anBounds[3]);
    keys.pBall = pBall;
  }
}

void CRDC::ListFromKeys(const int32_t* pOrder, int32_t nBalls, int32_t nAxis) {
  const int32_t a = nAxis == RDC_AXIS_X ? 0 : 2;
  for (int32_t i = 0; i < nBalls; ++i) {
    const SKeys& keys = m_aKeys[pOrder ? pOrder[i] : i];
    m_aBoundaries[2 * i] = RDCBoundary{RDC_OPEN, keys.anBounds[a], keys.pBall};
    m_aBoundaries[2 * i + 1] = RDCBoundary{RDC_CLOSE, keys.anBounds[a + 1], keys.pBall};
  }
}

bool CRDC::RecursiveClustering(CBallArray* pGroup, int32_t nAxis, int32_t nNextAxis) {
  if (!pGroup) return false;
  // The outermost call is the pass: it trims the pair test's storage when it returns.
  struct CPass {
    CRDC& rdc;
    explicit CPass(CRDC& r) : rdc(r) {
      if (rdc.m_nDepth++ == 0) rdc.m_PairTest.BeginPass();
    }
    ~CPass() {
      if (--rdc.m_nDepth == 0) rdc.m_PairTest.EndPass();
    }
  } pass(*this);
  return ClusterGroup(pGroup->Data(), pGroup->GetSize(), nAxis, nNextAxis, true);
}

bool CRDC::ClusterGroup(CBall_Object* const* apBalls, int32_t n, int32_t nAxis, int32_t nNextAxis, bool bTop) {
  if (2 * static_cast<int64_t>(n) >= RDC_MAX_BOUNDARIES) return false;
  if (n < 10 || nAxis == RDC_AXIS_NONE) {
    TestLeaf(apBalls, n);
    return true;
  }
  if (nAxis != RDC_AXIS_X && nAxis != RDC_AXIS_Y) return false;
  // Only the pass's own group is tried for a single cluster (below it, a cluster cut out of
  // a split list rarely stays whole); a list too short to sort by counting goes the full way.
  const int32_t nCount = BuildBoundaryList(nAxis, apBalls, n, m_aBoundaries);
  int32_t nLow, nRange;
  if (m_bShortcut && bTop &&
      CannotSplit(
          nCount / 2, [&](int32_t k) { return m_aBoundaries[2 * k].nPosition; },
          [&](int32_t k) { return m_aBoundaries[2 * k + 1].nPosition; }, kSortBuckets, m_anSortBuckets,
          m_anCloseBuckets, nLow, nRange)) {
    KeysFromList(nCount / 2, nAxis);
    return ClusterUnsplit(nullptr, nCount / 2, nAxis, nNextAxis, nLow, nRange);
  }
  return Sweep(nCount, nAxis, nNextAxis);
}

bool CRDC::ClusterKeys(const int32_t* pOrder, int32_t nBalls, int32_t nAxis, int32_t nNextAxis) {
  // The boxes were brought up to date by BuildBoundaryList earlier in the pass: what
  // BuildBoundaryList would count for them, without computing them again.
  m_llCalls += nBalls;
  if (ClusterUnsplit(pOrder, nBalls, nAxis, nNextAxis)) return true;
  ListFromKeys(pOrder, nBalls, nAxis);
  return Sweep(2 * nBalls, nAxis, nNextAxis);
}

bool CRDC::Sweep(int32_t nCount, int32_t nAxis, int32_t nNextAxis) {
  // Ordered by coordinate only: entries with equal coordinates, open or close, come in no
  // defined order. Touching intervals may thus fall into one cluster or into two.
  const RDCBoundary* const pSorted = SortBoundaries(nCount);

  m_nNextAxis = nNextAxis;
  m_nSubAxis = RDC_AXIS_NONE;

  // Sized for the whole level at once (and one spare slot for the branch-free append):
  // appends never reallocate during the sweep.
  CClusterArray cluster;
  const bool bRoom = nCount > 0 && cluster.Reserve(nCount / 2 + 1);
  if (!bRoom) cluster.Reserve(nCount / 2);

  m_llCalls += nCount;
  // With room reserved, the sweep appends without a branch (the slot after the cluster is
  // written in any case, kept for an open entry) and keeps its state in locals.
  CBall_Object** const ppSlots = bRoom ? cluster.Slots() : nullptr;
  int32_t nOpen = 0, nSize = 0;
  for (int32_t i = 0; i < nCount; ++i) {
    const RDCBoundary e = pSorted[i];
    const bool bOpen = e.nType == RDC_OPEN;
    if (bRoom) {
      ppSlots[nSize] = e.pObject;
      nSize += bOpen;
    } else if (bOpen) {
      cluster.Add(e.pObject);  // a failed append leaves that ball untested this time
    }
    // Every close follows its own open (lows sort strictly before highs), so the count
    // never goes below 0 and only a close can bring it to 0: one branch, rarely taken.
    nOpen += 2 * static_cast<int32_t>(bOpen) - 1;
    if (nOpen != 0) continue;
    if (bRoom) cluster.SetCount(nSize);
    nSize = 0;
    // A recursive call rewrites only the front 2k entries of the list and of the sorting
    // scratch for a cluster of k balls, all at or before i: the last entry read here is
    // still this level's own.
    if (e.pObject != pSorted[nCount - 1].pObject) {
      if (nAxis == RDC_AXIS_X)
        m_nNextAxis = RDC_AXIS_Y;
      else if (nAxis == RDC_AXIS_Y)
        m_nNextAxis = RDC_AXIS_X;
    }
    m_llSubdivisions += 1;
    // m_nNextAxis is deliberately not saved and restored around the call: the last
    // cluster of a split list goes on with whatever axis the recursion before it left.
    ClusterGroup(cluster.Balls(), cluster.Count(), m_nNextAxis, m_nSubAxis, false);
    cluster.Clear();
  }
  return true;
}

bool CRDC::ClusterUnsplit(const int32_t* pOrder, int32_t nBalls, int32_t nAxis, int32_t nNextAxis, int32_t nTestedLow,
                          int32_t nTestedRange) {
  const int32_t nCount = 2 * nBalls;
  // The level's balls are all of m_aKeys[0 .. nBalls-1], in whatever order: where the ends
  // lie does not depend on it.
  const int32_t a = nAxis == RDC_AXIS_X ? 0 : 2;
  int32_t* const pOpens = m_anSortBuckets;
  int32_t nLow = nTestedLow, nRange = nTestedRange;
  if (nRange == 0 &&
      !CannotSplit(
          nBalls, [&](int32_t k) { return m_aKeys[k].anBounds[a]; },
          [&](int32_t k) { return m_aKeys[k].anBounds[a + 1]; }, kSortBuckets, pOpens, m_anCloseBuckets, nLow, nRange))
    return false;

  // The order of the opens in the counting sort: by low end, ties in list order.
  CountsToStarts(pOpens, nRange);
  int32_t* const pCluster = pOrder == m_anOrder[0] ? m_anOrder[1] : m_anOrder[0];
  if (pOrder) {
    // In the order of the level above, all over the keys: fetch ahead.
    for (int32_t i = 0; i < nBalls; ++i) {
      if (i + 16 < nBalls) __builtin_prefetch(&m_aKeys[pOrder[i + 16]]);
      const int32_t k = pOrder[i];
      pCluster[pOpens[m_aKeys[k].anBounds[a] - nLow]++] = k;
    }
  } else {
    for (int32_t k = 0; k < nBalls; ++k) pCluster[pOpens[m_aKeys[k].anBounds[a] - nLow]++] = k;
  }

  // What the sweep does: every entry swept, one cluster ending at the last entry (so the
  // next axis stays), handed on.
  m_llCalls += nCount;
  m_nNextAxis = nNextAxis;
  m_nSubAxis = RDC_AXIS_NONE;
  m_llSubdivisions += 1;
  ++m_llUnsplitLevels;
  if (nBalls >= 10 && (m_nNextAxis == RDC_AXIS_X || m_nNextAxis == RDC_AXIS_Y))
    ClusterKeys(pCluster, nBalls, m_nNextAxis, m_nSubAxis);
  else {
    // The pair test (or a refusal) needs the balls themselves. Without room for them they
    // go untested this time, as balls whose append fails do in the sweep.
    CClusterArray cluster;
    if (cluster.Reserve(nBalls)) {
      CBall_Object** const ppSlots = cluster.Slots();
      for (int32_t i = 0; i < nBalls; ++i) {
        if (i + 16 < nBalls) __builtin_prefetch(&m_aKeys[pCluster[i + 16]].pBall);
        ppSlots[i] = m_aKeys[pCluster[i]].pBall;
      }
      cluster.SetCount(nBalls);
    }
    ClusterGroup(cluster.Balls(), cluster.Count(), m_nNextAxis, m_nSubAxis, false);
  }
  return true;
}

const RDCBoundary* CRDC::SortBoundaries(int32_t nCount) {
  if (nCount < 2) return m_aBoundaries;
  int32_t nLow = m_aBoundaries[0].nPosition, nHigh = nLow;
  for (int32_t i = 1; i < nCount; ++i) {
    nLow = std::min(nLow, m_aBoundaries[i].nPosition);
    nHigh = std::max(nHigh, m_aBoundaries[i].nPosition);
  }
  const int64_t llRange = static_cast<int64_t>(nHigh) - nLow + 1;
  if (!SortsByCounting(nCount, llRange, kSortBuckets)) {
    std::sort(m_aBoundaries, m_aBoundaries + nCount,
              [](const RDCBoundary& a, const RDCBoundary& b) { return a.nPosition < b.nPosition; });
    return m_aBoundaries;
  }
  const int32_t nRange = static_cast<int32_t>(llRange);
  std::fill(m_anSortBuckets, m_anSortBuckets + nRange, 0);
  for (int32_t i = 0; i < nCount; ++i) ++m_anSortBuckets[m_aBoundaries[i].nPosition - nLow];
  CountsToStarts(m_anSortBuckets, nRange);
  for (int32_t i = 0; i < nCount; ++i)
    m_aSortScratch[m_anSortBuckets[m_aBoundaries[i].nPosition - nLow]++] = m_aBoundaries[i];
  return m_aSortScratch;
}

void CRDC::BruteForceCheck(CBallArray* pGroup) {
  if (pGroup) TestLeaf(pGroup->Data(), pGroup->GetSize());
}

void CRDC::TestLeaf(CBall_Object* const* apBalls, int32_t n) {
  if (!m_pLeafBoxes) {
    m_PairTest.Check(apBalls, n, m_llCalls, m_llCollisions);
    return;
  }
  std::array<float, 4> box{HUGE_VALF, HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
  for (int32_t i = 0; i < n; ++i)
    if (CBall_Object* b = apBalls[i]) {
      const CVector2D& v = b->GetPosition();
      box = {std::min(box[0], v.x), std::min(box[1], v.y), std::max(box[2], v.x), std::max(box[3], v.y)};
    }
  // A storage failure loses a box of the view, never a result of a pass.
  if (box[0] <= box[2]) try {
      m_pLeafBoxes->push_back(box);
    } catch (const std::bad_alloc&) {
    }
}

void CRDC::DescribeStructure(const CBallArray& group, IPassStructureSink& sink) {
  if (m_nDepth != 0) return;
  const int64_t llCalls = m_llCalls, llCollisions = m_llCollisions, llSubdivisions = m_llSubdivisions;
  const int64_t llUnsplit = m_llUnsplitLevels;
  std::vector<std::array<float, 4>> boxes;
  m_pLeafBoxes = &boxes;
  // The clustering reads the group's entries and writes only the balls' boxes, which it
  // computes from their places as every pass does.
  RecursiveClustering(const_cast<CBallArray*>(&group), RDC_AXIS_X, RDC_AXIS_Y);
  m_pLeafBoxes = nullptr;
  m_llCalls = llCalls;
  m_llCollisions = llCollisions;
  m_llSubdivisions = llSubdivisions;
  m_llUnsplitLevels = llUnsplit;
  for (const std::array<float, 4>& box : boxes) sink.AddBox(box[0], box[1], box[2], box[3]);
}

bool CRDC::Run(CBallArray& group, IPartRunner& /*runner*/, SPassCounts& counts) {
  m_llCalls = m_llCollisions = m_llSubdivisions = 0;
  const bool bTested = RecursiveClustering(&group, RDC_AXIS_X, RDC_AXIS_Y);
  if (bTested) {
    counts.llCalls += m_llCalls;
    counts.llCollisions += m_llCollisions;
    counts.llSubdivisions += m_llSubdivisions;
  }
  m_llCalls = m_llCollisions = m_llSubdivisions = 0;
  return bTested;
}
