// The uniform grid against a plain search over all pairs: the same set of pairs closer than
// 6.0, each once, on fields that stress the cells, and marks that answer every contact once.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game/collision/BallRandom.h"
#include "game/collision/PartRunner.h"
#include "game/collision/UniformGrid.h"
#include "tests/collision/RunnableKernels.h"

namespace {

using Pair = std::pair<int32_t, int32_t>;

class Balls {
 public:
  explicit Balls(const std::vector<CVector2D>& pos, int nullEvery = 0) {
    for (size_t i = 0; i < pos.size(); ++i) {
      if (nullEvery && i % nullEvery == 1) m_group.Add(nullptr);
      CBall_Object* b = new CBall_Object;
      b->SetPosition(pos[i]);
      b->SetColliding(i % 3 == 0);  // stale marks and partners: the pass resets them
      m_balls.push_back(b);
      m_group.Add(b);
    }
    for (size_t i = 0; i < m_balls.size(); ++i) m_balls[i]->SetPartner(m_balls[(i * 7) % m_balls.size()]);
  }
  ~Balls() {
    for (CBall_Object* b : m_balls) b->Release();
  }
  CBallArray* Group() { return &m_group; }

 private:
  std::vector<CBall_Object*> m_balls;
  CBallArray m_group;
};

// Every unordered pair of group indices closer than 6.0, by the pair test's distance.
std::vector<Pair> PlainPairs(CBallArray* g) {
  std::vector<Pair> pairs;
  for (int32_t i = 0; i < g->GetSize(); ++i)
    for (int32_t j = i + 1; j < g->GetSize(); ++j) {
      CBall_Object *a = g->GetAt(i), *b = g->GetAt(j);
      if (a && b && (b->GetPosition() - a->GetPosition()).GetLength() < 6.0f) pairs.emplace_back(i, j);
    }
  return pairs;
}

struct Case {
  std::string name;
  std::vector<CVector2D> pos;
  int nullEvery = 0;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"no balls", {}});
  cases.push_back({"one ball", {CVector2D(600, 400)}});
  for (int n : {2, 100, 3000, 12000}) {
    Case c{"game field " + std::to_string(n), {}, n == 3000 ? 7 : 0};
    CBallRandom rng(17u + n);
    for (int i = 0; i < n; ++i) c.pos.push_back(rng.FieldPosition(CVector2D(1200.0f, 900.0f)));
    cases.push_back(c);
  }
  {
    // On cell borders for the cell sizes these counts give, and at 6.0 spacing exactly.
    Case c{"cell borders", {}};
    for (float cell : {6.006f, 6.0302f, 8.0f, 12.0f, 24.0f})
      for (int k = 0; k < 30; ++k) c.pos.emplace_back(cell * k, 60.0f + cell * (k % 5));
    for (int k = 0; k < 100; ++k) c.pos.emplace_back(6.0f * k, 500.0f);
    for (int k = 0; k < 100; ++k) c.pos.emplace_back(300.0f + 5.999f * (k % 10), 300.0f + 5.999f * (k / 10));
    cases.push_back(c);
  }
  {
    Case c{"edges and outside the field", {}};
    CBallRandom rng(5);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 400; ++i) c.pos.emplace_back(rng.Range(-30.0f, 30.0f), rng.Range(30.0f, 900.0f));
    for (int i = 0; i < 400; ++i) c.pos.emplace_back(rng.Range(1170.0f, 1230.0f), rng.Range(870.0f, 930.0f));
    for (int i = 0; i < 100; ++i) c.pos.emplace_back(rng.Range(-5000.0f, -4990.0f), rng.Range(1e6f, 1e6f + 10));
    for (float v : {nan, inf, -inf, 1e30f, -1e30f, 3e9f})
      for (int i = 0; i < 3; ++i) c.pos.emplace_back(v, 100.0f + i), c.pos.emplace_back(500.0f, v);
    c.pos.emplace_back(nan, nan);
    c.pos.emplace_back(1e30f, 1e30f);
    c.pos.emplace_back(1e30f, 1e30f);
    cases.push_back(c);
  }
  {
    Case c{"coincident and crowded", {}, 5};
    for (int i = 0; i < 50; ++i) c.pos.emplace_back(700.0f, 300.0f);             // 50 on one spot
    for (int i = 0; i < 50; ++i) c.pos.emplace_back(100.0f + 0.1f * i, 100.0f);  // 50 in one cell
    CBallRandom rng(9);
    for (int i = 0; i < 300; ++i) c.pos.emplace_back(rng.Range(900.0f, 960.0f), rng.Range(600.0f, 660.0f));
    cases.push_back(c);
  }
  return cases;
}

