// The pair test (packed copy, vector kernels, replayed marks) against the plain loop it
// replaces, kept here as the reference: identical counters, marks and partners on the same
// fields, for each vector kernel the processor can run. Then every pass of the mode table,
// through the pass contract, against its plain reference on the game's layouts.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "broadphase/Methods.h"
#include "game/collision/AabbTreePass.h"
#include "game/collision/BallRandom.h"
#include "game/collision/BruteForcePass.h"
#include "game/collision/Modes.h"
#include "game/collision/NoCollisionPass.h"
#include "game/collision/RDC.h"
#include "game/collision/UniformGrid.h"
#include "tests/collision/PlainRule.h"
#include "tests/collision/RunnableKernels.h"

namespace {

// The pair test as it always was: every ordered pair, order-dependent marks and partners.
int64_t ReferencePairTest(CBall_Object* const* apBalls, int32_t n) {
  int64_t llCollisions = 0;
  for (int32_t i = 0; i < n; ++i) {
    CBall_Object* const a = apBalls[i];
    if (!a) continue;
    bool bMarked = a->IsColliding();
    CBall_Object* pPartner = a->GetPartner();
    const CVector2D vPos = a->GetPosition();
    for (int32_t j = 0; j < n; ++j) {
      CBall_Object* const b = apBalls[j];
      if (!b || b == a || b->IsColliding()) continue;
      const CVector2D vDiff = b->GetPosition() - vPos;
      if (vDiff.GetLength() < 6.0f) {
        bMarked = true;
        pPartner = b;
        b->SetColliding(true);
        b->SetPartner(a);
        ++llCollisions;
      } else {
        bMarked = false;
        pPartner = nullptr;
        b->SetPartner(nullptr);
      }
    }
    a->SetColliding(bMarked);
    a->SetPartner(pPartner);
  }
  return llCollisions;
}

// A field described by value: positions, marks, partners (index or -1), and the group as
// indices into the balls (-1: a null entry; an index may repeat).
struct Field {
  std::vector<CVector2D> pos;
  std::vector<bool> marked;
  std::vector<int> partner;
  std::vector<int> group;
};

// One copy of a field as real balls.
class Instance {
 public:
  explicit Instance(const Field& f) {
    for (size_t i = 0; i < f.pos.size(); ++i) {
      m_balls.push_back(new CBall_Object);
      m_balls.back()->SetPosition(f.pos[i]);
      m_balls.back()->SetColliding(f.marked[i]);
    }
    for (size_t i = 0; i < f.pos.size(); ++i)
      m_balls[i]->SetPartner(f.partner[i] >= 0 ? m_balls[f.partner[i]] : nullptr);
    for (int g : f.group) m_group.Add(g >= 0 ? m_balls[g] : nullptr);
  }
  ~Instance() {
    for (CBall_Object* b : m_balls) b->Release();
  }
  CBallArray* Group() { return &m_group; }
  // Marks and partners as text, partners by index: comparable across copies.
  std::string State() const {
    std::unordered_map<const CBall_Object*, int> index;
    for (size_t k = 0; k < m_balls.size(); ++k) index.emplace(m_balls[k], static_cast<int>(k));
    std::string s;
    for (CBall_Object* b : m_balls) {
      const auto it = b->GetPartner() ? index.find(b->GetPartner()) : index.end();
      s += (b->IsColliding() ? "M" : "-") + std::to_string(it == index.end() ? -1 : it->second) + " ";
    }
    return s;
  }

