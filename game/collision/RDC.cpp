#include "game/collision/RDC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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

// The current cluster of a sweep. Emptying it keeps its storage, so that one sweep allocates
// a single block however many clusters it cuts.
class CClusterArray : public CBallArray {
 public:
  void Clear() { m_nSize = 0; }
  // For a caller that fills the reserved slots itself and then sets the size.
  CBall_Object** Slots() { return m_pData; }
  void SetCount(int32_t nSize) { m_nSize = nSize; }
};

}  // namespace

CRDC::CRDC()
    : m_nOpen(0),
      m_nNextAxis(0),
      m_nSubAxis(0),
      m_nCalls(0),
      m_nCollisions(0),
      m_nSubdivisions(0),
      m_pKernels(PairKernels(EPairKernel::Auto)),
      m_nPackedMinimum(32) {}

bool CRDC::SetPairKernel(EPairKernel eKernel) {
  const SPairKernels* pKernels = PairKernels(eKernel);
  if (!pKernels) return false;
  m_pKernels = pKernels;
  return true;
}

int32_t CRDC::BuildBoundaryList(int32_t nAxis, CBallArray* pGroup, RDCBoundary* pOut) {
  if ((nAxis != RDC_AXIS_X && nAxis != RDC_AXIS_Y) || !pOut) return -1;
  if (!pGroup) return 0;
  const int32_t n = pGroup->GetSize();
  CBall_Object* const* const apBalls = n > 0 ? &pGroup->GetAt(0) : nullptr;  // contiguous storage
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
  AddSaturating(m_nCalls, k / 2);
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

bool CRDC::RecursiveClustering(CBallArray* pGroup, int32_t nAxis, int32_t nNextAxis, bool bForceBruteForce) {
  if (!pGroup) return false;
  // The outermost call is the pass: it trims the pair test's storage when it returns.
  struct CPass {
    CRDC& rdc;
    explicit CPass(CRDC& r) : rdc(r) {
      if (rdc.m_nDepth++ == 0) rdc.m_nPassPeak = 0;
    }
    ~CPass() {
      if (--rdc.m_nDepth == 0) rdc.TrimScratch();
    }
  } pass(*this);
  return ClusterGroup(pGroup, nAxis, nNextAxis, bForceBruteForce, true);
}

bool CRDC::ClusterGroup(CBallArray* pGroup, int32_t nAxis, int32_t nNextAxis, bool bForceBruteForce, bool bTop) {
  const int32_t n = pGroup->GetSize();
  if (2 * static_cast<int64_t>(n) >= RDC_MAX_BOUNDARIES) return false;
  if (n < 10 || nAxis == RDC_AXIS_NONE || bForceBruteForce) {
    BruteForceCheck(pGroup);
    return true;
  }
  if (nAxis != RDC_AXIS_X && nAxis != RDC_AXIS_Y) return false;
  // Only the pass's own group is tried for a single cluster (below it, a cluster cut out of
  // a split list rarely stays whole); a list too short to sort by counting goes the full way.
  const int32_t nCount = BuildBoundaryList(nAxis, pGroup, m_aBoundaries);
  int32_t nLow, nRange;
  if (m_bShortcut && bTop &&
      CannotSplit(
          nCount / 2, [&](int32_t k) { return m_aBoundaries[2 * k].nPosition; },
          [&](int32_t k) { return m_aBoundaries[2 * k + 1].nPosition; }, kSortBuckets, m_anSortBuckets,
          m_anCloseBuckets, nLow, nRange)) {
    KeysFromList(nCount / 2, nAxis);
    return ClusterUnsplit(nullptr, nCount / 2, nAxis, nNextAxis, bForceBruteForce, nLow, nRange);
  }
  return Sweep(nCount, nAxis, nNextAxis, bForceBruteForce);
}

bool CRDC::ClusterKeys(const int32_t* pOrder, int32_t nBalls, int32_t nAxis, int32_t nNextAxis, bool bForceBruteForce) {
  // The boxes were brought up to date by BuildBoundaryList earlier in the pass: what
  // BuildBoundaryList would count for them, without computing them again.
  AddSaturating(m_nCalls, nBalls);
  if (ClusterUnsplit(pOrder, nBalls, nAxis, nNextAxis, bForceBruteForce)) return true;
  ListFromKeys(pOrder, nBalls, nAxis);
  return Sweep(2 * nBalls, nAxis, nNextAxis, bForceBruteForce);
}

bool CRDC::Sweep(int32_t nCount, int32_t nAxis, int32_t nNextAxis, bool bForceBruteForce) {
  // Ordered by coordinate only: entries with equal coordinates, open or close, come in no
  // defined order. Touching intervals may thus fall into one cluster or into two.
  const RDCBoundary* const pSorted = SortBoundaries(nCount);

  m_nOpen = 0;
  m_nNextAxis = nNextAxis;
  m_nSubAxis = RDC_AXIS_NONE;

  // Sized for the whole level at once (and one spare slot for the branch-free append):
  // appends never reallocate during the sweep.
  CClusterArray cluster;
  const bool bRoom = nCount > 0 && SUCCEEDED(cluster.SetSizeInternal(nCount / 2 + 1));
  if (!bRoom) cluster.SetSizeInternal(nCount / 2);

  AddSaturating(m_nCalls, nCount);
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
    m_nOpen = 0;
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
    AddSaturating(m_nSubdivisions, 1);
    // m_nNextAxis is deliberately not saved and restored around the call: the last
    // cluster of a split list goes on with whatever axis the recursion before it left.
    ClusterGroup(&cluster, m_nNextAxis, m_nSubAxis, bForceBruteForce, false);
    cluster.Clear();
  }
  return true;
}