TEST(UniformGrid, FindsThePlainSearchsPairsEachOnceAndAnswersEveryContactOnce) {
  for (const Case& c : Cases()) {
    for (EPairKernel kernel : RunnableKernels()) {
      Balls balls(c.pos, c.nullEvery);
      CBallArray* g = balls.Group();
      auto grid = std::make_unique<CUniformGrid>();
      ASSERT_TRUE(grid->SetPairKernel(kernel));
      SCOPED_TRACE(c.name + ", " + grid->GetPairKernelName());
      const std::vector<Pair> want = PlainPairs(g);
      std::vector<int32_t> raw(2 * want.size() + 2);
      ASSERT_TRUE(grid->FindContacts(g, CallingThread(), raw.data(), static_cast<int64_t>(want.size()) + 1));
      ASSERT_EQ(grid->GetCollisions(), static_cast<int64_t>(want.size()));
      std::vector<Pair> got;
      for (size_t k = 0; k < want.size(); ++k)
        got.emplace_back(std::min(raw[2 * k], raw[2 * k + 1]), std::max(raw[2 * k], raw[2 * k + 1]));
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want) << "the same pairs, each once";
      EXPECT_GE(grid->GetCalls(), grid->GetCollisions());
      EXPECT_GE(grid->GetCellSize(), 6.0f);

      // Marks: every ball in contact is in a response, as the marked ball or as the partner
      // of one; no pair twice; no mark or partner outside a contact.
      std::map<CBall_Object*, int32_t> index;
      for (int32_t i = 0; i < g->GetSize(); ++i) index[g->GetAt(i)] = i;
      std::set<CBall_Object*> inContact;
      std::set<Pair> contact(want.begin(), want.end());
      for (const Pair& p : want) inContact.insert(g->GetAt(p.first)), inContact.insert(g->GetAt(p.second));
      std::set<CBall_Object*> answered;
      for (int32_t i = 0; i < g->GetSize(); ++i) {
        CBall_Object* b = g->GetAt(i);
        if (!b) continue;
        if (!b->IsColliding()) {
          EXPECT_EQ(b->GetPartner(), nullptr) << i;
          continue;
        }
        CBall_Object* p = b->GetPartner();
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->IsColliding() && p->GetPartner() == b) << "pair answered twice at " << i;
        const int32_t j = index.at(p);
        EXPECT_TRUE(contact.count({std::min(i, j), std::max(i, j)})) << i << " marked without contact";
        answered.insert(b);
        answered.insert(p);
      }
      EXPECT_EQ(answered, inContact);
    }
  }
}

// Marks and partners after a pass, per group entry.
std::vector<std::pair<bool, CBall_Object*>> States(CBallArray* g) {
  std::vector<std::pair<bool, CBall_Object*>> states;
  for (int32_t i = 0; i < g->GetSize(); ++i)
    if (CBall_Object* b = g->GetAt(i)) states.emplace_back(b->IsColliding(), b->GetPartner());
  return states;
}

// The pass writes only the balls whose state changes: what it leaves must not depend on what
// the balls held before, for balls listed twice (at finite and non-finite positions) too.
TEST(UniformGrid, MarksDoNotDependOnTheStateBeforeThePass) {
  std::vector<Case> cases = Cases();
  {
    // A pair whose second ball is listed again at the end: in the plain order only that last
    // entry takes a partner.
    Case c{"listed twice", {CVector2D(700, 500), CVector2D(703, 500)}};
    for (int k = 0; k < 40; ++k) c.pos.emplace_back(100.0f + 4.0f * (k % 8), 100.0f + 4.0f * (k / 8));
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    for (EPairKernel kernel : RunnableKernels()) {
      Balls balls(c.pos, c.nullEvery);
      CBallArray* g = balls.Group();
      const int32_t nDistinct = g->GetSize();
      if (c.name == "listed twice") {
        for (int32_t k = 3; k < nDistinct; k += 3) g->Add(g->GetAt(k));
        g->Add(g->GetAt(1));
        g->GetAt(7)->SetPosition(CVector2D(std::numeric_limits<float>::quiet_NaN(), 100.0f));
        g->Add(g->GetAt(7));
      }
      auto grid = std::make_unique<CUniformGrid>();
      ASSERT_TRUE(grid->SetPairKernel(kernel));
      SCOPED_TRACE(c.name + ", " + grid->GetPairKernelName());
      ASSERT_TRUE(grid->FindContacts(g));
      const auto want = States(g);
      ASSERT_TRUE(grid->FindContacts(g));
      EXPECT_EQ(States(g), want) << "again over its own result";
      for (int32_t i = 0; i < g->GetSize(); ++i)
        if (CBall_Object* b = g->GetAt(i)) b->SetColliding(false), b->SetPartner(nullptr);
      ASSERT_TRUE(grid->FindContacts(g));
      EXPECT_EQ(States(g), want) << "from clean balls";
      for (int32_t i = 0; i < g->GetSize(); ++i)
        if (CBall_Object* b = g->GetAt(i)) b->SetColliding(true), b->SetPartner(g->GetAt((i * 5 + 1) % g->GetSize()));
      ASSERT_TRUE(grid->FindContacts(g));
      EXPECT_EQ(States(g), want) << "from marked balls";
    }
  }
}

