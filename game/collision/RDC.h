// CRDC: recursive dimensional clustering of balls, and the pairwise test behind it.
// The balls' boxes are projected on one axis, the interval ends sorted, and the sorted list
// cut wherever no interval is open; each piece (cluster) is clustered again on the other
// axis, and a cluster of fewer than 10 balls, or one that no longer splits, goes to the
// pairwise test, which marks touching balls (closer than 6.0) and links them as partners.
// The sweep state and the boundary list are members shared by every level of the
// recursion, which fixes the order of the axes (see RecursiveClustering). Non-reentrant:
// one call at a time. The object is large (the boundary list is inside it): create it on
// the heap. It owns nothing but its members; the balls belong to the caller.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "game/collision/GameObjects.h"
#include "game/collision/PairTest.h"
#include "game/collision/Pass.h"

enum : int32_t {
  RDC_OPEN = 30,   // low end of an interval
  RDC_CLOSE = 31,  // high end of an interval
};

enum : int32_t {
  RDC_AXIS_X = 2,     // horizontal: fMinX / fMaxX of the ball's box
  RDC_AXIS_Y = 3,     // vertical: fMinY / fMaxY
  RDC_AXIS_NONE = 4,  // no axis left: pairwise test
};

constexpr int32_t RDC_MAX_BOUNDARIES = 210000;

// One end of a ball's interval on the axis being swept.
struct RDCBoundary {
  int32_t nType;          // RDC_OPEN or RDC_CLOSE
  int32_t nPosition;      // box limit truncated toward zero (clamped into the int32 range)
  CBall_Object* pObject;  // not owned
};

struct SRDCDef {
  SPairTestDef pairTest;
  // Whether a level whose sorted list cannot split goes on without sorting and sweeping the
  // whole list (off: the full sweep, the reference that the shortcut must equal).
  bool bSingleClusterShortcut = true;
};

// The clustering pass: Run clusters the group as RecursiveClustering(group, X, Y).
class CRDC final : public IBroadPhasePass {
 public:
  explicit CRDC(const SRDCDef& def = {});  // all counters and sweep members 0
  CRDC(const CRDC&) = delete;
  CRDC& operator=(const CRDC&) = delete;

  // Tests pGroup for contacts. Refuses (false, nothing tested, no counter changed) a null
  // group or one of 105000 elements or more (nulls included). Fewer than 10 elements or
  // nAxis RDC_AXIS_NONE: pairwise test of the whole group (brute force is CBruteForcePass).
  // Otherwise clusters along nAxis; each cluster that ends before the end of the sorted list
  // goes on along the other axis, the only cluster of an unsplit list with nNextAxis, and the
  // last cluster of a split list with the axis that the recursion before it left behind.
  // False also for an axis other than X, Y or NONE. True when the group was tested.
  bool RecursiveClustering(CBallArray* pGroup, int32_t nAxis, int32_t nNextAxis);

  // Writes (RDC_OPEN, low, ball), (RDC_CLOSE, high, ball) for each non-null ball of pGroup
  // in order, after updating its box; pOut must hold 2 entries per element. Adds 1 to the
  // calls per ball. Returns the number of entries written; -1 for RDC_AXIS_NONE, any other
  // unknown axis or a null pOut; 0 for a null group.
  int32_t BuildBoundaryList(int32_t nAxis, CBallArray* pGroup, RDCBoundary* pOut);

  // The pair test (CPairTest) of the whole group, null allowed (nothing happens); adds to the
  // calls and collisions.
  void BruteForceCheck(CBallArray* pGroup);

  // The clustering of the whole group; the counts of this call alone. Runs on the calling
  // thread.
  bool Run(CBallArray& group, IPartRunner& runner, SPassCounts& counts) override;
  // The clusters that went to the pair test, one box each (the extent of their balls' centres):
  // the clustering of group again, with the pair test left out, so the same clusters as the
  // last pass's on the same places. No count and no ball's mark changes.
  void DescribeStructure(const CBallArray& group, IPassStructureSink& sink) override;

  // The pair test's vector kernel (see CPairTest::SetPairKernel).
  bool SetPairKernel(EPairKernel eKernel) { return m_PairTest.SetPairKernel(eKernel); }
  const char* GetPairKernelName() const { return m_PairTest.GetPairKernelName(); }
  // Levels that went on without the full sweep (the single-cluster shortcut) since
  // construction.
  int64_t GetUnsplitLevels() const { return m_llUnsplitLevels; }
  // The pair test's working storage (see CPairTest): trimmed when RecursiveClustering returns.
  size_t GetScratchBytes() const { return m_PairTest.GetScratchBytes(); }

