#include <gmock/gmock.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "game/EmergencySwitch.h"
#include "game/collision/Profiler.h"
#include "game/collision/RDC.h"
#include "game/collision/UniformGrid.h"
#include "tests/collision/FakeProfilerClock.h"
#include "tests/collision/PlainResponse.h"
#include "tests/game/GameFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The texts printed in the last frame, each as "font x y flags (colour) [format]".
std::vector<std::string> PrintedFormats() {
  std::vector<std::string> out;
  for (const auto& c : g_calls)
    if (c.rfind("DX.PrintText", 0) == 0) out.push_back(c.substr(0, c.find(']') + 1));
  return out;
}

// The text printed with the given format.
std::string Printed(const std::string& format) {
  for (const auto& c : g_calls) {
    const std::string key = "[" + format + "] ";
    const size_t at = c.find(key);
    if (c.rfind("DX.PrintText", 0) == 0 && at != std::string::npos) return c.substr(at + key.size());
  }
  return "<none>";
}

const char* const kStats[] = {
    "DX.PrintText 1 10 180 0 (0,0,0,1) [Calls: %lld]",
    "DX.PrintText 1 10 200 0 (0,0,0,1) [Collisions: %lld]",
    "DX.PrintText 1 10 220 0 (0,0,0,1) [RDC Subdivision: %lld]",
    "DX.PrintText 1 10 120 0 (0,0,0,1) [ave: %.0f,  cur:%.0f]",
    "DX.PrintText 1 200 25 0 (0,0,0,1) [Balls: %i]",
};
// The mode's note, printed through "%s" (see PrintsTheStatisticsOfEachModeAndResetsTheCounters).
const char* const kBruteForce = "DX.PrintText 0 10 140 0 (0,0,1,1) [%s]";
const char* const kRDCError = "DX.PrintText 0 150 140 0 (0,0,1,1) [Fehler in RDC]";

class BallWorldTest : public GameFixture {
 protected:
  // One frame as the game runs it: Frame, then FinishFrame (which has nothing to do unless
  // the world overlaps its pass with the drawing).
  void Frame(CBallWorld& world, float elapsed = 0.02f) {
    g_calls.clear();
    const double time = 1.0;
    world.Frame(&time, &elapsed);
    world.FinishFrame();
  }
  // Frames of each mode on a world with the overlapped pass on or off against the plain
  // frame on a world of the same balls.
  void CheckFramesAgainstThePlainFrame(bool bOverlap, bool bDrawerSleeps, ETinyKernel eTinyKernel);
  // A world of n balls, all active, on the game's field; with a pool, its passes overlap.
  static SBallWorldDef Def(int32_t n, CPartPool* pPool = nullptr) {
    SBallWorldDef def;
    def.nBalls = def.nActive = n;
    def.pPool = pPool;
    return def;
  }
  CPartPool m_Pool;
};

TEST(BallRandomTest, StartsWithTheClassicSequenceAndStaysBelowHi) {
  SetBallRandomState(1);
  EXPECT_EQ(BallRandom(), 41);
  EXPECT_EQ(BallRandom(), 18467);
  EXPECT_EQ(BallRandom(), 6334);
  EXPECT_EQ(BallRandom(), 26500);

  // The state whose next draw is 32767 (the largest): invert the step.
  uint32_t inverse = 214013u;
  for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
  const uint32_t before = (0x7FFF1234u - 2531011u) * inverse;
  SetBallRandomState(before);
  EXPECT_EQ(RandomRange(60.0f, 899.0f), 60.0f);
  SetBallRandomState(before);
  EXPECT_EQ(BallRandom(), 32767);
  SetBallRandomState((0x7FFE0000u - 2531011u) * inverse);
  const float f = RandomRange(60.0f, 899.0f);
  EXPECT_LT(f, 899.0f);
  EXPECT_GT(f, 898.0f);
}

