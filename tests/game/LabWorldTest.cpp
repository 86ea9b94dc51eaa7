// The ball world's lab controls on a detached world (no game state, no devices): layouts and
// reset, pause and single step, the precise figures restarting on each kind of change, and the
// structure that the passes describe for the broad-phase view.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/BallWorld.h"
#include "game/Sweep.h"
#include "game/collision/Modes.h"

namespace {

// Edges are inclusive, and Holds needs t ≤ b, so t is the smaller y.
struct Box {
  float l, t, r, b;
  bool Holds(const CVector2D& v) const { return v.x >= l && v.x <= r && v.y >= t && v.y <= b; }
};

// Collects the boxes that DescribeStructure reports so they can be checked against the ball
// positions.
class BoxList final : public IPassStructureSink {
 public:
  void AddBox(float l, float t, float r, float b) override { boxes.push_back(Box{l, t, r, b}); }
  std::vector<Box> boxes;
};

// A detached world runs without the game or its devices. If IsReady fails, the failure is recorded
// but the world is still returned, so the calling test goes on.
std::unique_ptr<CBallWorld> DetachedWorld(int32_t nBalls, int32_t nActive) {
  SBallWorldDef def;
  def.nBalls = nBalls;
  def.nActive = nActive;
  def.bDetached = true;
  auto pWorld = std::make_unique<CBallWorld>(def);
  EXPECT_TRUE(pWorld->IsReady());
  return pWorld;
}

// Each iteration is one full frame, Frame followed by FinishFrame, with a fixed 1/60 s elapsed, so
// positions depend only on the number of frames.
void Frames(CBallWorld& world, int n) {
  const float fElapsed = 1.0f / 60.0f;
  for (int i = 0; i < n; ++i) {
    world.Frame(nullptr, &fElapsed);
    world.FinishFrame();
  }
}

// Covers every ball, inactive ones included, in list order, so two snapshots compare ball by ball.
std::vector<CVector2D> Places(const CBallWorld& world) {
  std::vector<CVector2D> out;
  for (int32_t i = 0; i < world.GetAllBalls().GetSize(); ++i)
    out.push_back(world.GetAllBalls().GetAt(i)->GetPosition());
  return out;
}

// Exact float comparison, because Reset must restore the laid-out positions exactly, not
// approximately.
bool SamePlaces(const std::vector<CVector2D>& a, const std::vector<CVector2D>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  return true;
}

TEST(LabWorld, EachLayoutIsLaidOutAsNamedAndResetBringsItBack) {
  auto pWorld = DetachedWorld(2000, 2000);
  pWorld->SetMode(FindModeByShortName("grid"));
  // Taken before any SetLayout, so it is the layout the world starts with; the Uniform case must
  // reproduce it.
  const std::vector<CVector2D> uniform = Places(*pWorld);
  const auto& balls = pWorld->GetAllBalls();
  struct Case {
    EBallLayout eLayout;
    const char* name;
  } const cases[] = {
      {EBallLayout::Clumps, "clumps"}, {EBallLayout::Stream, "head-on stream"}, {EBallLayout::Uniform, "uniform"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pWorld->SetLayout(c.eLayout);
    EXPECT_EQ(pWorld->GetLayout(), c.eLayout);
    EXPECT_STREQ(BallLayoutName(c.eLayout), c.name);
    const std::vector<CVector2D> laid = Places(*pWorld);
    for (int32_t i = 0; i < balls.GetSize(); ++i) {
      const CBall_Object* pBall = balls.GetAt(i);
      EXPECT_FALSE(pBall->IsColliding());
      EXPECT_EQ(pBall->GetPartner(), nullptr);
    }
    if (c.eLayout == EBallLayout::Uniform) {
      EXPECT_TRUE(SamePlaces(laid, uniform));
    }
    if (c.eLayout == EBallLayout::Clumps) {
      // Every other ball lies in one of 20 discs of radius 30: the balls of one disc are
      // within 60 of each other.
      for (int32_t i = 0; i < balls.GetSize(); i += 2) {
        const CVector2D& a = laid[static_cast<size_t>(i)];
        // The test treats i and i + 40 as sharing a disc, that is, even balls go round the 20
        // discs in turn. With 2000 balls, ball 1960 pairs with (1960 + 40) % 2000 = 0, which is
        // also even.
        const CVector2D& b = laid[static_cast<size_t>((i + 40) % balls.GetSize())];  // same disc
        EXPECT_LE(std::hypot(a.x - b.x, a.y - b.y), 60.0f) << "ball " << i;
      }
    }
    if (c.eLayout == EBallLayout::Stream) {
      for (int32_t i = 0; i < balls.GetSize(); ++i) {
        const CVector2D& v = laid[static_cast<size_t>(i)];
        const float vx = const_cast<CBall_Object*>(balls.GetAt(i))->m_vVelocity.x;
        // The stream is head-on: even balls start left of 240 moving right, and odd balls start
        // right of 960 moving left.
        if (i % 2 == 0) {
          EXPECT_LT(v.x, 240.0f);
          EXPECT_GT(vx, 0.0f);
        } else {
          EXPECT_GT(v.x, 960.0f);
          EXPECT_LT(vx, 0.0f);
        }
      }
    }
    Frames(*pWorld, 5);
    EXPECT_FALSE(SamePlaces(Places(*pWorld), laid));
    // Reset brings back the positions of the current layout, not those of the world's first
    // layout.
    pWorld->Reset();
    EXPECT_TRUE(SamePlaces(Places(*pWorld), laid));
  }
}

TEST(LabWorld, PausedNothingMovesAndEachStepMovesOnceAndIsMeasured) {
  auto pWorld = DetachedWorld(1000, 1000);
  pWorld->SetMode(FindModeByShortName("rdc"));
  Frames(*pWorld, 3);
  const int64_t llPasses = pWorld->GetPassProfiler().GetFigures().llPasses;
  const SPassCounts counts = pWorld->GetLastCounts();
  // While paused, frames move nothing and add neither profiler passes nor pair-test calls.
  pWorld->SetPaused(true);
  const std::vector<CVector2D> frozen = Places(*pWorld);
  Frames(*pWorld, 4);
  EXPECT_TRUE(SamePlaces(Places(*pWorld), frozen));
  EXPECT_EQ(pWorld->GetPassProfiler().GetFigures().llPasses, llPasses);
  EXPECT_EQ(pWorld->GetLastCounts().llCalls, counts.llCalls);

  // StepOnce allows exactly one pass in the frames that follow, so three frames add one pass and
  // the world is paused again afterwards.
  pWorld->StepOnce();
  Frames(*pWorld, 3);  // one step, then paused again
  const std::vector<CVector2D> stepped = Places(*pWorld);
  EXPECT_FALSE(SamePlaces(stepped, frozen));
  EXPECT_EQ(pWorld->GetPassProfiler().GetFigures().llPasses, llPasses + 1);
  Frames(*pWorld, 2);
  EXPECT_TRUE(SamePlaces(Places(*pWorld), stepped));

  pWorld->SetPaused(false);
  Frames(*pWorld, 2);
  EXPECT_FALSE(SamePlaces(Places(*pWorld), stepped));
  // Three passes after the snapshot: the single step plus the two unpaused frames.
  EXPECT_EQ(pWorld->GetPassProfiler().GetFigures().llPasses, llPasses + 3);
}

TEST(LabWorld, TheFiguresRestartOnEachKindOfChange) {
  struct Case {
    const char* name;
    void (*change)(CBallWorld&);
  } const cases[] = {
      {"mode", [](CBallWorld& w) { w.SetMode(FindModeByShortName("brute")); }},
      {"ball count", [](CBallWorld& w) { w.SetActiveCount(500); }},
      {"layout", [](CBallWorld& w) { w.SetLayout(EBallLayout::Clumps); }},
      {"reset", [](CBallWorld& w) { w.Reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pWorld = DetachedWorld(1000, 1000);
    pWorld->SetMode(FindModeByShortName("grid"));
    Frames(*pWorld, 4);
    ASSERT_EQ(pWorld->GetPassProfiler().GetFigures().llPasses, 4);
    // Each kind of change restarts the profiler's figures, so one frame afterwards shows one pass,
    // not five.
    c.change(*pWorld);
    Frames(*pWorld, 1);
    EXPECT_EQ(pWorld->GetPassProfiler().GetFigures().llPasses, 1);
  }
  // No change: the figures go on.
  auto pWorld = DetachedWorld(1000, 1000);
  pWorld->SetMode(FindModeByShortName("grid"));
  Frames(*pWorld, 2);
  // Setting the count and the mode to the values they already have is not a change, and the pass
  // count carries on to 4.
  pWorld->SetActiveCount(1000);
  pWorld->SetMode(FindModeByShortName("grid"));
  Frames(*pWorld, 2);
  EXPECT_EQ(pWorld->GetPassProfiler().GetFigures().llPasses, 4);
}

TEST(LabWorld, EveryPairModeButBruteForceDescribesBoxesThatHoldEveryBall) {
  struct Case {
    const char* mode;
    bool described;
  } const cases[] = {{"grid", true}, {"rdc", true}, {"sweep", true}, {"tree", true}, {"brute", false}, {"none", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auto pWorld = DetachedWorld(3000, 3000);
    const SCollisionMode* pMode = FindModeByShortName(c.mode);
    pWorld->SetMode(pMode);
    Frames(*pWorld, 2);
    // Describing changes no mark, partner or count.
    std::vector<std::pair<bool, const CBall_Object*>> before;
    for (int32_t i = 0; i < pWorld->GetActiveBalls().GetSize(); ++i)
      before.emplace_back(pWorld->GetActiveBalls().GetAt(i)->IsColliding(),
                          pWorld->GetActiveBalls().GetAt(i)->GetPartner());
    BoxList list;
    pWorld->DescribeStructure(pMode, list);
    for (int32_t i = 0; i < pWorld->GetActiveBalls().GetSize(); ++i) {
      EXPECT_EQ(before[static_cast<size_t>(i)].first, pWorld->GetActiveBalls().GetAt(i)->IsColliding());
      EXPECT_EQ(before[static_cast<size_t>(i)].second, pWorld->GetActiveBalls().GetAt(i)->GetPartner());
    }
    if (!c.described) {
      EXPECT_TRUE(list.boxes.empty());
      continue;
    }
    ASSERT_FALSE(list.boxes.empty());
    // A described structure groups the balls: fewer boxes than the 3000 balls.
    EXPECT_LT(list.boxes.size(), 3000u);
    const auto& balls = pWorld->GetActiveBalls();
    int32_t nOutside = 0;
    for (int32_t i = 0; i < balls.GetSize(); ++i) {
      const CVector2D v = const_cast<CBall_Object*>(balls.GetAt(i))->GetPosition();
      bool bHeld = false;
      // Each active ball must lie in at least one box; the || skips Holds once a box is found.
      for (const Box& b : list.boxes) bHeld = bHeld || b.Holds(v);
      nOutside += bHeld ? 0 : 1;
    }
    EXPECT_EQ(nOutside, 0);
  }
}

TEST(LabSweep, AModeStopsGrowingOnceItsMedianExceedsTheLimit) {
  const struct {
    double fStopUs;
    size_t nRowsPerMode;
  } cases[] = {{-1.0, 1}, {1e12, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fStopUs);
    SSweepDef def;
    def.modes = {FindModeByShortName("grid"), FindModeByShortName("none")};
    def.counts = {100, 400, 900};
    def.nFrames = 3;
    def.fStopUs = c.fStopUs;
    CSweep sweep(def);
    double fProgress = sweep.GetProgress();
    EXPECT_EQ(fProgress, 0.0);
    while (sweep.Step()) {
      // Progress never goes down while steps remain, and it reaches exactly 1.0 when Step returns
      // false.
      EXPECT_GE(sweep.GetProgress(), fProgress);
      fProgress = sweep.GetProgress();
    }
    EXPECT_FALSE(sweep.Failed());
    EXPECT_EQ(sweep.GetProgress(), 1.0);
    const std::vector<SSweepRow>& rows = sweep.GetRows();
    ASSERT_EQ(rows.size(), 2 * c.nRowsPerMode);
    for (size_t i = 0; i < rows.size(); ++i) {
      // Rows are ordered by mode and then by count: row i belongs to mode i / n and count i % n.
      EXPECT_EQ(rows[i].pMode, def.modes[i / c.nRowsPerMode]);
      EXPECT_EQ(rows[i].nBalls, def.counts[i % c.nRowsPerMode]);
      EXPECT_EQ(rows[i].nFrames, 3);
    }
  }
}

TEST(LabSweep, TheDefaultsAreEveryModeButNoneOverTheTenCounts) {
  CSweep sweep;
  std::vector<const SCollisionMode*> expected;
  for (const SCollisionMode& mode : CollisionModes())
    if (mode.nMode != COLLISION_NONE) expected.push_back(&mode);
  EXPECT_EQ(sweep.GetDef().modes, expected);
  EXPECT_EQ(sweep.GetDef().counts, std::vector<int32_t>(std::begin(kSweepCounts), std::end(kSweepCounts)));
  EXPECT_EQ(sweep.GetDef().nFrames, 30);
  EXPECT_EQ(sweep.GetDef().fStopUs, 1e6);
}

TEST(LabWorld, AWorldOfItsOwnGeneratorLaysOutTheFirstFieldAndLeavesTheProgramsSequence) {
  SetBallRandomState(1);
  auto pFirst = DetachedWorld(500, 500);  // the program's first world
  // The program's generator somewhere further on, and the value it gives next there.
  SetBallRandomState(12345);
  const int32_t nNext = CBallRandom(12345).Next();
  SBallWorldDef def;
  def.nBalls = 500;
  def.nActive = 500;
  def.bDetached = true;
  // Layout state 1 matches the seed the first world was laid out from.
  def.nLayoutState = 1;
  CBallWorld own(def);
  EXPECT_TRUE(SamePlaces(Places(own), Places(*pFirst)));
  // The shared generator still gives its expected next value, so building this world drew nothing
  // from it.
  EXPECT_EQ(BallRandom(), nNext);
}

}  // namespace