bool CRDC::ClusterUnsplit(const int32_t* pOrder, int32_t nBalls, int32_t nAxis, int32_t nNextAxis, bool bForceBruteForce,
                          int32_t nTestedLow, int32_t nTestedRange) {
  const int32_t nCount = 2 * nBalls;
  // The level's balls are all of m_aKeys[0 .. nBalls-1], in whatever order: where the ends
  // lie does not depend on it.
  const int32_t a = nAxis == RDC_AXIS_X ? 0 : 2;
  int32_t* const pOpens = m_anSortBuckets;
  int32_t nLow = nTestedLow, nRange = nTestedRange;
  if (nRange == 0 &&
      !CannotSplit(
          nBalls, [&](int32_t k) { return m_aKeys[k].anBounds[a]; }, [&](int32_t k) { return m_aKeys[k].anBounds[a + 1]; },
          kSortBuckets, pOpens, m_anCloseBuckets, nLow, nRange))
    return false;

  // The order of the opens in the counting sort: by low end, ties in list order.
  int32_t nStart = 0;
  for (int32_t v = 0; v < nRange; ++v) {
    const int32_t nBucket = pOpens[v];
    pOpens[v] = nStart;
    nStart += nBucket;
  }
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
  AddSaturating(m_nCalls, nCount);
  m_nOpen = 0;
  m_nNextAxis = nNextAxis;
  m_nSubAxis = RDC_AXIS_NONE;
  AddSaturating(m_nSubdivisions, 1);
  ++m_llUnsplitLevels;
  if (nBalls >= 10 && (m_nNextAxis == RDC_AXIS_X || m_nNextAxis == RDC_AXIS_Y) && !bForceBruteForce)
    ClusterKeys(pCluster, nBalls, m_nNextAxis, m_nSubAxis, bForceBruteForce);
  else {
    // The pair test (or a refusal) needs the balls themselves. Without room for them they
    // go untested this time, as balls whose append fails do in the sweep.
    CClusterArray cluster;
    if (SUCCEEDED(cluster.SetSizeInternal(nBalls))) {
      CBall_Object** const ppSlots = cluster.Slots();
      for (int32_t i = 0; i < nBalls; ++i) {
        if (i + 16 < nBalls) __builtin_prefetch(&m_aKeys[pCluster[i + 16]].pBall);
        ppSlots[i] = m_aKeys[pCluster[i]].pBall;
      }
      cluster.SetCount(nBalls);
    }
    ClusterGroup(&cluster, m_nNextAxis, m_nSubAxis, bForceBruteForce, false);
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
  int32_t nStart = 0;
  for (int32_t k = 0; k < nRange; ++k) {
    const int32_t nBucket = m_anSortBuckets[k];
    m_anSortBuckets[k] = nStart;
    nStart += nBucket;
  }
  for (int32_t i = 0; i < nCount; ++i)
    m_aSortScratch[m_anSortBuckets[m_aBoundaries[i].nPosition - nLow]++] = m_aBoundaries[i];
  return m_aSortScratch;
}

void CRDC::BruteForceCheck(CBallArray* pGroup) {
  if (!pGroup) return;
  const int32_t n = pGroup->GetSize();
  if (n <= 0) return;
  CBall_Object* const* const apBalls = &pGroup->GetAt(0);  // contiguous storage
  int64_t llCollisions = 0;
  if (!PackedPairTest(apBalls, n, &llCollisions)) llCollisions = PlainPairTest(apBalls, n);
  AddSaturating(m_nCalls, static_cast<int64_t>(n) * n);
  AddSaturating(m_nCollisions, llCollisions);
}

int64_t CRDC::PlainPairTest(CBall_Object* const* apBalls, int32_t n) {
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
  return llCollisions;
}

// The plain loop, replayed over the pairs closer than 6.0 only. With distinct balls, row i
// (outer ball a) does this to the state at its start:
//  - every unmarked ball b != a is tested once: a contact marks b with partner a, a failed
//    test clears b's partner;
//  - a ends as the last test of its row left it: marked with partner b if the unmarked ball
//    of highest index (other than a) is in contact, unmarked without partner if it is not,
//    unchanged if there is no unmarked ball.
// A failed test changes something only for an unmarked ball with a partner, a state that
// only the group's initial state has (every write leaves a ball marked with a partner or
// unmarked without): the first rows clear those (the dirty list), after which failed tests
// have no effect and each row costs its contacts plus the search for its last test.
bool CRDC::PackedPairTest(CBall_Object* const* apBalls, int32_t n, int64_t* pllCollisions) {
  int32_t m = 0;
  for (int32_t i = 0; i < n; ++i) m += apBalls[i] != nullptr;
  if (m < m_nPackedMinimum || m < 1) return false;
  m_nPassPeak = std::max(m_nPassPeak, m);

  const size_t nWords = (static_cast<size_t>(m) + 63) / 64;
  size_t nSeen = 16;
  while (nSeen < 2 * static_cast<size_t>(m)) nSeen *= 2;
  // Room for 6 contacts per ball at first (a full field of 100000 balls has 5.6), grown to
  // at most 16 per ball; a denser group is better served by the plain loop.
  const int64_t llLimit = 16 * static_cast<int64_t>(m) + 4096;
  int64_t llCapacity = std::max<int64_t>(6 * static_cast<int64_t>(m) + 1024, m_Pairs.Capacity() / 2);
  if (!m_PackX.Reserve(m + kPairScanPad) || !m_PackY.Reserve(m + kPairScanPad) || !m_PackBall.Reserve(m) ||
      !m_Unmarked.Reserve(nWords) || !m_Seen.Reserve(nSeen) || !m_Row.Reserve(m + kPairScanPad) ||
      !m_Offsets.Reserve(m + 1) || !m_Dirty.Reserve(m) || !m_Pairs.Reserve(2 * llCapacity) ||
      !m_WasUnmarked.Reserve(nWords) || !m_Partner.Reserve(2 * static_cast<size_t>(m)))
    return false;

  float* const pX = m_PackX.Data();
  float* const pY = m_PackY.Data();
  CBall_Object** const ppBall = m_PackBall.Data();
  uint64_t* const pUnmarked = m_Unmarked.Data();
  int32_t* const pDirty = m_Dirty.Data();
  // The replay keeps marks and partners here and writes back only what changed: in sorted
  // order (a clustering leaf) every write to a ball would be a cache miss of its own.
  CBall_Object** const pPartner = m_Partner.Data();
  CBall_Object** const pWasPartner = pPartner + m;
  int32_t nDirty = 0;
  std::fill(pUnmarked, pUnmarked + nWords, 0);
  for (int32_t i = 0, k = 0; i < n; ++i) {
    // A clustering leaf lists its balls in sorted order, all over memory: fetch ahead the
    // line with the mark, position and partner (not the object's first line).
    if (i + 16 < n && apBalls[i + 16]) __builtin_prefetch(apBalls[i + 16]->GetHotFieldsAddress());
    CBall_Object* const b = apBalls[i];
    if (!b) continue;
    pX[k] = b->GetPosition().x;
    pY[k] = b->GetPosition().y;
    ppBall[k] = b;
    pPartner[k] = pWasPartner[k] = b->GetPartner();
    if (!b->IsColliding()) {
      pUnmarked[k >> 6] |= uint64_t{1} << (k & 63);
      if (pPartner[k]) pDirty[nDirty++] = k;
    }
    ++k;
  }
  std::copy(pUnmarked, pUnmarked + nWords, m_WasUnmarked.Data());
  std::fill(pX + m, pX + m + kPairScanPad, std::numeric_limits<float>::quiet_NaN());
  std::fill(pY + m, pY + m + kPairScanPad, std::numeric_limits<float>::quiet_NaN());

  // A ball listed twice shares its state between two positions: the plain loop's business.
  CBall_Object** const pSeen = m_Seen.Data();
  std::fill(pSeen, pSeen + nSeen, nullptr);
  const size_t nMask = nSeen - 1;
  for (int32_t k = 0; k < m; ++k) {
    size_t h = (reinterpret_cast<uintptr_t>(ppBall[k]) >> 4) * 0x9E3779B97F4A7C15ull;
    h = (h >> 32) & nMask;
    while (pSeen[h]) {
      if (pSeen[h] == ppBall[k]) return false;
      h = (h + 1) & nMask;
    }
    pSeen[h] = ppBall[k];
  }

  int64_t llPairs = m_pKernels->pfnFindPairs(pX, pY, m, m_Row.Data(), m_Pairs.Data(), llCapacity);
  if (llPairs > llCapacity) {
    if (llPairs > llLimit || !m_Pairs.Reserve(2 * llPairs)) return false;
    llCapacity = llPairs;
    llPairs = m_pKernels->pfnFindPairs(pX, pY, m, m_Row.Data(), m_Pairs.Data(), llCapacity);
  }
  if (!m_Adjacent.Reserve(2 * llPairs)) return false;
  int32_t* const pPairs = m_Pairs.Data();

  // Contacts of each ball (both directions), grouped by ball.
  int32_t* const pOffsets = m_Offsets.Data();
  int32_t* const pCursor = m_Row.Data();
  int32_t* const pAdjacent = m_Adjacent.Data();
  std::fill(pOffsets, pOffsets + m + 1, 0);
  for (int64_t p = 0; p < 2 * llPairs; ++p) ++pOffsets[pPairs[p] + 1];
  for (int32_t k = 0; k < m; ++k) pOffsets[k + 1] += pOffsets[k];
  std::copy(pOffsets, pOffsets + m, pCursor);
  for (int64_t p = 0; p < llPairs; ++p) {
    const int32_t i = pPairs[2 * p], j = pPairs[2 * p + 1];
    pAdjacent[pCursor[i]++] = j;
    pAdjacent[pCursor[j]++] = i;
  }

  int64_t llCollisions = 0;
  for (int32_t i = 0; i < m; ++i) {
    CBall_Object* const a = ppBall[i];
    int32_t nKeep = 0;
    for (int32_t d = 0; d < nDirty; ++d) {
      const int32_t k = pDirty[d];
      if (k == i)
        pDirty[nKeep++] = k;
      else if (pUnmarked[k >> 6] >> (k & 63) & 1)
        pPartner[k] = nullptr;
    }
    nDirty = nKeep;

    // The last ball a's row tests: the unmarked one of highest index other than a.
    int32_t nLast = -1;
    for (int64_t w = static_cast<int64_t>(nWords) - 1; w >= 0; --w) {
      uint64_t nBits = pUnmarked[w];
      if (w == (i >> 6)) nBits &= ~(uint64_t{1} << (i & 63));
      if (nBits) {
        nLast = static_cast<int32_t>(w * 64 + 63 - __builtin_clzll(nBits));
        break;
      }
    }
    bool bLastInContact = false;
    for (int32_t c = pOffsets[i]; c < pOffsets[i + 1]; ++c) {
      const int32_t k = pAdjacent[c];
      if (!(pUnmarked[k >> 6] >> (k & 63) & 1)) continue;
      bLastInContact = bLastInContact || k == nLast;
      pUnmarked[k >> 6] &= ~(uint64_t{1} << (k & 63));
      pPartner[k] = a;
      ++llCollisions;
    }
    if (nLast < 0) continue;  // nothing tested: a keeps its state
    if (bLastInContact) {
      pPartner[i] = ppBall[nLast];
      pUnmarked[i >> 6] &= ~(uint64_t{1} << (i & 63));
    } else {
      pPartner[i] = nullptr;
      pUnmarked[i >> 6] |= uint64_t{1} << (i & 63);
    }
  }
  const uint64_t* const pWasUnmarked = m_WasUnmarked.Data();
  for (int32_t k = 0; k < m; ++k) {
    // Most balls of a leaf are written back, in sorted order: fetch ahead for writing.
    if (k + 16 < m) __builtin_prefetch(ppBall[k + 16]->GetHotFieldsAddress(), 1);
    const uint64_t nBit = uint64_t{1} << (k & 63);
    const bool bChangedMark = ((pUnmarked[k >> 6] ^ pWasUnmarked[k >> 6]) & nBit) != 0;
    if (!bChangedMark && pPartner[k] == pWasPartner[k]) continue;
    ppBall[k]->SetColliding(!(pUnmarked[k >> 6] & nBit));
    ppBall[k]->SetPartner(pPartner[k]);
  }
  *pllCollisions = llCollisions;
  return true;
}

size_t CRDC::GetScratchBytes() const {
  return m_PackX.Capacity() * sizeof(float) + m_PackY.Capacity() * sizeof(float) +
         (m_PackBall.Capacity() + m_Partner.Capacity() + m_Seen.Capacity()) * sizeof(CBall_Object*) +
         (m_Unmarked.Capacity() + m_WasUnmarked.Capacity()) * sizeof(uint64_t) +
         (m_Row.Capacity() + m_Pairs.Capacity() + m_Offsets.Capacity() + m_Adjacent.Capacity() + m_Dirty.Capacity()) *
             sizeof(int32_t);
}

void CRDC::TrimScratch() {
  constexpr size_t kKeepAlways = 4096;  // balls' worth: too little to be worth giving back
  const size_t nNeed = static_cast<size_t>(m_nPassPeak) + kPairScanPad;
  if (m_PackX.Capacity() < kKeepAlways || m_PackX.Capacity() <= 4 * nNeed) return;
  m_PackX.Release();
  m_PackY.Release();
  m_PackBall.Release();
  m_Unmarked.Release();
  m_WasUnmarked.Release();
  m_Partner.Release();
  m_Seen.Release();
  m_Row.Release();
  m_Pairs.Release();
  m_Offsets.Release();
  m_Adjacent.Release();
  m_Dirty.Release();
}
