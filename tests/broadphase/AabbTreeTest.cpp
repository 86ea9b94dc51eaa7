// The dynamic AABB tree against a plain search over all pairs: the same pairs, each once, on
// tables that stress the fat boxes (contacts at exactly r_i + r_j, huge coordinates where a
// unit is below one ulp, unusable circles), and on moving scenes where the tree is updated
// between calls instead of rebuilt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "broadphase/AabbTree.h"

namespace {

using orv::IndexPair;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct SCircles {
  std::vector<float> x, y, r;  // r empty: every radius is 3
};

bool Usable(float x, float y, float r) {
  return r >= 0.0f && r <= 1e15f && std::fabs(x) <= 1e15f && std::fabs(y) <= 1e15f;
}

// Every pair by the interface's expression, in float, sorted.
std::vector<std::pair<uint32_t, uint32_t>> Plain(const SCircles& c) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  const size_t n = c.x.size();
  auto rad = [&](size_t i) { return c.r.empty() ? 3.0f : c.r[i]; };
  for (size_t i = 0; i < n; ++i) {
    if (!Usable(c.x[i], c.y[i], rad(i))) continue;
    for (size_t j = i + 1; j < n; ++j) {
      if (!Usable(c.x[j], c.y[j], rad(j))) continue;
      const float dx = c.x[j] - c.x[i];
      const float dy = c.y[j] - c.y[i];
      const float s = rad(i) + rad(j);
      if (dx * dx + dy * dy < s * s) out.emplace_back(uint32_t(i), uint32_t(j));
    }
  }
  return out;
}

// One call: the pairs equal the plain search's; returns how many.
size_t ExpectSame(orv::IBroadPhase& tree, const SCircles& c) {
  std::vector<IndexPair> pairs{{7, 9}};  // stale content: the call replaces it
  tree.FindPairs(c.x, c.y, c.r, pairs);
  std::vector<std::pair<uint32_t, uint32_t>> got;
  for (const IndexPair& p : pairs) {
    EXPECT_LT(p.a, p.b);
    got.emplace_back(p.a, p.b);
  }
  std::sort(got.begin(), got.end());
  EXPECT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end()) << "a pair listed twice";
  const auto want = Plain(c);
  EXPECT_EQ(got, want);
  return want.size();
}

SCircles Random(uint32_t seed, size_t n, float w, float h, bool mixed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> ux(0.0f, w), uy(0.0f, h), ur(0.0f, 10.0f);
  SCircles c;
  for (size_t i = 0; i < n; ++i) {
    c.x.push_back(ux(rng));
    c.y.push_back(uy(rng));
    if (mixed) c.r.push_back(ur(rng));
  }
  return c;
}

struct SCase {
  const char* name;
  SCircles circles;
};

std::vector<SCase> Tables() {
  std::vector<SCase> t;
  t.push_back({"none", {}});
  t.push_back({"one", {{5}, {5}, {}}});
  t.push_back({"two touching", {{0, 5.9f}, {0, 0}, {}}});
  t.push_back({"two apart", {{0, 7}, {0, 0}, {}}});
  // r_i + r_j exactly: not a pair (strict <); a hair closer is.
  t.push_back({"distance exactly the sum", {{0, 6, 20, 20, 40, 40.0f + 2.5f}, {0, 0, 0, 6, 0, 0}, {}}});
  t.push_back({"distance exactly the sum, mixed",
               {{0, 3, 10, 10, 10.0f + std::nextafter(5.0f, 0.0f)}, {0, 4, 10, 15, 30}, {2, 3, 0, 5, 0}}});
  t.push_back({"coincident", {{1, 1, 1, 2}, {1, 1, 1, 2}, {0, 0, 1, 0}}});
  {
    SCircles c;  // 50 circles in one spot, half of them exactly on top of each other
    for (int i = 0; i < 50; ++i) {
      c.x.push_back(100.0f + (i % 2 ? 0.0f : 0.01f * i));
      c.y.push_back(100.0f);
    }
    t.push_back({"fifty in one spot", c});
  }
  t.push_back({"random equal radii", Random(1, 3000, 1200, 900, false)});
  t.push_back({"random mixed radii", Random(2, 2000, 600, 600, true)});
  {
    SCircles c = Random(3, 500, 300, 300, true);
    // Unusable circles next to usable ones; each pairs with nothing.
    const float bad[][3] = {{kNaN, 10, 3},   {10, kNaN, 3},   {10, 10, kNaN},   {kInf, 10, 3},
                            {10, -kInf, 3},  {10, 10, kInf},  {10, 10, -1},     {2e15f, 10, 3},
                            {10, -2e15f, 3}, {10, 10, 2e15f}, {-kInf, kInf, 1}, {10, 10, -0.0f}};
    for (const auto& b : bad) {
      c.x.insert(c.x.begin() + 7, b[0]);
      c.y.insert(c.y.begin() + 7, b[1]);
      c.r.insert(c.r.begin() + 7, b[2]);
    }
    t.push_back({"unusable among usable", c});
  }
  t.push_back({"only unusable", {{kNaN, 1, 1, kInf}, {1, 1, kNaN, 1}, {3, -3, 3, 3}}});
  {
    // At 1e14 one float step is 2^23, far more than the margin: boxes round to points, and
    // coincident circles still pair, neighbours one step apart do not.
    const float big = 1e14f, step = std::nextafter(big, kInf);
    const float edge = 1e15f, beyond = std::nextafter(1e15f, kInf);
    t.push_back({"huge coordinates",
                 {{big, big, step, -big, edge, edge, beyond, 0},
                  {big, big, big, 0, edge, edge, edge, -edge},
                  {3, 3, 3, 1e14f, 0, 0, 0, 1e15f}}});
  }
  {
    SCircles c = Random(4, 400, 1e-3f, 1e-3f, false);  // tiny field, all touching
    c.r.assign(c.x.size(), 1e-4f);
    t.push_back({"tiny units", c});
  }
  return t;
}