  // Work counters, accumulated over all levels of RecursiveClustering calls until set back.
  // Calls: one per ball entered into a boundary list, one per swept entry, one per pair.
  int64_t GetCalls() const { return m_llCalls; }
  void SetCalls(int64_t llCalls) { m_llCalls = llCalls; }
  // Collisions: pair tests that found contact (a pair tested twice counts twice).
  int64_t GetCollisions() const { return m_llCollisions; }
  void SetCollisions(int64_t llCollisions) { m_llCollisions = llCollisions; }
  // Subdivisions: clusters cut out of a sorted list and handed on to the next level.
  int64_t GetSubdivisions() const { return m_llSubdivisions; }
  void SetSubdivisions(int64_t llSubdivisions) { m_llSubdivisions = llSubdivisions; }

 private:
  int32_t m_nNextAxis;  // axis for the next recursive call; not restored on return
  int32_t m_nSubAxis;   // next-axis argument of recursive calls: RDC_AXIS_NONE
  int64_t m_llCalls;
  RDCBoundary m_aBoundaries[RDC_MAX_BOUNDARIES];  // reused from the front by every level
  int64_t m_llCollisions;
  int64_t m_llSubdivisions;

  // Both intervals of a ball, as the boundary list holds them, and the ball.
  struct SKeys {
    int32_t anBounds[4];  // low and high on x, low and high on y
    CBall_Object* pBall;
  };
  // A level's work below the pass (RecursiveClustering is the pass), from its group; bTop
  // for the pass's own group.
  // The pair test of a leaf cluster; while the structure is described, its box instead.
  void TestLeaf(CBall_Object* const* apBalls, int32_t n);
  bool ClusterGroup(CBall_Object* const* apBalls, int32_t n, int32_t nAxis, int32_t nNextAxis, bool bTop);
  // BuildBoundaryList of the n entries of apBalls, for a known axis.
  int32_t BuildBoundaryList(int32_t nAxis, CBall_Object* const* apBalls, int32_t n, RDCBoundary* pOut);
  // The same for a level whose balls are all of m_aKeys[0 .. nBalls-1] (nBalls >= 10, nAxis X
  // or Y), in the order pOrder (indices into m_aKeys; null: in m_aKeys' order). The keys were
  // computed earlier in the pass: positions do not change during a pass, so the boxes would
  // come out the same.
  bool ClusterKeys(const int32_t* pOrder, int32_t nBalls, int32_t nAxis, int32_t nNextAxis);
  // Writes the intervals of the balls of the level's boundary list (as BuildBoundaryList
  // wrote it, nBalls balls on nAxis) to m_aKeys, in the list's order: that axis from the
  // list, the other from the boxes that BuildBoundaryList brought up to date.
  void KeysFromList(int32_t nBalls, int32_t nAxis);
  // Writes the boundary list of m_aKeys (in the order pOrder, as above) on nAxis.
  void ListFromKeys(const int32_t* pOrder, int32_t nBalls, int32_t nAxis);
  // Sorts and sweeps the level's boundary list of nCount entries, clustering each cluster.
  bool Sweep(int32_t nCount, int32_t nAxis, int32_t nNextAxis);
  // When the level's list sorts by counting and no interval ends where none stays open before
  // its last entry (whatever the order of equal coordinates), the list is one cluster: its
  // balls in the order of their low ends, ties in list order, which is the order the full
  // sort and sweep give. Hands that cluster on as the sweep would and returns true; false
  // (nothing changed) if the list may split. pOrder and nBalls as for ClusterKeys. A non-zero
  // nTestedRange: CannotSplit has answered true for this list, from nTestedLow on, and left
  // the opens per coordinate in m_anSortBuckets.
  bool ClusterUnsplit(const int32_t* pOrder, int32_t nBalls, int32_t nAxis, int32_t nNextAxis, int32_t nTestedLow = 0,
                      int32_t nTestedRange = 0);
  bool m_bShortcut;
  int64_t m_llUnsplitLevels = 0;
  SKeys m_aKeys[RDC_MAX_BOUNDARIES / 2];
  int32_t m_anOrder[2][RDC_MAX_BOUNDARIES / 2];  // a level reads one order and hands the other on

  // Sorts m_aBoundaries[0 .. nCount-1] by nPosition, allocating nothing: a counting sort
  // into m_aSortScratch when the coordinates span a small range (the field's lists),
  // std::sort in place otherwise. Returns where the sorted list is.
  const RDCBoundary* SortBoundaries(int32_t nCount);
  static constexpr int32_t kSortBuckets = 65536;
  RDCBoundary m_aSortScratch[RDC_MAX_BOUNDARIES];
  int32_t m_anSortBuckets[kSortBuckets];
  int32_t m_anCloseBuckets[kSortBuckets];  // closes per coordinate, for ClusterUnsplit

  CPairTest m_PairTest;
  int32_t m_nDepth = 0;  // RecursiveClustering calls under way
  // While DescribeStructure runs: where the leaf clusters' boxes go (left, top, right, bottom),
  // in place of the pair test. Null otherwise.
  std::vector<std::array<float, 4>>* m_pLeafBoxes = nullptr;
};