TEST_F(BallWorldTest, LaysTheBallsOutInsideTheField) {
  CBallWorld world(2000, 3000, CVector2D(1200.0f, 900.0f), 4);
  ASSERT_TRUE(world.IsReady());
  EXPECT_EQ(world.GetActiveBalls().GetSize(), 2000) << "the active count is limited to the pool";
  for (int32_t i = 0; i < world.GetAllBalls().GetSize(); ++i) {
    CBall_Object* b = world.GetAllBalls().GetAt(i);
    ASSERT_EQ(world.GetActiveBalls().GetAt(i), b);
    EXPECT_GE(b->GetPosition().x, 1.0f);
    EXPECT_LT(b->GetPosition().x, 1199.0f);
    EXPECT_GE(b->GetPosition().y, 60.0f);
    EXPECT_LT(b->GetPosition().y, 899.0f);
    EXPECT_GE(b->m_vVelocity.x, -50.0f);
    EXPECT_LT(b->m_vVelocity.x, 50.0f);
    EXPECT_GE(b->m_vVelocity.y, -50.0f);
    EXPECT_LT(b->m_vVelocity.y, 50.0f);
  }
  EXPECT_STREQ(world.GetProfiler()->GetName(), "RDC Profiler");
}

TEST_F(BallWorldTest, PrintsTheStatisticsOfEachModeAndResetsTheCounters) {
  struct Case {
    int32_t mode;
    std::vector<std::string> texts;
  } cases[] = {
      {COLLISION_RDC, {kStats[0], kStats[1], kStats[2], kStats[3], kStats[4]}},
      {COLLISION_BRUTE_FORCE, {kBruteForce, kStats[0], kStats[1], kStats[2], kStats[3], kStats[4]}},
      {COLLISION_NONE, {kStats[0], kStats[1], kStats[2], kStats[3], kStats[4]}},
      {COLLISION_GRID, {kStats[0], kStats[1], kStats[2], kStats[3], kStats[4]}},
      {COLLISION_SWEEP, {kStats[0], kStats[1], kStats[2], kStats[3], kStats[4]}},
      {COLLISION_TREE, {kStats[0], kStats[1], kStats[2], kStats[3], kStats[4]}},
  };
  for (const Case& c : cases) {
    // Enough balls that every mode has candidates to test.
    CBallWorld world(2000, 400, CVector2D(1200.0f, 900.0f), 0);
    game->m_nCollisionMode = c.mode;
    Frame(world);
    EXPECT_EQ(PrintedFormats(), c.texts) << c.mode;
    EXPECT_EQ(Printed("Balls: %i"), "Balls: 400");
    EXPECT_EQ(Printed("%s"), c.mode == COLLISION_BRUTE_FORCE ? "brute force checked" : "<none>");
    EXPECT_EQ(world.GetCounts().llCalls, 0);
    EXPECT_EQ(world.GetCounts().llCollisions, 0);
    EXPECT_EQ(world.GetCounts().llSubdivisions, 0);
    if (c.mode == COLLISION_NONE)
      EXPECT_EQ(Printed("Calls: %lld"), "Calls: 0");
    else
      EXPECT_NE(Printed("Calls: %lld"), "Calls: 0") << c.mode;
  }
}

TEST_F(BallWorldTest, BruteForcePrintsEveryPairTestedAndTheNextFrameShowsOnlyItsOwn) {
  CBallWorld world(30, 30, CVector2D(1200.0f, 900.0f), 0);
  game->m_nCollisionMode = COLLISION_BRUTE_FORCE;
  Frame(world);
  const std::string first = Printed("Calls: %lld");
  Frame(world);
  EXPECT_EQ(Printed("Calls: %lld"), first) << "counters do not accumulate across frames";
  game->m_nCollisionMode = COLLISION_NONE;
  Frame(world);
  EXPECT_EQ(Printed("Calls: %lld"), "Calls: 0");
}