// The default scan (nearest entries per ball) against the pair-by-pair scan it replaces:
// the same counters, marks and partners, from the same stale state, on every field above and
// on fields dense enough that most balls have several contacts.
TEST(UniformGrid, NearestScanGivesThePairwiseScansMarksAndPartners) {
  std::vector<Case> cases = Cases();
  for (int n : {20000, 100000}) {
    Case c{"dense " + std::to_string(n), {}, n == 20000 ? 11 : 0};
    CBallRandom rng(3u + n);
    for (int i = 0; i < n; ++i) c.pos.push_back(rng.FieldPosition(CVector2D(1200.0f, 900.0f)));
    cases.push_back(c);
  }
  {
    // Rows around each ball one entry either side of a vector's 8 and 16 lanes, a blob each.
    Case c{"blobs of 6 to 18", {}};
    for (int size = 6; size <= 18; ++size)
      for (int k = 0; k < size; ++k) c.pos.emplace_back(40.0f + 80.0f * size + 0.7f * k, 300.0f + 0.5f * (k % 3));
    cases.push_back(c);
  }
  {
    Case c{"rings and rows", {}};
    for (int k = 0; k < 400; ++k) c.pos.emplace_back(200.0f + 5.9f * (k % 20), 200.0f + 5.9f * (k / 20));
    for (int k = 0; k < 400; ++k) c.pos.emplace_back(600.0f + 3.0f * (k % 40), 600.0f + 2.0f * (k / 40));
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    for (EPairKernel kernel : RunnableKernels()) {
      for (bool listedTwice : {false, true}) {
        Balls plain(c.pos, c.nullEvery), fast(c.pos, c.nullEvery);
        if (listedTwice && c.pos.size() > 8) {
          for (CBallArray* g : {plain.Group(), fast.Group()}) {
            const int32_t nDistinct = g->GetSize();
            for (int32_t k = 2; k < nDistinct; k += 5) {
              CBall_Object* const again = g->GetAt(k);  // Add may move the entries
              g->Add(again);
            }
          }
        }
        auto reference = std::make_unique<CUniformGrid>(SUniformGridDef{/*bPairwiseScan=*/true});
        auto grid = std::make_unique<CUniformGrid>();
        ASSERT_TRUE(reference->SetPairKernel(kernel));
        ASSERT_TRUE(grid->SetPairKernel(kernel));
        SCOPED_TRACE(c.name + ", " + grid->GetPairKernelName() + (listedTwice ? ", listed twice" : ""));
        for (int pass = 0; pass < 2; ++pass) {
          ASSERT_TRUE(reference->FindContacts(plain.Group()));
          ASSERT_TRUE(grid->FindContacts(fast.Group()));
          EXPECT_EQ(grid->GetCalls(), reference->GetCalls());
          EXPECT_EQ(grid->GetCollisions(), reference->GetCollisions());
          // Partners compared by group index: the two copies hold different balls.
          CBallArray *gp = plain.Group(), *gf = fast.Group();
          std::unordered_map<CBall_Object*, int32_t> ip, jf;
          for (int32_t i = 0; i < gp->GetSize(); ++i) ip[gp->GetAt(i)] = i, jf[gf->GetAt(i)] = i;
          int32_t nDiffer = 0;
          for (int32_t i = 0; i < gp->GetSize(); ++i) {
            CBall_Object *a = gp->GetAt(i), *b = gf->GetAt(i);
            if (!a) continue;
            const int32_t pa = a->GetPartner() ? ip.at(a->GetPartner()) : -1;
            const int32_t pb = b->GetPartner() ? jf.at(b->GetPartner()) : -1;
            nDiffer += a->IsColliding() != b->IsColliding() || pa != pb;
          }
          EXPECT_EQ(nDiffer, 0) << "pass " << pass;
        }
      }
    }
  }
}