TEST(AabbTree, FirstCallMatchesPlainSearch) {
  for (const SCase& c : Tables()) {
    SCOPED_TRACE(c.name);
    auto tree = orv::detail::CreateAabbTree();
    ExpectSame(*tree, c.circles);
  }
}

// The same tables as a second call on an instance that saw another scene of the same size:
// the update path (moved leaves, kept candidates) must give the same pairs as a fresh build.
TEST(AabbTree, UpdateToAnotherTableMatchesPlainSearch) {
  for (const SCase& c : Tables()) {
    SCOPED_TRACE(c.name);
    const size_t n = c.circles.x.size();
    SCircles before = Random(9, n, 50, 50, !c.circles.r.empty());
    auto tree = orv::detail::CreateAabbTree();
    ExpectSame(*tree, before);
    ExpectSame(*tree, c.circles);
    ExpectSame(*tree, before);
  }
}

// A bouncing scene over many calls, with the game's speeds and with jumps across the field,
// and circles that turn unusable and usable again.
TEST(AabbTree, MovingSceneMatchesPlainSearchEveryCall) {
  struct SMove {
    const char* name;
    float speed;  // units per call, per axis at most
    bool mixed;
    float jumps;  // share of the circles put anywhere in the field after each call
  };
  const SMove moves[] = {{"game speed", 50.0f / 60.0f, false, 0.0f},
                         {"fast, mixed radii", 6.0f, true, 0.0f},
                         {"some jump across the field", 0.5f, false, 0.05f},
                         {"most jump across the field", 0.5f, true, 0.6f}};
  for (const SMove& m : moves) {
    SCOPED_TRACE(m.name);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> uv(-m.speed, m.speed), u01(0.0f, 1.0f);
    const float w = 400, h = 300;
    SCircles c = Random(12, 1500, w, h, m.mixed);
    std::vector<float> vx(c.x.size()), vy(c.x.size());
    for (size_t i = 0; i < vx.size(); ++i) vx[i] = uv(rng), vy[i] = uv(rng);
    auto tree = orv::detail::CreateAabbTree();
    size_t total = 0;
    for (int call = 0; call < 80; ++call) {
      total += ExpectSame(*tree, c);
      for (size_t i = 0; i < c.x.size(); ++i) {
        c.x[i] += vx[i];
        c.y[i] += vy[i];
        if (c.x[i] < 0 || c.x[i] > w) vx[i] = -vx[i];
        if (c.y[i] < 0 || c.y[i] > h) vy[i] = -vy[i];
        if (u01(rng) < m.jumps) c.x[i] = u01(rng) * w, c.y[i] = u01(rng) * h;
      }
      // A few circles go unusable for a while and come back.
      for (size_t i = call % 7; i < c.x.size(); i += 97) {
        if (call % 3 == 0) c.x[i] = std::fabs(c.x[i]) < 1e15f ? kNaN : 50.0f;
        if (call % 3 == 1 && std::isnan(c.x[i])) c.x[i] = 60.0f;
      }
    }
    EXPECT_GT(total, 1000u);  // the scenes do have contacts
  }
}

TEST(AabbTree, CountAndRadiiChangesBetweenCalls) {
  auto tree = orv::detail::CreateAabbTree();
  const size_t sizes[] = {100, 100, 0, 1, 2, 2, 300, 299, 1000, 1000};
  for (size_t k = 0; k < std::size(sizes); ++k) {
    SCOPED_TRACE(k);
    SCircles c = Random(20 + uint32_t(k % 2), sizes[k], 100, 100, k % 3 == 1);
    ExpectSame(*tree, c);
  }
  // The same positions with radii given, then taken away again.
  SCircles c = Random(30, 800, 150, 150, false);
  ExpectSame(*tree, c);
  c.r.assign(c.x.size(), 5.0f);
  ExpectSame(*tree, c);
  c.r.clear();
  ExpectSame(*tree, c);
}

TEST(AabbTree, MismatchedSizesThrowLeaveNoPairsAndKeepTheInstance) {
  auto tree = orv::detail::CreateAabbTree();
  SCircles good = Random(40, 200, 60, 60, false);
  ExpectSame(*tree, good);
  const std::vector<float> a(200, 1.0f), b(199, 1.0f), none;
  struct SBad {
    const std::vector<float>& x;
    const std::vector<float>& y;
    const std::vector<float>& r;
  };
  const SBad bad[] = {{a, b, none}, {b, a, none}, {a, a, b}, {none, a, none}};
  for (const SBad& s : bad) {
    std::vector<IndexPair> pairs{{1, 2}};
    EXPECT_THROW(tree->FindPairs(s.x, s.y, s.r, pairs), std::invalid_argument);
    EXPECT_TRUE(pairs.empty());
  }
  for (float& v : good.x) v += 0.3f;
  ExpectSame(*tree, good);
}

// Options out of range are taken as 0; the pairs never depend on the options.
TEST(AabbTree, OptionsChangeNoPair) {
  const orv::detail::SAabbTreeDef defs[] = {{0.0f, 0.0f}, {40.0f, 0.0f}, {0.1f, 50.0f}, {-1.0f, kNaN}, {kInf, kInf}};
  for (const auto& def : defs) {
    auto tree = orv::detail::CreateAabbTree(def);
    SCircles c = Random(50, 1000, 200, 200, true);
    for (int call = 0; call < 10; ++call) {
      ExpectSame(*tree, c);
      for (size_t i = 0; i < c.x.size(); ++i) c.x[i] += (i % 5) * 0.7f - 1.4f;
    }
  }
}

}  // namespace