TEST_F(BallWorldTest, RefusedClusteringPrintsTheErrorInBothTestingModes) {
  // The clustering refuses groups of 105000 balls or more.
  CBallWorld world(105000, 105000, CVector2D(1200.0f, 900.0f), 0);
  world.SetBallsVisible(false);
  game->m_nCollisionMode = COLLISION_BRUTE_FORCE;
  Frame(world);
  EXPECT_THAT(PrintedFormats(),
              ElementsAre(kRDCError, kBruteForce, kStats[0], kStats[1], kStats[2], kStats[3], kStats[4]));
  game->m_nCollisionMode = COLLISION_RDC;
  Frame(world);
  EXPECT_THAT(PrintedFormats(), ElementsAre(kRDCError, kStats[0], kStats[1], kStats[2], kStats[3], kStats[4]));
  EXPECT_EQ(Printed("Balls: %i"), "Balls: 105000");
}

TEST_F(BallWorldTest, DrawsEachActiveBallOnlyWhileVisible) {
  CBallWorld world(20, 3, CVector2D(1200.0f, 900.0f), 0);
  game->m_nUnitBallTexture = 11;
  Frame(world);
  const auto draws = CallsOf("Sprites.DrawSprite");
  ASSERT_EQ(draws.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const CVector2D& p = world.GetActiveBalls().GetAt(i)->GetPosition();
    char expected[128];
    std::snprintf(expected, sizeof(expected), "Sprites.DrawSprite 11 (%g,%g,10) 0 0", p.x, p.y);
    EXPECT_EQ(draws[i], expected);
  }
  world.SetBallsVisible(false);
  Frame(world);
  EXPECT_THAT(CallsOf("Sprites."), IsEmpty());
}

TEST_F(BallWorldTest, ProfilerMeasuresEveryFrameInEveryMode) {
  CBallWorld world(20, 20, CVector2D(1200.0f, 900.0f), 0);
  const int32_t modes[] = {COLLISION_RDC,  COLLISION_NONE,  COLLISION_BRUTE_FORCE,
                           COLLISION_GRID, COLLISION_SWEEP, COLLISION_TREE};
  uint32_t frames = 0;
  for (int32_t mode : modes) {
    game->m_nCollisionMode = mode;
    Frame(world);
    EXPECT_EQ(world.GetProfiler()->m_nSamples, ++frames);
  }
}

TEST(EmergencySwitch, TripsOnlyWhenASlowPassMadeAFrameOfMoreThanFourAndAHalfSecondsBelowThreeFps) {
  struct Case {
    float fps, frame, pass;
    bool trips;
  } cases[] = {
      {2.0f, 5.0f, 4.9f, true},     // the pass was the frame
      {2.99f, 4.51f, 1.0f, true},   // at every bound
      {0.1f, 60.0f, 2.0f, true},    // a slow pass inside a stall still counts
      {2.0f, 6.0f, 0.999f, false},  // a stall (SIGSTOP, a suspend) with a quick pass
      {2.0f, 6.0f, 0.0f, false},   {3.0f, 5.0f, 5.0f, false},          {2.0f, 4.5f, 4.5f, false},
      {60.0f, 9.0f, 9.0f, false},  {2.0f, 6.0f, std::nanf(""), false},  // no working counter: the pass time is unknown
  };
  for (const Case& c : cases)
    EXPECT_EQ(game::EmergencySwitchTrips(c.fps, c.frame, c.pass), c.trips) << c.fps << " " << c.frame << " " << c.pass;
}