 private:
  std::vector<CBall_Object*> m_balls;
  CBallArray m_group;
};

// n balls in [x0, x0 + w) x [y0, y0 + h); a share of them marked and with partners as an
// earlier pass may leave them; a share of null entries in the group.
Field Random(uint32_t seed, int n, float x0, float y0, float w, float h, int markedPercent, int nullPercent) {
  CBallRandom rng(seed);
  Field f;
  for (int i = 0; i < n; ++i) {
    const float y = rng.Range(y0, y0 + h);
    const float x = rng.Range(x0, x0 + w);
    f.pos.emplace_back(x, y);
    f.marked.push_back(rng.Next() % 100 < markedPercent);
    f.partner.push_back(rng.Next() % 100 < markedPercent && n > 1 ? rng.Next() % n : -1);
    if (rng.Next() % 100 < nullPercent) f.group.push_back(-1);
    f.group.push_back(i);
  }
  return f;
}

// Clumps of `size` balls within a few units of each other, scattered over the field.
Field Clumps(uint32_t seed, int clumps, int size) {
  CBallRandom rng(seed);
  Field f;
  for (int c = 0; c < clumps; ++c) {
    const float cx = rng.Range(10.0f, 1190.0f), cy = rng.Range(70.0f, 890.0f);
    for (int i = 0; i < size; ++i) {
      f.pos.emplace_back(cx + rng.Range(-4.0f, 4.0f), cy + rng.Range(-4.0f, 4.0f));
      f.marked.push_back(false);
      f.partner.push_back(-1);
      f.group.push_back(static_cast<int>(f.group.size()));
    }
  }
  return f;
}

struct Case {
  std::string name;
  Field field;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (int n : {0, 1, 2, 9, 10, 11, 33, 64, 65})
    cases.push_back({"sparse " + std::to_string(n), Random(7u + n, n, 1, 60, 1198, 839, 5, 0)});
  for (int n : {2, 9, 10, 11, 40})
    cases.push_back({"crowded " + std::to_string(n), Random(11u + n, n, 100, 100, 10, 10, 30, 10)});
  cases.push_back({"game field 3000", Random(1, 3000, 1, 60, 1198, 839, 0, 0)});
  cases.push_back({"game field 2500, earlier marks, nulls", Random(5, 2500, 1, 60, 1198, 839, 20, 5)});
  cases.push_back({"dense 1200 in 100 x 100", Random(3, 1200, 500, 400, 100, 100, 10, 2)});
  cases.push_back({"40 clumps of 30", Clumps(9, 40, 30)});
  cases.push_back({"3 clumps of 70 (the contact storage grows)", Clumps(4, 3, 70)});
  cases.push_back({"3 clumps of 100 (more contacts than the packed path keeps)", Clumps(6, 3, 100)});
  {
    Field f = Random(12, 300, 1, 60, 1198, 839, 10, 0);
    for (int i = 0; i < 60; ++i) f.pos[i * 5] = f.pos[i * 5 + 1];             // coincident pairs
    for (int i = 0; i < 20; ++i) f.pos[200 + i] = CVector2D(640.0f, 480.0f);  // 20 on one spot
    cases.push_back({"coincident balls", f});
  }
  {
    Field f = Random(13, 200, 1, 60, 1198, 839, 10, 10);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    f.pos[0] = CVector2D(nan, 100.0f);
    f.pos[1] = CVector2D(inf, inf);
    f.pos[2] = CVector2D(inf, inf);
    f.pos[3] = CVector2D(-inf, 300.0f);
    f.pos[4] = CVector2D(1e30f, 1e30f);
    f.pos[5] = CVector2D(1e30f, 1e30f);
    f.pos[6] = CVector2D(1e-40f, 0.0f);  // denormal
    f.pos[7] = CVector2D(0.0f, 5.9999995f);
    cases.push_back({"non-finite, huge and denormal positions", f});
  }
  {
    Field f = Random(14, 100, 1, 60, 300, 300, 20, 0);
    f.group.push_back(3);  // a ball listed twice: the plain loop's path
    f.group.insert(f.group.begin() + 10, 50);
    cases.push_back({"a ball listed twice", f});
  }
  {
    Field f;
    for (int i = 0; i < 40; ++i) f.group.push_back(-1);
    cases.push_back({"only nulls", f});
  }
  return cases;
}

TEST(PairTestDifferential, EveryKernelGivesThePlainLoopsCountersMarksAndPartners) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Instance reference(c.field);
    const int32_t n = reference.Group()->GetSize();
    const int64_t llWant = n ? ReferencePairTest(reference.Group()->Data(), n) : 0;
    const std::string wantState = reference.State();
    const int64_t llCalls = static_cast<int64_t>(n) * n;
    for (EPairKernel kernel : RunnableKernels()) {
      for (int32_t minimum : {0, 32}) {
        Instance packed(c.field), forced(c.field);
        auto rdc = std::make_unique<CRDC>(SRDCDef{SPairTestDef{minimum}});
        ASSERT_TRUE(rdc->SetPairKernel(kernel));
        SCOPED_TRACE(testing::Message() << rdc->GetPairKernelName() << ", packed from " << minimum);
        rdc->SetCalls(5);  // the counters add to what they hold
        rdc->BruteForceCheck(packed.Group());
        EXPECT_EQ(rdc->GetCalls(), 5 + llCalls);
        EXPECT_EQ(rdc->GetCollisions(), llWant);
        EXPECT_EQ(rdc->GetSubdivisions(), 0);
        EXPECT_EQ(packed.State(), wantState);
        // The brute-force pass: the same test through the pass contract.
        CBruteForcePass pass(SPairTestDef{minimum});
        ASSERT_TRUE(pass.SetPairKernel(kernel));
        SPassCounts counts;
        counts.llCalls = 5;
        ASSERT_TRUE(pass.Run(*forced.Group(), CallingThread(), counts));
        EXPECT_EQ(counts.llCalls, 5 + llCalls);
        EXPECT_EQ(counts.llCollisions, llWant);
        EXPECT_EQ(counts.llSubdivisions, 0);
        EXPECT_EQ(forced.State(), wantState);
      }
    }
  }
}