// Mark and partner (as a group index, -1 for none) of each group entry, so that two copies
// of a field compare. index: the group index of each ball.
std::vector<std::pair<bool, int32_t>> StatesByIndex(CBallArray* g,
                                                    const std::unordered_map<CBall_Object*, int32_t>& index) {
  std::vector<std::pair<bool, int32_t>> states;
  for (int32_t i = 0; i < g->GetSize(); ++i)
    if (CBall_Object* b = g->GetAt(i))
      states.emplace_back(b->IsColliding(), b->GetPartner() ? index.at(b->GetPartner()) : -1);
  return states;
}

// The pass split into two parts against the same pass in one and against the pair-by-pair
// scan: the same counters, marks and partners, over two passes (the second starts from the
// first's marks). Dense fields (two balls per cell and more) are split; the clumps put the
// split inside crowded cells, whose lowers lie across it. The parts run on the threads of a
// pool (called from outside it, and from a task of it with other threads helping), and on the
// calling thread in the other order, so that a part reading what the other has not written
// yet shows whatever the timing of the threads.
TEST(UniformGrid, SplitPassesGiveOnePartsAndThePairwiseScansResults) {
  struct ThreadCase {
    std::string name;
    int32_t nField;  // balls spread over the game's field
    int32_t nClump;  // balls in one small square about the field's middle
    int nullEvery;
    int32_t nAgainEvery;  // every so many balls listed once more at the end (0: none)
    bool bOddPositions;   // non-finite and out-of-field positions mixed in
    bool bSplit;          // dense: the pass runs on two threads
    enum { kField, kPairsAcross, kPairBelow } eLayout = kField;  // kField: as the counts say
  };
  const ThreadCase cases[] = {
      {"dense 64000 with nulls", 64000, 0, 9, 0, false, true},
      {"clump on the middle rows", 62000, 6000, 0, 0, false, true},
      {"coincident clump, listed twice", 62000, 3000, 13, 7, false, true},
      {"non-finite and outside the field", 64000, 2000, 0, 0, true, true},
      {"sparse 40000, listed twice", 40000, 0, 5, 3, true, false},
      {"lone pairs across the split", 0, 0, 0, 0, false, true, ThreadCase::kPairsAcross},
      {"lone pair one row below the split", 0, 0, 0, 0, false, true, ThreadCase::kPairBelow},
  };
  // Every grid first runs over this field, so that its storage holds another field's entries
  // (a value read before it is written is then stale, not one that happens to fit).
  std::vector<CVector2D> warmPos;
  CBallRandom warmRng(99);
  for (int32_t i = 0; i < 70000; ++i) warmPos.push_back(warmRng.FieldPosition(CVector2D(1200.0f, 900.0f)));
  Balls warm(warmPos);
  for (const ThreadCase& c : cases) {
    Case field{c.name, {}, c.nullEvery};
    CBallRandom rng(11u + c.nField + c.nClump);
    for (int32_t i = 0; i < c.nField; ++i) field.pos.push_back(rng.FieldPosition(CVector2D(1200.0f, 900.0f)));
    // Whole units apart, at most 20 across: many coincide, hundreds share a cell.
    // Spread through the group.
    for (int32_t i = 0; i < c.nClump; ++i) {
      field.pos.emplace_back(590.0f + static_cast<float>(rng.Next() % 21),
                             470.0f + static_cast<float>(rng.Next() % 21));
      std::swap(field.pos.back(), field.pos[(i * 7919) % field.pos.size()]);
    }
    if (c.eLayout != ThreadCase::kField) {
      // Two bands of balls with a gap between. The field's cells are 1200 / 199 wide and
      // 840 / 139 high from y = 60. Between the bands lone pairs of balls 4 apart and within
      // 6 of nothing else, the upper ball one row of cells above the lower: the upper ball
      // has no contact before it and takes the lower one, which then takes none. As many
      // balls before the middle entry as from it on, so that the second part starts at a
      // chosen ball: kPairsAcross, the first lower ball of a row of pairs every 30 units
      // across (rows 69 and 70); kPairBelow, a lone ball in row 70 (column 17), whose cell's
      // left neighbour holds the upper ball of a pair whose lower ball lies in the cell right
      // below the lone one (row 71).
      const bool bAcross = c.eLayout == ThreadCase::kPairsAcross;
      for (int32_t i = 0; i < 31000; ++i) field.pos.emplace_back(rng.Range(1.0f, 1199.0f), rng.Range(60.0f, 440.0f));
      if (bAcross) {
        for (int32_t x = 15; x < 1200; x += 30) field.pos.emplace_back(x, 481.0f), field.pos.emplace_back(x, 485.0f);
      } else {
        field.pos.emplace_back(101.5f, 488.5f);
        field.pos.emplace_back(108.0f, 484.0f);
        field.pos.emplace_back(103.0f, 490.0f);
      }
      for (int32_t i = 0; i < (bAcross ? 31000 : 30999); ++i)
        field.pos.emplace_back(rng.Range(1.0f, 1199.0f), rng.Range(530.0f, 899.0f));
    }
    if (c.bOddPositions) {
      const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
      for (size_t i = 0; i < field.pos.size(); i += 997) {
        const CVector2D odd[] = {{nan, 500.0f}, {700.0f, inf}, {-1e30f, 480.0f}, {600.0f, 5000.0f}, {-3.0f, 475.0f}};
        field.pos[i] = odd[(i / 997) % 5];
      }
    }
    std::unordered_map<CBall_Object*, int32_t> index;
    auto makeGroup = [&](Balls& balls) {
      CBallArray* g = balls.Group();
      const int32_t nDistinct = g->GetSize();
      if (c.nAgainEvery)
        for (int32_t k = 1; k < nDistinct; k += c.nAgainEvery) {
          CBall_Object* const again = g->GetAt(k);  // Add may move the entries
          if (again) g->Add(again);
        }
      index.clear();
      for (int32_t i = 0; i < g->GetSize(); ++i) index.emplace(g->GetAt(i), i);
      return g;
    };
    Balls plain(field.pos, field.nullEvery);
    CBallArray* gPlain = makeGroup(plain);
    CUniformGrid reference(SUniformGridDef{/*bPairwiseScan=*/true});
    ASSERT_TRUE(reference.FindContacts(warm.Group()));
    CCallingThreadRunner twoParts(SCallingThreadRunnerDef{2, EPartOrder::Ascending});
    std::vector<std::vector<std::pair<bool, int32_t>>> want;
    std::vector<std::pair<int64_t, int64_t>> wantCounters;
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_TRUE(reference.FindContacts(gPlain, twoParts));
      EXPECT_EQ(reference.GetPassParts(), 1) << c.name << ": the pairwise scan is never split";
      want.push_back(StatesByIndex(gPlain, index));
      wantCounters.emplace_back(reference.GetCalls(), reference.GetCollisions());
    }
    enum ERunner { kOnePart, kPool, kDescending, kInterleaved, kPoolTaskHelped, kPoolTaskTwoHelpers };
    const char* const szRunners[] = {"one part",
                                     "pool of one thread",
                                     "calling thread, parts descending",
                                     "calling thread, parts interleaved",
                                     "pool task, caller helping",
                                     "pool task, a pool thread and the caller helping"};
    for (EPairKernel kernel : RunnableKernels()) {
      for (ERunner eRunner : {kOnePart, kPool, kDescending, kInterleaved, kPoolTaskHelped, kPoolTaskTwoHelpers}) {
        Balls balls(field.pos, field.nullEvery);
        CBallArray* g = makeGroup(balls);
        CUniformGrid grid;
        ASSERT_TRUE(grid.SetPairKernel(kernel));
        ASSERT_TRUE(grid.FindContacts(warm.Group()));
        CCallingThreadRunner descending(SCallingThreadRunnerDef{2, EPartOrder::Descending});
        CCallingThreadRunner interleaved(SCallingThreadRunnerDef{3, EPartOrder::Interleaved});
        CPartPool pool(SPartPoolDef{eRunner == kPoolTaskTwoHelpers ? 2 : 1});
        ASSERT_EQ(pool.GetThreads(), eRunner == kPoolTaskTwoHelpers ? 2 : 1);
        IPartRunner* const runners[] = {&CallingThread(), &pool, &descending, &interleaved, &pool, &pool};
        IPartRunner& runner = *runners[eRunner];
        SCOPED_TRACE(c.name + ", " + grid.GetPairKernelName() + ", " + szRunners[eRunner]);
        for (int pass = 0; pass < 2; ++pass) {
          if (eRunner >= kPoolTaskHelped) {
            bool bDone = false;
            auto task = [&] { bDone = grid.FindContacts(g, pool); };
            ASSERT_TRUE(pool.Post(task));
            pool.Await();
            ASSERT_TRUE(bDone);
          } else {
            ASSERT_TRUE(grid.FindContacts(g, runner));
          }
          EXPECT_EQ(grid.GetPassParts(), eRunner != kOnePart && c.bSplit ? 2 : 1);
          EXPECT_EQ(std::make_pair(grid.GetCalls(), grid.GetCollisions()), wantCounters[pass]) << "pass " << pass;
          const auto got = StatesByIndex(g, index);
          ASSERT_EQ(got.size(), want[pass].size());
          int32_t nDiffer = 0;
          for (size_t i = 0; i < got.size(); ++i) nDiffer += got[i] != want[pass][i];
          EXPECT_EQ(nDiffer, 0) << "pass " << pass;
        }
      }
    }
  }
}