// The profiler's time of the last pass feeds the switch: a world on a fake clock whose pass
// takes a given time, then a long frame.
TEST_F(BallWorldTest, EmergencySwitchTurnsTestingOffOnlyAfterASlowPass) {
  constexpr int64_t kTicksPerSecond = 1000000000;
  tests::FakeProfilerClock clock(kTicksPerSecond, true);
  struct Case {
    float fps, elapsed, pass;
    bool switches;
  } cases[] = {{2.0f, 5.0f, 4.0f, true},  {2.99f, 4.51f, 1.0f, true}, {3.0f, 5.0f, 4.0f, false},
               {2.0f, 4.5f, 4.0f, false}, {60.0f, 9.0f, 8.0f, false}, {2.0f, 6.0f, 0.01f, false}};
  CBallWorld world(10, 0, CVector2D(1200.0f, 900.0f), 0);
  game->m_nDialog = 3;
  for (const Case& c : cases) {
    game->m_nCollisionMode = COLLISION_RDC;
    dx.dialogs.radioChecked = IDC_RDC;
    dx.fps = c.fps;
    clock.Push(0);  // a short frame whose pass takes c.pass
    clock.Push(static_cast<int64_t>(static_cast<double>(c.pass) * kTicksPerSecond));
    Frame(world);
    ASSERT_EQ(game->m_nCollisionMode, COLLISION_RDC);
    clock.Push(0);
    clock.Push(0);
    Frame(world, c.elapsed);
    EXPECT_EQ(game->m_nCollisionMode, c.switches ? COLLISION_NONE : COLLISION_RDC)
        << c.fps << " " << c.elapsed << " " << c.pass;
    EXPECT_EQ(CallsOf("Dialog.SetRadioButtonChecked 3 10015 1 1").size(), c.switches ? 1u : 0u);
  }
  // Without a dialog manager the switch still turns testing off.
  dx.hasDialog = false;
  dx.fps = 1.0f;
  game->m_nCollisionMode = COLLISION_BRUTE_FORCE;
  clock.Push(0);
  clock.Push(3 * kTicksPerSecond);
  Frame(world);
  Frame(world, 6.0f);
  EXPECT_EQ(game->m_nCollisionMode, COLLISION_NONE);
}

TEST_F(BallWorldTest, SetActiveCountTakesTheFirstBallsOfThePool) {
  CBallWorld world(50, 10, CVector2D(1200.0f, 900.0f), 0);
  struct Case {
    int32_t count, expected;
  } cases[] = {{150000, 50}, {0, 0}, {-3, 0}, {7, 7}, {50, 50}};
  for (const Case& c : cases) {
    world.SetActiveCount(c.count);
    ASSERT_EQ(world.GetActiveBalls().GetSize(), c.expected) << c.count;
    for (int32_t i = 0; i < c.expected; ++i) EXPECT_EQ(world.GetActiveBalls().GetAt(i), world.GetAllBalls().GetAt(i));
    EXPECT_EQ(world.GetAllBalls().GetSize(), 50);
  }
  world.SetActiveCount(0);
  Frame(world);
  EXPECT_EQ(Printed("Balls: %i"), "Balls: 0");
  EXPECT_THAT(CallsOf("Sprites."), IsEmpty());
}

TEST_F(BallWorldTest, MarksAreAnsweredAndClearedOnlyWhileTesting) {
  CBallWorld world(2, 2, CVector2D(1200.0f, 900.0f), 0);
  CBall_Object* a = world.GetAllBalls().GetAt(0);
  CBall_Object* b = world.GetAllBalls().GetAt(1);
  a->SetPosition(CVector2D(100.0f, 200.0f));
  b->SetPosition(CVector2D(700.0f, 600.0f));  // far apart: this frame's test marks nothing
  a->SetPartner(b);
  a->SetColliding(true);

  game->m_nCollisionMode = COLLISION_NONE;
  Frame(world);
  EXPECT_TRUE(a->IsColliding()) << "no test, no answer: the mark stays";

  game->m_nCollisionMode = COLLISION_RDC;
  Frame(world);
  EXPECT_FALSE(a->IsColliding());
}

