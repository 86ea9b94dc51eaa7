// The uniform grid against a plain search over all pairs: the same set of pairs closer than
// 6.0, each once, on fields that stress the cells, and marks that answer every contact once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include "game/collision/BallWorld.h"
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
    for (int i = 0; i < 50; ++i) c.pos.emplace_back(700.0f, 300.0f);               // 50 on one spot
    for (int i = 0; i < 50; ++i) c.pos.emplace_back(100.0f + 0.1f * i, 100.0f);   // 50 in one cell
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
      ASSERT_TRUE(grid->FindContacts(g, raw.data(), static_cast<int64_t>(want.size()) + 1));
      ASSERT_EQ(grid->GetCollisions(), static_cast<int32_t>(want.size()));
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
        auto reference = std::make_unique<CUniformGrid>();
        auto grid = std::make_unique<CUniformGrid>();
        ASSERT_TRUE(reference->SetPairKernel(kernel));
        ASSERT_TRUE(grid->SetPairKernel(kernel));
        reference->SetPairwiseScan(true);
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