// The game's layout of n balls (the generator from 1, x and y drawn as the world draws them,
// the velocities' draws in between), unmarked.
Field GameLayout(int n) {
  CBallRandom rng(1);
  Field f;
  for (int i = 0; i < n; ++i) {
    f.pos.push_back(rng.FieldPosition(CVector2D(1200.0f, 900.0f)));
    rng.Next();
    rng.Next();
    f.marked.push_back(false);
    f.partner.push_back(-1);
    f.group.push_back(i);
  }
  return f;
}

// The brute-force pass (bForce) or the clustering pass with the pair test of def and the
// kernels eKernel (null if the processor cannot run them).
std::unique_ptr<IBroadPhasePass> PairTestingPass(bool bForce, const SPairTestDef& def, EPairKernel eKernel) {
  if (bForce) {
    auto pass = std::make_unique<CBruteForcePass>(def);
    if (!pass->SetPairKernel(eKernel)) return nullptr;
    return pass;
  }
  auto pass = std::make_unique<CRDC>(SRDCDef{def});
  if (!pass->SetPairKernel(eKernel)) return nullptr;
  return pass;
}

TEST(PairTestDifferential, ClusteringLeavesGiveThePlainLoopsResults) {
  // The clustering's leaves (and the brute-force pass) through the packed path against the
  // same through the plain loop (packed minimum beyond any group): the whole pass must not
  // change.
  const Field fields[] = {Random(1, 2000, 1, 60, 1198, 839, 0, 0), Random(21, 1000, 1, 60, 1198, 839, 15, 3),
                          Clumps(22, 60, 12)};
  for (const Field& f : fields) {
    for (bool force : {false, true}) {
      Instance plain(f);
      SPassCounts want;
      ASSERT_TRUE(PairTestingPass(force, SPairTestDef{INT32_MAX}, EPairKernel::Auto)
                      ->Run(*plain.Group(), CallingThread(), want));
      for (EPairKernel kernel : RunnableKernels()) {
        Instance copy(f);
        const std::unique_ptr<IBroadPhasePass> pass = PairTestingPass(force, SPairTestDef{0}, kernel);
        ASSERT_NE(pass, nullptr);
        SPassCounts got;
        ASSERT_TRUE(pass->Run(*copy.Group(), CallingThread(), got));
        SCOPED_TRACE(testing::Message() << PairKernels(kernel)->szName << (force ? " forced" : " clustered"));
        EXPECT_EQ(got.llCalls, want.llCalls);
        EXPECT_EQ(got.llCollisions, want.llCollisions);
        EXPECT_EQ(got.llSubdivisions, want.llSubdivisions);
        EXPECT_EQ(copy.State(), plain.State());
      }
    }
  }
}

TEST(PairTestDifferential, GameFieldsKeepTheirKnownCounters) {
  // The ball world's layout (generator from 1): brute force and clustering.
  struct Want {
    int n;
    bool force;
    int64_t calls, collisions;
  } wants[] = {
      {1000, true, 1000000, 88}, {2000, true, 4000000, 420}, {1000, false, 8610, 55}, {2000, false, 3270910, 417}};
  for (const Want& w : wants) {
    const Field f = GameLayout(w.n);
    for (EPairKernel kernel : RunnableKernels()) {
      Instance balls(f);
      SPassCounts counts;
      ASSERT_TRUE(PairTestingPass(w.force, SPairTestDef{}, kernel)->Run(*balls.Group(), CallingThread(), counts));
      EXPECT_EQ(counts.llCalls, w.calls) << w.n << " " << w.force << " " << PairKernels(kernel)->szName;
      EXPECT_EQ(counts.llCollisions, w.collisions) << w.n << " " << w.force << " " << PairKernels(kernel)->szName;
    }
  }
}

// Balls on a lattice of whole coordinates, `step` apart on both axes, from (x0, y0): their
// boxes' ends coincide with their neighbours' (step 5: touching) or overlap (step 4), so
// most coordinates hold several ends and the order of equal keys decides.
Field Lattice(int columns, int rows, float x0, float y0, float step) {
  Field f;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      f.pos.emplace_back(x0 + step * c, y0 + step * r);
      f.marked.push_back(false);
      f.partner.push_back(-1);
      f.group.push_back(static_cast<int>(f.group.size()));
    }
  return f;
}

