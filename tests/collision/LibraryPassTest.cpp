// The sort-and-sweep and AABB-tree passes (the broad-phase library behind the pass contract)
// against the plain reference: every contact by a search over all pairs, the rule applied in
// ascending pair order. The same collisions, marks and partners on the game's layouts and on
// groups that stress them (nulls, balls listed twice, coincident balls, balls far outside the
// field and beyond the library's range, non-finite positions), pass after pass on one instance
// while the balls move, on one thread and split into parts.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/collision/AabbTreePass.h"
#include "game/collision/BallRandom.h"
#include "game/collision/Modes.h"
#include "game/collision/PartRunner.h"
#include "game/collision/SortAndSweepPass.h"
#include "tests/collision/PlainRule.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Balls at the given positions with stale marks and partners; the group lists them by index
// (-1: a null entry; an index may repeat).
struct Field {
  std::vector<CVector2D> pos;
  std::vector<int32_t> group;  // empty: every ball once, in order
};

class Instance {
 public:
  explicit Instance(const Field& f) {
    for (size_t i = 0; i < f.pos.size(); ++i) {
      m_balls.push_back(new CBall_Object);
      m_balls.back()->SetPosition(f.pos[i]);
      m_balls.back()->SetColliding(i % 3 == 0);
    }
    for (size_t i = 0; i < m_balls.size(); ++i)
      m_balls[i]->SetPartner(i % 4 ? m_balls[(i * 7) % m_balls.size()] : nullptr);
    if (f.group.empty())
      for (CBall_Object* b : m_balls) m_group.Add(b);
    for (int32_t g : f.group) m_group.Add(g >= 0 ? m_balls[g] : nullptr);
  }
  ~Instance() {
    for (CBall_Object* b : m_balls) b->Release();
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  CBallArray& Group() { return m_group; }
  void Move(const std::function<CVector2D(size_t, CVector2D)>& f) {
    for (size_t i = 0; i < m_balls.size(); ++i) m_balls[i]->SetPosition(f(i, m_balls[i]->GetPosition()));
  }
  // Mark and partner (by index, -1 for none) of every ball.
  std::vector<std::pair<bool, int32_t>> State() const {
    std::unordered_map<const CBall_Object*, int32_t> index;
    for (size_t k = 0; k < m_balls.size(); ++k) index.emplace(m_balls[k], static_cast<int32_t>(k));
    std::vector<std::pair<bool, int32_t>> s;
    for (CBall_Object* b : m_balls) s.emplace_back(b->IsColliding(), b->GetPartner() ? index.at(b->GetPartner()) : -1);
    return s;
  }

 private:
  std::vector<CBall_Object*> m_balls;
  CBallArray m_group;
};

Field GameLayout(int32_t n, uint32_t seed = 1) {
  CBallRandom rng(seed);
  Field f;
  for (int32_t i = 0; i < n; ++i) f.pos.push_back(rng.FieldPosition(CVector2D(1200.0f, 900.0f)));
  return f;
}

struct Case {
  std::string name;
  Field field;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"no balls", {}});
  cases.push_back({"one ball", {{CVector2D(600, 400)}, {}}});
  cases.push_back({"a lone pair 4 apart", {{CVector2D(600, 400), CVector2D(604, 400)}, {}}});
  // A, B, C with only A and B closer than 6, and 6.0 exactly, and just below.
  cases.push_back(
      {"a row: 4 apart, 10 apart, 6 apart, 5.999 apart",
       {{CVector2D(0, 100), CVector2D(4, 100), CVector2D(14, 100), CVector2D(20, 100), CVector2D(25.999f, 100)}, {}}});
  for (int32_t n : {1000, 2000, 10000, 100000})
    cases.push_back({"game layout " + std::to_string(n), GameLayout(n, 7u + n)});
  {
    Field f = GameLayout(3000, 3);
    for (int32_t i = 0; i < 3000; ++i) {
      if (i % 7 == 3) f.group.push_back(-1);
      f.group.push_back(i);
    }
    cases.push_back({"nulls among 3000", f});
  }
  {
    Field f;
    for (int k = 0; k < 50; ++k) f.pos.emplace_back(700.0f, 300.0f);             // 50 on one spot
    for (int k = 0; k < 50; ++k) f.pos.emplace_back(100.0f + 0.1f * k, 100.0f);  // 50 in a row
    CBallRandom rng(9);
    for (int k = 0; k < 400; ++k) f.pos.emplace_back(rng.Range(900.0f, 960.0f), rng.Range(600.0f, 660.0f));
    cases.push_back({"coincident and crowded", f});
  }
  {
    Field f = GameLayout(500, 5);
    CBallRandom rng(5);
    for (int k = 0; k < 100; ++k) f.pos.emplace_back(rng.Range(-5010.0f, -5000.0f), rng.Range(1e6f, 1e6f + 10));
    for (int k = 0; k < 6; ++k) f.pos.emplace_back(3e9f, 100.0f + k);  // one x, 1 apart along y
    // Beyond the library's range: these pair among themselves.
    for (float v : {1e30f, -1e30f, 2e15f, 3e38f}) f.pos.emplace_back(v, v), f.pos.emplace_back(v, v);
    f.pos.emplace_back(5.0f, 1e20f), f.pos.emplace_back(8.0f, 1e20f), f.pos.emplace_back(20.0f, 1e20f);
    f.pos.emplace_back(1e15f, 100.0f), f.pos.emplace_back(std::nextafter(1e15f, 2e15f), 100.0f);
    cases.push_back({"far outside the field and beyond the library's range", f});
  }
  {
    Field f = GameLayout(800, 6);
    for (float v : {kNaN, kInf, -kInf})
      for (int k = 0; k < 3; ++k) f.pos.emplace_back(v, 300.0f + k), f.pos.emplace_back(300.0f + k, v);
    f.pos.emplace_back(kNaN, kNaN), f.pos.emplace_back(kInf, kInf), f.pos.emplace_back(kInf, kInf);
    f.pos[10] = CVector2D(kNaN, f.pos[11].y);  // beside a real ball
    cases.push_back({"non-finite positions", f});
  }
  {
    // Listed twice: a pair's ball again at the end, a ball of a clump, a lone ball, a ball at
    // a non-finite position and one beyond the library's range.
    Field f = GameLayout(600, 8);
    f.pos.emplace_back(700, 500), f.pos.emplace_back(703, 500), f.pos.emplace_back(300, 80);
    for (int k = 0; k < 12; ++k) f.pos.emplace_back(100.0f + 2.0f * (k % 4), 100.0f + 2.0f * (k / 4));
    f.pos.emplace_back(kNaN, 200.0f), f.pos.emplace_back(1e30f, 5.0f), f.pos.emplace_back(1e30f, 9.0f);
    const int32_t n = static_cast<int32_t>(f.pos.size());
    for (int32_t i = 0; i < n; ++i) f.group.push_back(i);
    for (int32_t i : {601, 602, 605, 612, 1, 615, 616, 616}) f.group.push_back(i);
    f.group.insert(f.group.begin() + 3, 604);
    cases.push_back({"balls listed twice", f});
  }
  {
    // Large enough to be split into parts, with every kind of odd entry.
    Field f = GameLayout(60000, 12);
    for (size_t i = 0; i < f.pos.size(); i += 997) {
      const CVector2D odd[] = {{kNaN, 500.0f}, {700.0f, kInf}, {-1e30f, 480.0f}, {600.0f, 5000.0f}, {-3.0f, 475.0f}};
      f.pos[i] = odd[(i / 997) % 5];
    }
    for (int32_t i = 0; i < 60000; ++i) {
      if (i % 101 == 5) f.group.push_back(-1);
      f.group.push_back(i);
    }
    cases.push_back({"60000 with odd positions and nulls", f});
    for (int32_t i = 1; i < 60000; i += 501) f.group.push_back(i);
    cases.push_back({"60000 with odd positions, nulls, listed twice", f});
  }
  return cases;
}