// The modes that count pairs: candidates tested as calls, pairs found as collisions.
TEST_F(BallWorldTest, PairModesShowPairsTestedAndFoundAndAnswerAHeadOnPairNextFrame) {
  for (const int32_t mode : {COLLISION_GRID, COLLISION_SWEEP, COLLISION_TREE}) {
    SCOPED_TRACE(FindModeByValue(mode)->pszShortName);
    // Two balls 4 apart moving head-on, a third touching nobody, the rest far away.
    CBallWorld world(12, 12, CVector2D(1200.0f, 900.0f), 0);
    const auto& balls = world.GetAllBalls();
    for (int32_t i = 0; i < balls.GetSize(); ++i) {
      balls.GetAt(i)->SetPosition(CVector2D(100.0f + 80.0f * i, 800.0f));
      balls.GetAt(i)->SetVelocity(CVector2D(0.0f, 0.0f));
    }
    CBall_Object* a = balls.GetAt(3);
    CBall_Object* b = balls.GetAt(7);
    a->SetPosition(CVector2D(600.0f, 400.0f));
    b->SetPosition(CVector2D(604.0f, 400.0f));
    a->SetVelocity(CVector2D(20.0f, 0.0f));
    b->SetVelocity(CVector2D(-20.0f, 0.0f));
    game->m_nCollisionMode = mode;
    Frame(world, 0.0f);
    EXPECT_EQ(Printed("Collisions: %lld"), "Collisions: 1");
    EXPECT_EQ(Printed("RDC Subdivision: %lld"), "RDC Subdivision: 0");
    EXPECT_NE(Printed("Calls: %lld"), "Calls: 0");
    EXPECT_EQ(world.GetCounts().llCalls, 0) << "the counters are reset after printing";
    ASSERT_TRUE(a->IsColliding() != b->IsColliding()) << "one response for the pair";
    EXPECT_EQ(a->IsColliding() ? a->GetPartner() : b->GetPartner(), a->IsColliding() ? b : a);
    if (mode != COLLISION_GRID) {
      EXPECT_TRUE(a->IsColliding()) << "the lower group index answers";
    }

    // Next frame: the response exchanges the velocities along the line of centres (damped by
    // 0.9) and puts the balls 6 apart; then they are no longer in contact.
    Frame(world, 0.0f);
    EXPECT_FLOAT_EQ(a->m_vVelocity.x, -18.0f);
    EXPECT_FLOAT_EQ(b->m_vVelocity.x, 18.0f);
    EXPECT_FLOAT_EQ(b->GetPosition().x - a->GetPosition().x, 6.0f);
    EXPECT_FALSE(a->IsColliding());
    EXPECT_FALSE(b->IsColliding());
    EXPECT_EQ(Printed("Collisions: %lld"), "Collisions: 0");

    // The world's texts through the mode's counters; none of the clustering's subdivisions.
    game->m_nCollisionMode = COLLISION_BRUTE_FORCE;
    Frame(world, 0.0f);
    EXPECT_EQ(Printed("Calls: %lld"), "Calls: 144");
  }
}

// The plain frame, the reference of CBallWorld::Frame's results: move each ball, answer its
// contact of the last test, clear its mark and draw it (here: the sprite call the fake
// records), then test (grid or clustering).
std::vector<std::string> PlainFrame(CBallArray& active, int32_t mode, float elapsed, int32_t texture) {
  static CUniformGrid grid;
  static CRDC rdc;
  std::vector<std::string> sprites;
  for (int32_t i = 0; i < active.GetSize(); ++i) {
    CBall_Object* b = active.GetAt(i);
    b->Move(elapsed);
    if (mode != COLLISION_NONE) {
      CBall_Object* partner = b->GetPartner();
      if (partner && b->IsColliding())
        PlainRespond(b->m_vVelocity, partner->m_vVelocity, b->GetPosition(), partner->GetPosition());
      b->SetColliding(false);
    }
    char line[128];
    std::snprintf(line, sizeof line, "Sprites.DrawSprite %d (%g,%g,%g) %u %u", texture, b->GetPosition().x,
                  b->GetPosition().y, 10.0, 0u, 0u);
    sprites.push_back(line);
  }
  if (mode == COLLISION_GRID) grid.FindContacts(&active);
  if (mode == COLLISION_RDC) rdc.RecursiveClustering(&active, RDC_AXIS_X, RDC_AXIS_Y);
  return sprites;
}