// Bands of `perBand` balls across the whole width, each `height` high, `gap` apart: one
// cluster on x, several on y.
Field Bands(uint32_t seed, int bands, int perBand, float height, float gap) {
  CBallRandom rng(seed);
  Field f;
  for (int b = 0; b < bands; ++b)
    for (int i = 0; i < perBand; ++i) {
      const float y = rng.Range(70.0f + b * (height + gap), 70.0f + b * (height + gap) + height);
      f.pos.emplace_back(rng.Range(1.0f, 1199.0f), y);
      f.marked.push_back(rng.Next() % 100 < 10);
      f.partner.push_back(rng.Next() % 100 < 20 ? static_cast<int>(rng.Next() % (bands * perBand)) : -1);
      f.group.push_back(static_cast<int>(f.group.size()));
    }
  return f;
}

TEST(ClusteringDifferential, UnsplitListsGiveTheFullSweepsResults) {
  // A level whose list cannot split goes on without the full sort and sweep; the same pass
  // with that turned off is the reference: counters, marks and partners must not change.
  struct UnsplitCase {
    std::string name;
    Field field;
    bool unsplit;  // the whole field is one cluster on x: the top level goes on without the sweep
  };
  std::vector<UnsplitCase> cases;
  cases.push_back({"game field 5000", Random(1, 5000, 1, 60, 1198, 839, 0, 0), true});
  cases.push_back({"game field 2500, earlier marks, nulls", Random(5, 2500, 1, 60, 1198, 839, 20, 5), true});
  cases.push_back(
      {"game field 1000 (splits, its larger clusters do not)", Random(21, 1000, 1, 60, 1198, 839, 15, 3), false});
  cases.push_back({"one cluster on x, four bands on y", Bands(31, 4, 600, 40.0f, 30.0f), true});
  cases.push_back({"bands touching where they meet", Bands(32, 3, 1000, 40.0f, 0.0f), true});
  cases.push_back({"lattice, boxes overlapping", Lattice(40, 30, 100.0f, 100.0f, 4.0f), true});
  cases.push_back({"lattice, boxes touching", Lattice(40, 30, 100.0f, 100.0f, 5.0f), false});
  cases.push_back({"40 clumps of 30", Clumps(9, 40, 30), false});
  {
    Field f = Random(14, 3000, 1, 60, 1198, 839, 10, 2);
    f.group.push_back(3);  // a ball listed twice, in the same cluster as itself
    f.group.insert(f.group.begin() + 10, 50);
    for (int i = 0; i < 20; ++i) f.pos[100 + i] = CVector2D(640.0f, 480.0f);  // 20 on one spot
    cases.push_back({"a ball listed twice, coincident balls", f, true});
  }
  {
    Field f = Random(13, 3000, 1, 60, 1198, 839, 5, 5);
    f.pos[0] = CVector2D(std::numeric_limits<float>::quiet_NaN(), 100.0f);
    f.pos[1] = CVector2D(1e30f, 1e30f);
    cases.push_back({"a far outlier: the range is too sparse to count", f, false});
  }
  for (const UnsplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Instance full(c.field), shortcut(c.field);
    auto rdcFull = std::make_unique<CRDC>(SRDCDef{SPairTestDef{}, /*bSingleClusterShortcut=*/false});
    auto rdc = std::make_unique<CRDC>();
    // Two passes: the second starts from the marks and partners the first left.
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_TRUE(rdcFull->RecursiveClustering(full.Group(), RDC_AXIS_X, RDC_AXIS_Y));
      ASSERT_TRUE(rdc->RecursiveClustering(shortcut.Group(), RDC_AXIS_X, RDC_AXIS_Y));
      EXPECT_EQ(rdc->GetCalls(), rdcFull->GetCalls());
      EXPECT_EQ(rdc->GetCollisions(), rdcFull->GetCollisions());
      EXPECT_EQ(rdc->GetSubdivisions(), rdcFull->GetSubdivisions());
      EXPECT_EQ(shortcut.State(), full.State());
    }
    EXPECT_EQ(rdcFull->GetUnsplitLevels(), 0);
    if (c.unsplit) {
      EXPECT_GT(rdc->GetUnsplitLevels(), 0);
    }
  }
}