// The pass through the contract: the counts of FindContacts added to what the caller holds,
// and the counters left at 0 for the next pass.
TEST(UniformGrid, RunAddsItsCountsThroughThePassContract) {
  const std::vector<CVector2D> pos = {CVector2D(10, 100), CVector2D(14, 100), CVector2D(400, 400)};
  Balls few(pos), copy(pos);
  CUniformGrid grid, direct;
  ASSERT_TRUE(direct.FindContacts(copy.Group()));
  IBroadPhasePass& pass = grid;
  SPassCounts counts;
  counts.llCalls = 10;
  ASSERT_TRUE(pass.Run(*few.Group(), CallingThread(), counts));
  EXPECT_EQ(counts.llCalls, 10 + direct.GetCalls());
  EXPECT_EQ(counts.llCollisions, 1);
  EXPECT_EQ(counts.llSubdivisions, 0);
  EXPECT_EQ(grid.GetCalls(), 0);
  EXPECT_TRUE(few.Group()->GetAt(0)->IsColliding() != few.Group()->GetAt(1)->IsColliding());
}

TEST(UniformGrid, RunsTheWidestKernelsTheProcessorHasAndRefusesOthers) {
  const EPairKernel widest = PairKernels(EPairKernel::Avx512) ? EPairKernel::Avx512
                             : PairKernels(EPairKernel::Avx2) ? EPairKernel::Avx2
                                                              : EPairKernel::Sse2;
  EXPECT_EQ(PairKernels(EPairKernel::Auto), PairKernels(widest));
  auto grid = std::make_unique<CUniformGrid>();
  EXPECT_STREQ(grid->GetPairKernelName(), PairKernels(widest)->szName);
  ASSERT_TRUE(grid->SetPairKernel(EPairKernel::Sse2));
  EXPECT_FALSE(grid->SetPairKernel(static_cast<EPairKernel>(99)));
  EXPECT_STREQ(grid->GetPairKernelName(), "SSE2") << "a refused kernel changes nothing";
}

TEST(UniformGrid, StorageIsKeptAndANullGroupRefused) {
  auto grid = std::make_unique<CUniformGrid>();
  EXPECT_FALSE(grid->FindContacts(nullptr));
  Balls few({CVector2D(10, 100), CVector2D(14, 100)});
  ASSERT_TRUE(grid->FindContacts(few.Group()));
  EXPECT_EQ(grid->GetCollisions(), 1);
  EXPECT_EQ(grid->GetCalls(), 1);
  // A ball listed twice is not a pair with itself.
  few.Group()->Add(few.Group()->GetAt(0));
  ASSERT_TRUE(grid->FindContacts(few.Group()));
  EXPECT_EQ(grid->GetCollisions(), 2);
  EXPECT_NE(few.Group()->GetAt(0)->GetPartner(), few.Group()->GetAt(0));
  grid->ResetCounters();
  EXPECT_EQ(grid->GetCalls(), 0);
  EXPECT_EQ(grid->GetCollisions(), 0);
}

}  // namespace
