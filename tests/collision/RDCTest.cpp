#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "game/collision/BallRandom.h"
#include "game/collision/BruteForcePass.h"
#include "game/collision/RDC.h"

namespace {

// Owns balls (one reference each, released at the end) and lists them in a group.
class BallSet {
 public:
  BallSet() = default;
  BallSet(const BallSet&) = delete;
  BallSet& operator=(const BallSet&) = delete;
  ~BallSet() {
    for (CBall_Object* b : m_balls) b->Release();
  }

  CBall_Object* Add(float x, float y) {
    CBall_Object* b = new CBall_Object;
    b->SetPosition(CVector2D(x, y));
    m_balls.push_back(b);
    m_group.Add(b);
    return b;
  }
  void AddNull() { m_group.Add(nullptr); }
  CBall_Object* operator[](size_t i) const { return m_balls[i]; }
  size_t size() const { return m_balls.size(); }
  CBallArray* Group() { return &m_group; }

 private:
  std::vector<CBall_Object*> m_balls;
  CBallArray m_group;
};

struct Counters {
  int64_t calls, collisions, subdivisions;
  bool operator==(const Counters&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Counters& c) {
  return os << "{calls " << c.calls << ", collisions " << c.collisions << ", subdivisions " << c.subdivisions << "}";
}
Counters Read(const CRDC& rdc) { return {rdc.GetCalls(), rdc.GetCollisions(), rdc.GetSubdivisions()}; }

// The group tested as the game's brute-force mode (bForce: CBruteForcePass) or its clustering
// mode tests it, the counters starting from start: whether it was tested, and the counters.
std::pair<bool, Counters> TestGroup(CBallArray* pGroup, bool bForce, Counters start = {0, 0, 0}) {
  if (bForce) {
    CBruteForcePass pass;
    SPassCounts counts{start.calls, start.collisions, start.subdivisions};
    const bool bTested = pass.Run(*pGroup, CallingThread(), counts);
    return {bTested, Counters{counts.llCalls, counts.llCollisions, counts.llSubdivisions}};
  }
  auto rdc = std::make_unique<CRDC>();
  rdc->SetCalls(start.calls);
  rdc->SetCollisions(start.collisions);
  rdc->SetSubdivisions(start.subdivisions);
  const bool bTested = rdc->RecursiveClustering(pGroup, RDC_AXIS_X, RDC_AXIS_Y);
  return {bTested, Read(*rdc)};
}

TEST(PairTest, TwoAndThreeBallsGiveTheExactMarksAndCounts) {
  {
    SCOPED_TRACE("two balls 4.0 apart");
    BallSet s;
    CBall_Object* a = s.Add(100, 100);
    CBall_Object* b = s.Add(104, 100);
    auto rdc = std::make_unique<CRDC>();  // large: the boundary list is inside
    rdc->BruteForceCheck(s.Group());
    EXPECT_EQ(Read(*rdc), (Counters{4, 1, 0}));
    EXPECT_TRUE(a->IsColliding());
    EXPECT_TRUE(b->IsColliding());
    EXPECT_EQ(a->GetPartner(), b);
    EXPECT_EQ(b->GetPartner(), a);
  }
  {
    SCOPED_TRACE("A, B close and C far, in this order");
    BallSet s;
    CBall_Object* a = s.Add(0, 0);
    CBall_Object* b = s.Add(4, 0);
    CBall_Object* c = s.Add(14, 0);
    c->SetPartner(a);  // stale partner from an earlier frame, cleared by a failed test
    auto rdc = std::make_unique<CRDC>();
    rdc->BruteForceCheck(s.Group());
    EXPECT_EQ(Read(*rdc), (Counters{9, 2, 0}));
    EXPECT_TRUE(a->IsColliding());
    EXPECT_EQ(a->GetPartner(), b);
    EXPECT_FALSE(b->IsColliding());
    EXPECT_EQ(b->GetPartner(), nullptr);
    EXPECT_FALSE(c->IsColliding());
    EXPECT_EQ(c->GetPartner(), nullptr);
  }
}

TEST(PairTest, DistanceLimitNullsAndDuplicates) {
  struct Case {
    const char* name;
    float dx;
    bool nullBetween;
    Counters want;
    bool wantMarked;
  };
  const Case cases[] = {
      {"exactly 6.0 is no contact", 6.0f, false, {4, 0, 0}, false},
      {"just below 6.0 is contact", 5.999f, false, {4, 1, 0}, true},
      {"coincident balls are a contact", 0.0f, false, {4, 1, 0}, true},
      {"a null element is counted and skipped", 4.0f, true, {9, 1, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BallSet s;
    CBall_Object* a = s.Add(300, 300);
    if (c.nullBetween) s.AddNull();
    CBall_Object* b = s.Add(300 + c.dx, 300);
    auto rdc = std::make_unique<CRDC>();
    rdc->BruteForceCheck(s.Group());
    EXPECT_EQ(Read(*rdc), c.want);
    EXPECT_EQ(a->IsColliding(), c.wantMarked);
    EXPECT_EQ(b->IsColliding(), c.wantMarked);
    EXPECT_EQ(a->GetPartner(), c.wantMarked ? b : nullptr);
  }
  auto rdc = std::make_unique<CRDC>();
  rdc->BruteForceCheck(nullptr);
  EXPECT_EQ(Read(*rdc), (Counters{0, 0, 0}));
}

// A group of `size` elements holding three real balls (A, B close; C far) at its front and
// nulls after them: a forced pair test of a huge group stays fast, since a null outer
// element tests nothing.
struct HugeGroup {
  BallSet balls;
  CBall_Object *a, *b, *c;
  explicit HugeGroup(int32_t size) {
    a = balls.Add(0, 100);
    b = balls.Add(4, 100);
    c = balls.Add(14, 100);
    for (int32_t i = 3; i < size; ++i) balls.AddNull();
  }
};

TEST(RecursiveClustering, ForcedPairTestUpTo104999AndRefusalFrom105000) {
  struct Case {
    int32_t size;
    bool force;
    bool wantOk;
  };
  const Case cases[] = {{104999, true, true}, {105000, true, false}, {105000, false, false}, {200000, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << (c.force ? " forced" : " clustered"));
    HugeGroup g(c.size);
    g.c->SetColliding(true);
    g.c->SetPartner(g.a);
    const auto [bTested, counters] = TestGroup(g.balls.Group(), c.force, Counters{7, 3, 5});
    EXPECT_EQ(bTested, c.wantOk);
    if (c.wantOk) {
      // 104999² pairs, far beyond 32 bits: the true count.
      EXPECT_EQ(counters, (Counters{7 + int64_t{104999} * 104999, 3 + 1, 5}));
      EXPECT_TRUE(g.a->IsColliding());
      EXPECT_EQ(g.a->GetPartner(), g.b);
    } else {
      EXPECT_EQ(counters, (Counters{7, 3, 5}));
      EXPECT_FALSE(g.a->IsColliding());
      EXPECT_FALSE(g.b->IsColliding());
      EXPECT_TRUE(g.c->IsColliding());
      EXPECT_EQ(g.c->GetPartner(), g.a);
    }
    EXPECT_EQ(g.balls.Group()->GetSize(), c.size);
  }
}

// The pair test's storage follows the field: kept at a steady or slowly falling number of
// balls, given back when a pass needs far less, grown again (with the same results) after.
TEST(RecursiveClustering, PairTestStorageIsGivenBackWhenTheFieldShrinksFarBelowItsPeak) {
  auto field = [](int n) {
    auto s = std::make_unique<BallSet>();
    CBallRandom rng(41);
    for (int i = 0; i < n; ++i) {
      const CVector2D p = rng.FieldPosition(CVector2D(1200.0f, 900.0f));
      s->Add(p.x, p.y);
    }
    return s;
  };
  auto rdc = std::make_unique<CBruteForcePass>();
  auto pass = [&](BallSet& s) {
    SPassCounts counts;
    EXPECT_TRUE(rdc->Run(*s.Group(), CallingThread(), counts));
    return counts.llCollisions;
  };
  auto large = field(8000), medium = field(3000), small = field(1000);
  const int64_t nLarge = pass(*large);
  const size_t nPeak = rdc->GetScratchBytes();
  ASSERT_GT(nPeak, 8000u * 2 * sizeof(float));
  pass(*large);
  EXPECT_EQ(rdc->GetScratchBytes(), nPeak) << "a steady field keeps its storage";
  pass(*medium);
  EXPECT_EQ(rdc->GetScratchBytes(), nPeak) << "a field above a quarter of the peak keeps it";
  pass(*small);
  EXPECT_LT(rdc->GetScratchBytes(), nPeak / 4) << "a field far below the peak gives it back";
  pass(*small);
  const size_t nSmall = rdc->GetScratchBytes();
  EXPECT_LT(nSmall, nPeak / 4);
  pass(*small);
  EXPECT_EQ(rdc->GetScratchBytes(), nSmall) << "the small field's own storage is kept";
  auto largeAgain = field(8000);
  EXPECT_EQ(pass(*largeAgain), nLarge) << "the same result on grown storage";
  EXPECT_EQ(rdc->GetScratchBytes(), nPeak);
}

TEST(PairTest, CallCounterCountsBeyond32Bits) {
  struct Case {
    int32_t size;
    int64_t startCalls;
    int64_t wantCalls;
  };
  const Case cases[] = {
      {46340, 0, 46340 * 46340},           // 2147395600: within 32 bits
      {46341, 0, int64_t{46341} * 46341},  // 2147488281: beyond
      {2, INT32_MAX - 1, int64_t{INT32_MAX} + 3},
      {100000, 0, 10000000000},
      {2, 100, 104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    BallSet s;
    for (int32_t i = 0; i < c.size; ++i) s.AddNull();
    auto rdc = std::make_unique<CRDC>();
    rdc->SetCalls(c.startCalls);
    rdc->BruteForceCheck(s.Group());
    EXPECT_EQ(rdc->GetCalls(), c.wantCalls);
  }
}

// Balls in a horizontal row, 20 apart: no two boxes overlap on either axis.
void AddRow(BallSet& s, int count, float x0, float y) {
  for (int i = 0; i < count; ++i) s.Add(x0 + 20.0f * i, y);
}
// Balls in a vertical column at one x, `step` apart.
void AddColumn(BallSet& s, int count, float x, float y0, float step) {
  for (int i = 0; i < count; ++i) s.Add(x, y0 + step * i);
}

TEST(RecursiveClustering, NineBallsGoStraightToThePairTestTenAreClustered) {
  struct Case {
    int count;
    Counters want;
  };
  // 9: 81 pairs. 10 separate balls: 10 entries built, 20 swept, 10 one-ball clusters of 1 pair.
  const Case cases[] = {{9, {81, 0, 0}}, {10, {40, 0, 10}}, {1, {1, 0, 0}}, {0, {0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    BallSet s;
    AddRow(s, c.count, 100, 300);
    auto rdc = std::make_unique<CRDC>();
    EXPECT_TRUE(rdc->RecursiveClustering(s.Group(), RDC_AXIS_X, RDC_AXIS_Y));
    EXPECT_EQ(Read(*rdc), c.want);
  }
}

// Which axis each cluster goes on with follows from the shared next-axis member. The
// counters tell the paths apart: a k-ball cluster costs k² calls in the pair test, 3k on a
// clustering level, plus what its own clusters cost.
TEST(RecursiveClustering, AxisOrderFollowsTheSharedNextAxis) {
  struct Case {
    const char* name;
    void (*build)(BallSet&);
    Counters want;
  };
  const Case cases[] = {
      {"one cluster on both axes: pair test of the whole group",
       [](BallSet& s) {
         for (int i = 0; i < 10; ++i) s.Add(100.0f + 4 * i, 100.0f + 4 * i);
       },
       // X: 10 + 20, Y: 10 + 20, pair test 100
       {160, -1, 2}},
      {"one horizontal cluster is clustered vertically",
       [](BallSet& s) { AddColumn(s, 12, 500, 100, 50); },
       // X: 12 + 24, Y: 12 + 24 with 12 one-ball clusters
       {84, 0, 13}},
      {"first cluster 10+ and unsplit vertically: second goes to the pair test",
       [](BallSet& s) {
         AddColumn(s, 10, 1000, 100, 4);  // swept first: mirrored boxes run from large x down
         AddColumn(s, 12, 100, 100, 50);  // spread out vertically, yet tested as a whole
       },
       // X: 22 + 44; first: Y 10 + 20, pair test 100; second: pair test 144
       {340, -1, 3}},
      {"first cluster below 10: second is clustered vertically",
       [](BallSet& s) {
         AddColumn(s, 5, 1000, 100, 4);
         AddColumn(s, 12, 100, 100, 50);
       },
       // X: 17 + 34; first: pair test 25; second: Y 12 + 24 + 12 one-ball clusters
       {124, -1, 14}},
      {"first cluster splits vertically into small ones: second is clustered on x again",
       [](BallSet& s) {
         AddColumn(s, 12, 1000, 100, 50);
         AddColumn(s, 12, 100, 100, 50);
       },
       // X: 24 + 48; first: Y 12 + 24 + 12; second: X 12 + 24, one cluster, pair test 144
       {300, 0, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BallSet s;
    c.build(s);
    auto rdc = std::make_unique<CRDC>();
    EXPECT_TRUE(rdc->RecursiveClustering(s.Group(), RDC_AXIS_X, RDC_AXIS_Y));
    EXPECT_EQ(rdc->GetCalls(), c.want.calls);
    EXPECT_EQ(rdc->GetSubdivisions(), c.want.subdivisions);
    if (c.want.collisions >= 0) {
      EXPECT_EQ(rdc->GetCollisions(), c.want.collisions);
    }
  }
}

TEST(RecursiveClustering, LongListsWithManyEqualCoordinatesSortExactly) {
  // Columns of balls share their x coordinates: many equal keys in a list long and dense
  // enough for the counting sort. Each column must come out as one cluster.
  struct Case {
    const char* name;
    int columns, perColumn;
    Counters want;
  };
  const Case cases[] = {
      // X: 90 + 180; 30 columns of 3: pair test 9 each.
      {"30 columns of 3", 30, 3, {540, 0, 30}},
      // X: 96 + 192; 7 columns split on Y into one-ball clusters: 12 + 24 + 12 each;
      // the last one goes on with X (left there by the column before): 12 + 24 + 144.
      {"8 columns of 12", 8, 12, {804, 0, 93}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BallSet s;
    for (int i = 0; i < c.columns; ++i) AddColumn(s, c.perColumn, 100.0f + 20.0f * i, 100.0f, 50.0f);
    auto rdc = std::make_unique<CRDC>();
    EXPECT_TRUE(rdc->RecursiveClustering(s.Group(), RDC_AXIS_X, RDC_AXIS_Y));
    EXPECT_EQ(Read(*rdc), c.want);
  }
}

TEST(RecursiveClustering, FarClustersAreNeverTestedAgainstEachOther) {
  // Nine balls around x = 300 and one alone at x = 100 (intervals [-300, -295] and
  // [-100, -95] apart): the lone ball is a cluster of its own and meets no failed test,
  // so its mark and partner from the last frame survive. The forced pair test of the same
  // group does test it, and clears them.
  for (bool force : {false, true}) {
    SCOPED_TRACE(force ? "forced" : "clustered");
    BallSet s;
    for (int i = 0; i < 9; ++i) s.Add(300.0f, 100.0f + 50 * i);
    CBall_Object* lone = s.Add(100.0f, 100.0f);
    lone->SetColliding(true);
    lone->SetPartner(s[0]);
    const auto [bTested, counters] = TestGroup(s.Group(), force);
    EXPECT_TRUE(bTested);
    if (!force) {
      // X: 10 + 20; the nine (swept first) go to the pair test (81), the lone ball too (1).
      EXPECT_EQ(counters.calls, 30 + 81 + 1);
      EXPECT_TRUE(lone->IsColliding());
      EXPECT_EQ(lone->GetPartner(), s[0]);
    } else {
      EXPECT_EQ(counters.calls, 100);
      EXPECT_FALSE(lone->IsColliding());
      EXPECT_EQ(lone->GetPartner(), nullptr);
    }
  }
}

// Every pair whose boxes overlap on both axes and that has no third ball near either of
// its balls ends in one leaf: afterwards one of the two is marked with the other as partner.
void ExpectEveryIsolatedContactFound(BallSet& s) {
  const size_t n = s.size();
  std::vector<int> neighbours(n, 0);
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if ((s[j]->GetPosition() - s[i]->GetPosition()).GetLength() < 6.0f) {
        ++neighbours[i];
        ++neighbours[j];
        pairs.emplace_back(i, j);
      }
  auto overlaps = [](float a, float b) {
    const int32_t la = static_cast<int32_t>(-a), lb = static_cast<int32_t>(-b);
    const int32_t ha = static_cast<int32_t>(5 - a), hb = static_cast<int32_t>(5 - b);
    return la < hb && lb < ha;
  };
  int checked = 0;
  for (auto [i, j] : pairs) {
    if (neighbours[i] != 1 || neighbours[j] != 1) continue;
    CBall_Object *a = s[i], *b = s[j];
    if (!overlaps(a->GetPosition().x, b->GetPosition().x) || !overlaps(a->GetPosition().y, b->GetPosition().y))
      continue;
    ++checked;
    EXPECT_TRUE((a->IsColliding() && a->GetPartner() == b) || (b->IsColliding() && b->GetPartner() == a))
        << "pair " << i << ", " << j << " at (" << a->GetPosition().x << ", " << a->GetPosition().y << ") and ("
        << b->GetPosition().x << ", " << b->GetPosition().y << ")";
  }
  EXPECT_GT(checked, 0);
}

TEST(RecursiveClustering, FindsEveryIsolatedContactOfARandomField) {
  struct Case {
    int count;
    float width;  // the game's field is 1200 wide; wider ones give sparse coordinate ranges
  };
  const Case cases[] = {{1000, 1200.0f}, {5000, 1200.0f}, {3000, 200000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " balls, width " << c.width);
    CBallRandom rng;
    BallSet s;
    for (int i = 0; i < c.count; ++i) {
      const CVector2D p = rng.FieldPosition(CVector2D(c.width, 900.0f));
      s.Add(p.x, p.y);
    }
    auto rdc = std::make_unique<CRDC>();
    ASSERT_TRUE(rdc->RecursiveClustering(s.Group(), RDC_AXIS_X, RDC_AXIS_Y));
    // Every ball entered once and swept twice at the top level, plus the levels below.
    EXPECT_GE(rdc->GetCalls(), 3 * c.count);
    if (c.count == 5000) {
      // At this density the 5-wide intervals leave no gap on either axis: one cluster each
      // way, then the pair test of all balls.
      EXPECT_EQ(rdc->GetCalls(), c.count * c.count + 6 * c.count);
    } else {
      EXPECT_LT(rdc->GetCalls(), c.count * c.count / 20);
    }
    EXPECT_GT(rdc->GetCollisions(), 0);
    ExpectEveryIsolatedContactFound(s);
  }
}

TEST(RecursiveClustering, BoxesNarrowerThanTheContactDistanceMissSomeContacts) {
  // Kept behaviour: 5 x 5 boxes against a contact distance of 6.0. Two balls 5.5 apart
  // horizontally have disjoint boxes, so clustering separates them; the pair test finds them.
  for (bool force : {false, true}) {
    SCOPED_TRACE(force ? "forced" : "clustered");
    BallSet s;
    CBall_Object* a = s.Add(600.5f, 400.0f);  // [-600, -595] after truncation
    CBall_Object* b = s.Add(606.0f, 400.0f);  // [-606, -601]
    AddRow(s, 10, 100, 700);
    const auto [bTested, counters] = TestGroup(s.Group(), force);
    EXPECT_TRUE(bTested);
    // Forced: a's row finds b and then loses its mark to the far balls, so b's row tests
    // a again: two contacts counted for one pair.
    EXPECT_EQ(counters.collisions, force ? 2 : 0);
    EXPECT_EQ(a->IsColliding(), force);
    EXPECT_EQ(a->GetPartner(), force ? b : nullptr);
  }
}

TEST(RecursiveClustering, BadArgumentsAreRefusedWithNothingChanged) {
  BallSet s;
  AddRow(s, 12, 100, 300);
  s[0]->SetColliding(true);
  auto rdc = std::make_unique<CRDC>();
  EXPECT_FALSE(rdc->RecursiveClustering(nullptr, RDC_AXIS_X, RDC_AXIS_Y));
  EXPECT_FALSE(rdc->RecursiveClustering(s.Group(), 17, RDC_AXIS_Y));
  EXPECT_EQ(Read(*rdc), (Counters{0, 0, 0}));
  EXPECT_TRUE(s[0]->IsColliding());

  RDCBoundary out[24];
  EXPECT_EQ(rdc->BuildBoundaryList(RDC_AXIS_NONE, s.Group(), out), -1);
  EXPECT_EQ(rdc->BuildBoundaryList(RDC_AXIS_X, s.Group(), nullptr), -1);
  EXPECT_EQ(rdc->BuildBoundaryList(RDC_AXIS_X, nullptr, out), 0);
  EXPECT_EQ(rdc->GetCalls(), 0);
}

TEST(BuildBoundaryList, WritesOpenAndCloseOfEachBallSkippingNulls) {
  BallSet s;
  CBall_Object* a = s.Add(100.7f, 200.2f);
  s.AddNull();
  CBall_Object* b = s.Add(0.5f, 899.0f);
  auto rdc = std::make_unique<CRDC>();
  RDCBoundary out[6] = {};
  ASSERT_EQ(rdc->BuildBoundaryList(RDC_AXIS_X, s.Group(), out), 4);
  EXPECT_EQ(rdc->GetCalls(), 2);
  // [-100.7, -95.7] and [-0.5, 4.5] truncated toward zero.
  const RDCBoundary wantX[] = {{RDC_OPEN, -100, a}, {RDC_CLOSE, -95, a}, {RDC_OPEN, 0, b}, {RDC_CLOSE, 4, b}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out[i].nType, wantX[i].nType);
    EXPECT_EQ(out[i].nPosition, wantX[i].nPosition);
    EXPECT_EQ(out[i].pObject, wantX[i].pObject);
  }
  ASSERT_EQ(rdc->BuildBoundaryList(RDC_AXIS_Y, s.Group(), out), 4);
  EXPECT_EQ(out[0].nPosition, -200);
  EXPECT_EQ(out[1].nPosition, -195);
  EXPECT_EQ(out[2].nPosition, -899);
  EXPECT_EQ(out[3].nPosition, -894);
}

TEST(RecursiveClustering, NonFiniteAndHugePositionsDoNotBreakTheSweep) {
  // Positions outside the field only arrive through SetPosition; the sweep must still end
  // with every interval closed and test the well-placed balls.
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  BallSet s;
  s.Add(kNaN, kNaN);
  s.Add(3e9f, -3e9f);
  s.Add(1e30f, 200.0f);
  s.Add(std::numeric_limits<float>::infinity(), 300.0f);
  CBall_Object* a = s.Add(500.0f, 500.0f);
  CBall_Object* b = s.Add(503.0f, 502.0f);
  AddRow(s, 60, 700, 100);  // long enough a list for the range of its coordinates to matter
  auto rdc = std::make_unique<CRDC>();
  EXPECT_TRUE(rdc->RecursiveClustering(s.Group(), RDC_AXIS_X, RDC_AXIS_Y));
  EXPECT_TRUE((a->IsColliding() && a->GetPartner() == b) || (b->IsColliding() && b->GetPartner() == a));
  EXPECT_GE(rdc->GetCalls(), 3 * 66);
}

}  // namespace