struct PassKind {
  const char* name;
  std::unique_ptr<IBroadPhasePass> (*pfnMake)();
};
const PassKind kPasses[] = {
    {"sort and sweep", [] { return std::unique_ptr<IBroadPhasePass>(new CSortAndSweepPass); }},
    {"dynamic AABB tree", [] { return std::unique_ptr<IBroadPhasePass>(new CAabbTreePass); }},
};

// Positions of round r: 0 and 1 as laid out (1 starts from 0's marks), then moved by up to a
// unit, then every third ball across the field, then all back where they were.
CVector2D Moved(int round, size_t i, CVector2D v) {
  if (round == 2)
    return CVector2D(v.x + 0.01f * static_cast<float>(i % 101) - 0.5f, v.y + 0.007f * static_cast<float>(i % 89));
  if (round == 3 && i % 3 == 0) return CVector2D(std::fmod(std::fabs(v.x) + 611.0f, 1200.0f), v.y);
  return v;
}

const std::vector<Case>& AllCases() {
  static const std::vector<Case> s_cases = Cases();
  return s_cases;
}

// One test per case, each with its own time limit (the largest take long under the sanitizers).
class EveryCase : public ::testing::TestWithParam<size_t> {};

TEST_P(EveryCase, GivesThePlainRulesCollisionsMarksAndPartnersPassAfterPass) {
  CCallingThreadRunner twoDescending(SCallingThreadRunnerDef{2, EPartOrder::Descending});
  CPartPool pool(SPartPoolDef{1});
  struct Runner {
    const char* name;
    IPartRunner* p;
  } runners[] = {{"calling thread", &CallingThread()}, {"two parts, descending", &twoDescending}, {"pool", &pool}};
  {
    const Case& c = AllCases()[GetParam()];
    // Every pass and runner on its own copy of the field, against one reference per round.
    // Below the split size the runners make no difference: the calling thread alone.
    struct Under {
      std::string name;
      IPartRunner* runner;
      std::unique_ptr<IBroadPhasePass> pass;
      std::unique_ptr<Instance> balls;
    };
    std::vector<Under> unders;
    for (const PassKind& kind : kPasses)
      for (const Runner& runner : runners)
        if (runner.p == &CallingThread() || c.field.pos.size() >= 32768)
          unders.push_back({c.name + ", " + kind.name + ", " + runner.name, runner.p, kind.pfnMake(),
                            std::make_unique<Instance>(c.field)});
    Instance plain(c.field);
    for (int round = 0; round < 5; ++round) {
      const auto move = [&](size_t i, CVector2D v) { return Moved(round, i, v); };
      if (round >= 2) plain.Move(move);
      const int64_t llWant = plain::ApplyRule(plain.Group(), plain::Contacts(plain.Group()));
      const auto want = plain.State();
      for (Under& under : unders) {
        SCOPED_TRACE(under.name + ", round " + std::to_string(round));
        if (round >= 2) under.balls->Move(move);
        SPassCounts counts;
        counts.llCalls = 5;
        ASSERT_TRUE(under.pass->Run(under.balls->Group(), *under.runner, counts));
        EXPECT_EQ(counts.llCollisions, llWant);
        EXPECT_GE(counts.llCalls - 5, counts.llCollisions);
        EXPECT_EQ(counts.llSubdivisions, 0);
        const auto got = under.balls->State();
        ASSERT_EQ(got.size(), want.size());
        int32_t nDiffer = 0, nFirst = -1;
        for (size_t i = 0; i < got.size(); ++i)
          if (got[i] != want[i]) nDiffer += 1, nFirst = nFirst < 0 ? static_cast<int32_t>(i) : nFirst;
        EXPECT_EQ(nDiffer, 0) << "first at ball " << nFirst;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(LibraryPasses, EveryCase, ::testing::Range<size_t>(0, AllCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name = AllCases()[info.param].name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The reference itself: the sorted search it uses above 20000 entries finds what the search
// over all pairs finds.
TEST(LibraryPasses, ThePlainSortedSearchFindsEveryPairOfTheFullSearch) {
  for (const Case& c : Cases()) {
    if (c.field.pos.size() > 20000 || c.field.pos.size() < 2) continue;
    SCOPED_TRACE(c.name);
    Instance balls(c.field);
    // Padded past 20000 with null entries, which change no pair.
    CBallArray& g = balls.Group();
    const auto want = plain::Contacts(g);
    while (g.GetSize() <= 20000) g.Add(nullptr);
    EXPECT_EQ(plain::Contacts(g), want);
  }
}

// The rows of the mode table that run these passes, as the dialog and the tools find them.
TEST(LibraryPasses, AreTheModeTablesSweepAndTreeRows) {
  struct Row {
    const char* shortName;
    int32_t nMode, nControl, nY;
    const char16_t* text;
  } rows[] = {{"sweep", COLLISION_SWEEP, 10026, 90, u" sort and sweep"},
              {"tree", COLLISION_TREE, 10027, 110, u" dynamic AABB tree"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shortName);
    const SCollisionMode* mode = FindModeByShortName(row.shortName);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->nMode, row.nMode);
    EXPECT_EQ(mode->nControlId, row.nControl);
    EXPECT_EQ(FindModeByControl(row.nControl), mode);
    EXPECT_EQ(std::u16string(mode->pszRadioText), row.text);
    EXPECT_EQ(mode->nRadioX, 10);
    EXPECT_EQ(mode->nRadioY, row.nY);
    EXPECT_TRUE(mode->bAnswers);
    EXPECT_EQ(mode->pszNote, nullptr);
    const std::unique_ptr<IBroadPhasePass> pass = mode->pfnMakePass();
    ASSERT_NE(pass, nullptr);
    Instance pair({{CVector2D(600, 400), CVector2D(605, 400)}, {}});
    SPassCounts counts;
    ASSERT_TRUE(pass->Run(pair.Group(), CallingThread(), counts));
    EXPECT_EQ(counts.llCalls, 1);
    EXPECT_EQ(counts.llCollisions, 1);
    EXPECT_EQ(counts.llSubdivisions, 0);
    EXPECT_EQ(pair.State(), (std::vector<std::pair<bool, int32_t>>{{true, 1}, {false, -1}}));
  }
  EXPECT_EQ(CollisionModes().size(), 6u);
}

}  // namespace