bool SameBits(const CVector2D& a, const CVector2D& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(BallWorldTest, OverlappedPassPrintsItsFiguresWhenTheFrameIsFinished) {
  const double time = 1.0;
  const float elapsed = 0.02f;
  std::vector<std::string> stats(std::begin(kStats), std::end(kStats));
  std::vector<std::string> bruteStats = stats;
  bruteStats.insert(bruteStats.begin(), kBruteForce);
  struct Case {
    int32_t mode;
    bool overlap;
    bool printedByFrame;
  } cases[] = {{COLLISION_GRID, true, false},        {COLLISION_GRID, false, true},  {COLLISION_RDC, true, false},
               {COLLISION_BRUTE_FORCE, true, false}, {COLLISION_SWEEP, true, false}, {COLLISION_TREE, true, false},
               {COLLISION_NONE, true, true}};
  for (const Case& c : cases) {
    CBallWorld world(Def(3000, c.overlap ? &m_Pool : nullptr));
    EXPECT_EQ(world.IsPassOverlapped(), c.overlap);
    game->m_nCollisionMode = c.mode;
    const std::vector<std::string>& want = c.mode == COLLISION_BRUTE_FORCE ? bruteStats : stats;
    for (int frame = 0; frame < 3; ++frame) {
      g_calls.clear();
      world.Frame(&time, &elapsed);
      EXPECT_EQ(PrintedFormats(), c.printedByFrame ? want : std::vector<std::string>{}) << c.mode << " " << c.overlap;
      EXPECT_EQ(CallsOf("Sprites.DrawSprite").size(), 3000u) << "the balls are drawn before Frame returns";
      g_calls.clear();
      world.FinishFrame();
      EXPECT_EQ(PrintedFormats(), c.printedByFrame ? std::vector<std::string>{} : want) << c.mode << " " << c.overlap;
      EXPECT_EQ(world.GetProfiler()->m_nSamples, static_cast<uint32_t>(frame + 1));
      g_calls.clear();
      world.FinishFrame();
      EXPECT_THAT(PrintedFormats(), IsEmpty()) << "a frame's figures are printed once";
    }
  }
}

TEST_F(BallWorldTest, CallsWhileAnOverlappedPassRunsWaitForIt) {
  const double time = 1.0;
  const float elapsed = 0.02f;
  const std::vector<std::string> stats(std::begin(kStats), std::end(kStats));
  game->m_nCollisionMode = COLLISION_GRID;
  {
    // Hidden balls: Frame returns as soon as the pass is handed over, which then takes a few
    // milliseconds.
    const int32_t n = 100000;
    CBallWorld world(Def(n, &m_Pool));
    world.SetBallsVisible(false);
    g_calls.clear();
    world.Frame(&time, &elapsed);
    world.FinishFrame();
    EXPECT_EQ(world.GetProfiler()->m_nSamples, 1u) << "FinishFrame waits for the pass";
    EXPECT_EQ(PrintedFormats(), stats);
    EXPECT_NE(Printed("Collisions: %lld"), "Collisions: 0");

    // The active set changes only once the pass is done: its figures are printed first.
    g_calls.clear();
    world.Frame(&time, &elapsed);
    world.SetActiveCount(10);
    EXPECT_EQ(world.GetProfiler()->m_nSamples, 2u);
    EXPECT_EQ(PrintedFormats(), stats);
    EXPECT_EQ(Printed("Balls: %i"), "Balls: 100000");
    EXPECT_EQ(world.GetActiveBalls().GetSize(), 10);

    // A frame left unfinished is finished by the next one.
    world.SetActiveCount(n);
    world.Frame(&time, &elapsed);
    g_calls.clear();
    world.Frame(&time, &elapsed);
    EXPECT_EQ(PrintedFormats(), stats);
    // A mode that tests nothing runs no pass beside the drawing: Frame prints its figures.
    world.FinishFrame();
    game->m_nCollisionMode = COLLISION_NONE;
    g_calls.clear();
    world.Frame(&time, &elapsed);
    EXPECT_EQ(PrintedFormats(), stats);
    g_calls.clear();
    world.Frame(&time, &elapsed);
    EXPECT_EQ(PrintedFormats(), stats) << "no pass was left running";
    game->m_nCollisionMode = COLLISION_GRID;
    world.Frame(&time, &elapsed);
  }  // destroyed with a pass running: waits for it
}

TEST_F(BallWorldTest, FrameGivesThePlainFramesResultsBitForBit) {
  struct SWay {
    bool bOverlap, bDrawerSleeps;
    ETinyKernel eTinyKernel;
    const char* szName;
  };
  // The drawer sleeping makes the game thread sleep whenever the balls it is to draw have not
  // moved yet, so that the hand-overs go through the condition variable the task notifies.
  // The settled field's answers take the response's code for tiny velocities, each code the
  // processor runs.
  for (const SWay& way :
       {SWay{false, false, ETinyKernel::Auto, "pass in Frame"}, SWay{true, false, ETinyKernel::Auto, "pass overlapped"},
        SWay{true, true, ETinyKernel::Auto, "pass overlapped, drawer sleeping at once"},
        SWay{false, false, ETinyKernel::Sse2, "pass in Frame, SSE2 for tiny velocities"},
        SWay{true, false, ETinyKernel::Avx2, "pass overlapped, AVX2 for tiny velocities"}}) {
    if (!CCollisionResponse::RunsTinyKernel(way.eTinyKernel)) continue;
    SCOPED_TRACE(way.szName);
    CheckFramesAgainstThePlainFrame(way.bOverlap, way.bDrawerSleeps, way.eTinyKernel);
  }
}

void BallWorldTest::CheckFramesAgainstThePlainFrame(bool bOverlap, bool bDrawerSleeps, ETinyKernel eTinyKernel) {
  // Dense enough that a good part of the balls touches another in every frame.
  const int32_t n = 12000;
  SetBallRandomState(99);
  SBallWorldDef def = Def(n, bOverlap ? &m_Pool : nullptr);
  def.bDrawerSleepsAtOnce = bDrawerSleeps;
  def.eTinyKernel = eTinyKernel;
  CBallWorld world(def);
  SetBallRandomState(99);
  CBallWorld plainWorld(n, n, CVector2D(1200.0f, 900.0f), 0);
  CBallArray plain;
  std::unordered_map<const CBall_Object*, int32_t> index, plainIndex;
  for (int32_t i = 0; i < n; ++i) {
    ASSERT_TRUE(SUCCEEDED(plain.Add(plainWorld.GetAllBalls().GetAt(i))));
    index[world.GetAllBalls().GetAt(i)] = i;
    plainIndex[plain.GetAt(i)] = i;
  }
  index[nullptr] = plainIndex[nullptr] = -1;
  // States that no test of the field gives, planted in both worlds alike: a ball that is
  // its own partner, two balls each other's partner, a chain (each the partner of the next),
  // a speed beyond the limit, a ball beyond a wall and one far beyond the field.
  const auto plant = [](const auto& ballAt) {
    ballAt(0)->SetPartner(ballAt(0));
    ballAt(0)->SetColliding(true);
    ballAt(1)->SetPartner(ballAt(2));
    ballAt(2)->SetPartner(ballAt(1));
    ballAt(1)->SetColliding(true);
    ballAt(2)->SetColliding(true);
    for (int32_t i = 3; i < 7; ++i) {
      ballAt(i)->SetPartner(ballAt(i + 1));
      ballAt(i)->SetColliding(true);
    }
    ballAt(7)->SetVelocity(CVector2D(1e30f, -75.0f));
    ballAt(8)->SetPosition(CVector2D(-4.0f, 905.0f));
    ballAt(9)->SetPosition(CVector2D(3e38f, -3e38f));
    ballAt(9)->SetPartner(ballAt(10));
    ballAt(9)->SetColliding(true);
  };
  // A settled field: every velocity below the smallest normal float (a few steps of 2^-149 up
  // to the largest, signed zeros among them), as after many frames of damped contacts; its
  // answers take the response's code for tiny velocities, run by each code the processor has.
  const auto settle = [n](const auto& ballAt) {
    uint32_t nState = 7;
    const auto next = [&] { return nState = nState * 1664525u + 1013904223u; };
    const auto tiny = [&] {
      const uint32_t r = next(), nSign = r & 0x80000000u;
      const uint32_t nUnits = (r >> 8) % 4 == 0 ? (r >> 10) % 8 : (r >> 10) & 0x003fffffu;
      float f;
      const uint32_t nBits = nSign | nUnits;
      std::memcpy(&f, &nBits, 4);
      return f;
    };
    for (int32_t i = 0; i < n; ++i) {
      const float vx = tiny();
      ballAt(i)->SetVelocity(CVector2D(vx, tiny()));
    }
  };
  struct SRound {
    int32_t nMode;
    bool bSettled;
  };
  const SRound rounds[] = {
      {COLLISION_GRID, false}, {COLLISION_RDC, false}, {COLLISION_NONE, false}, {COLLISION_GRID, true}};
  for (const SRound& round : rounds) {
    SCOPED_TRACE(round.bSettled ? "settled" : "");
    const int32_t mode = round.nMode;
    game->m_nCollisionMode = mode;
    plant([&](int32_t i) { return world.GetAllBalls().GetAt(i); });
    plant([&](int32_t i) { return plain.GetAt(i); });
    if (round.bSettled) {
      settle([&](int32_t i) { return world.GetAllBalls().GetAt(i); });
      settle([&](int32_t i) { return plain.GetAt(i); });
    }
    int32_t answered = 0;
    for (int frame = 0; frame < 12; ++frame) {
      const float elapsed = 0.013f * static_cast<float>(frame % 4 + 1);
      for (int32_t i = 0; i < n; ++i) answered += plain.GetAt(i)->IsColliding() ? 1 : 0;
      // Hidden balls in every other frame: moved and answered all the same.
      const bool visible = frame % 2 == 0;
      world.SetBallsVisible(visible);
      Frame(world, elapsed);
      const std::vector<std::string> sprites = PlainFrame(plain, mode, elapsed, game->m_nUnitBallTexture);
      if (visible) {
        ASSERT_EQ(CallsOf("Sprites.DrawSprite"), sprites) << "mode " << mode << " frame " << frame;
      } else {
        ASSERT_THAT(CallsOf("Sprites.DrawSprite"), IsEmpty());
      }
      for (int32_t i = 0; i < n; ++i) {
        const CBall_Object* a = world.GetAllBalls().GetAt(i);
        const CBall_Object* b = plain.GetAt(i);
        ASSERT_TRUE(SameBits(const_cast<CBall_Object*>(a)->GetPosition(), const_cast<CBall_Object*>(b)->GetPosition()))
            << "mode " << mode << " frame " << frame << " ball " << i;
        ASSERT_TRUE(SameBits(a->m_vVelocity, b->m_vVelocity)) << "mode " << mode << " frame " << frame << " ball " << i;
        ASSERT_EQ(a->IsColliding(), b->IsColliding()) << "mode " << mode << " frame " << frame << " ball " << i;
        ASSERT_EQ(index[a->GetPartner()], plainIndex[b->GetPartner()]) << "mode " << mode << " frame " << frame;
      }
    }
    if (mode != COLLISION_NONE) {
      EXPECT_GT(answered, 12 * n / 4) << "a good part of the balls answers a contact in each frame";
    }
  }
}

}  // namespace