// The plain reference of a pass over the broad-phase library: the contacts of a search over all
// pairs and the rule applied to them in ascending order; the calls are the candidates of the
// library method on the same positions: its plain form (its loops without vector code) where
// it has one, the game's options where it takes some.
class CPlainRulePass final : public IBroadPhasePass {
 public:
  explicit CPlainRulePass(std::unique_ptr<orv::IBroadPhase> pMethod) : m_pMethod(std::move(pMethod)) {}
  bool Run(CBallArray& group, IPartRunner& /*runner*/, SPassCounts& counts) override {
    std::vector<float> x, y;
    for (int32_t i = 0; i < group.GetSize(); ++i)
      if (CBall_Object* b = group.GetAt(i)) x.push_back(b->GetPosition().x), y.push_back(b->GetPosition().y);
    std::vector<orv::IndexPair> pairs;
    m_pMethod->FindPairs(x, y, {}, pairs);
    counts.llCalls += orv::detail::GetCandidateCount(*m_pMethod);
    counts.llCollisions += plain::ApplyRule(group, plain::Contacts(group));
    return true;
  }

 private:
  std::unique_ptr<orv::IBroadPhase> m_pMethod;
};

// The plain reference of each mode's pass on n balls: the pair test's plain loop, the
// clustering with the plain loop and the full sweep, the grid's pair-by-pair scan. A new mode
// adds its reference. Above 10000 balls the plain loop over the clustering's leaves (the whole
// field: 10^10 pairs) would take minutes: there the packed pair test, checked against the
// plain loop on the smaller fields, stands in.
std::unique_ptr<IBroadPhasePass> ReferencePass(const std::string& shortName, int n) {
  const SPairTestDef plainPairs{n > 10000 ? SPairTestDef{}.nPackedMinimum : INT32_MAX};
  if (shortName == "brute") return std::make_unique<CBruteForcePass>(plainPairs);
  if (shortName == "rdc") return std::make_unique<CRDC>(SRDCDef{plainPairs, false});
  if (shortName == "grid") return std::make_unique<CUniformGrid>(SUniformGridDef{true});
  if (shortName == "none") return std::make_unique<CNoCollisionPass>();
  if (shortName == "sweep")
    return std::make_unique<CPlainRulePass>(
        orv::detail::CreateMethod(orv::BroadPhaseMethod::SortAndSweep, orv::detail::Isa::Scalar));
  if (shortName == "tree")
    return std::make_unique<CPlainRulePass>(orv::detail::CreateAabbTree(CAabbTreePass::kTreeDef));
  return nullptr;
}

TEST(PassDifferential, EveryModesPassGivesItsReferencesCountersMarksAndPartners) {
  for (int n : {1000, 2000, 10000, 100000}) {
    const Field f = GameLayout(n);
    for (const SCollisionMode& mode : CollisionModes()) {
      // Brute force at 100000 tests what the clustering's one leaf tests there.
      if (std::string(mode.pszShortName) == "brute" && n > 10000) continue;
      SCOPED_TRACE(testing::Message() << mode.pszShortName << " at " << n);
      const std::unique_ptr<IBroadPhasePass> reference = ReferencePass(mode.pszShortName, n);
      ASSERT_NE(reference, nullptr) << "a mode without a reference";
      const std::unique_ptr<IBroadPhasePass> pass = mode.pfnMakePass();
      ASSERT_NE(pass, nullptr);
      Instance plain(f), fast(f);
      // Two passes: the second starts from the marks and partners the first left.
      for (int round = 0; round < 2; ++round) {
        SPassCounts want, got;
        ASSERT_TRUE(reference->Run(*plain.Group(), CallingThread(), want));
        ASSERT_TRUE(pass->Run(*fast.Group(), CallingThread(), got));
        EXPECT_EQ(got.llCalls, want.llCalls) << "round " << round;
        EXPECT_EQ(got.llCollisions, want.llCollisions) << "round " << round;
        EXPECT_EQ(got.llSubdivisions, want.llSubdivisions) << "round " << round;
        EXPECT_EQ(fast.State(), plain.State()) << "round " << round;
      }
    }
  }
}

// Above 46341 balls the brute-force pass makes more than 2^31 pair tests: the true count.
TEST(PassDifferential, BruteForceCountsEveryPairIn64Bits) {
  Instance balls(GameLayout(50000));
  CBruteForcePass pass;
  SPassCounts counts;
  ASSERT_TRUE(pass.Run(*balls.Group(), CallingThread(), counts));
  EXPECT_EQ(counts.llCalls, 2500000000);
  EXPECT_GT(counts.llCollisions, 0);
}

}  // namespace
