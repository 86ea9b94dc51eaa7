// Each broad-phase method, with and without its AVX2 loops, against a plain search over all
// pairs on tables that stress the cells, the sweep bounds and the clusters: the same set of
// pairs, each once and smaller index first; and the error for disagreeing sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "broadphase/Methods.h"
#include "orv/BroadPhase.h"

namespace {

using orv::BroadPhaseMethod;
using orv::IndexPair;
using orv::detail::Isa;
using Pair = std::pair<uint32_t, uint32_t>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Scene {
  std::vector<float> x, y, r;  // r empty: radius 3
  // A table without radii keeps none while circles of radius 3 are added.
  void Add(float cx, float cy, float cr = 3.0f) {
    if (r.empty() && !x.empty() && cr != 3.0f) r.assign(x.size(), 3.0f);
    if (!r.empty() || x.empty()) r.push_back(cr);
    x.push_back(cx), y.push_back(cy);
  }
};

// The contract read literally: every i < j whose squared distance is below the squared sum of
// the radii, for circles with finite values no larger than 1e15 and a radius not below 0.
std::vector<Pair> PlainPairs(const Scene& s) {
  auto radius = [&](size_t i) { return s.r.empty() ? 3.0f : s.r[i]; };
  auto pairable = [&](size_t i) {
    const float limit = 1e15f;
    return std::isfinite(s.x[i]) && std::isfinite(s.y[i]) && std::isfinite(radius(i)) && radius(i) >= 0.0f &&
           std::fabs(s.x[i]) <= limit && std::fabs(s.y[i]) <= limit && radius(i) <= limit;
  };
  std::vector<Pair> pairs;
  for (size_t i = 0; i < s.x.size(); ++i) {
    if (!pairable(i)) continue;
    for (size_t j = i + 1; j < s.x.size(); ++j) {
      if (!pairable(j)) continue;
      const float dx = s.x[j] - s.x[i], dy = s.y[j] - s.y[i], sum = radius(i) + radius(j);
      if (dx * dx + dy * dy < sum * sum) pairs.emplace_back(uint32_t(i), uint32_t(j));
    }
  }
  return pairs;
}

// The method's pairs, checked to name each pair once, smaller index first, then sorted.
std::vector<Pair> FoundPairs(orv::IBroadPhase& method, const Scene& s) {
  std::vector<IndexPair> found = {{7, 3}};  // replaced, never added to
  method.FindPairs(s.x, s.y, s.r, found);
  std::vector<Pair> pairs;
  for (const IndexPair& p : found) {
    EXPECT_LT(p.a, p.b);
    pairs.emplace_back(p.a, p.b);
  }
  std::sort(pairs.begin(), pairs.end());
  EXPECT_EQ(std::adjacent_find(pairs.begin(), pairs.end()), pairs.end()) << "a pair found twice";
  return pairs;
}

std::vector<Pair> Difference(const std::vector<Pair>& a, const std::vector<Pair>& b) {
  std::vector<Pair> d;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(d));
  return d;
}

void ExpectSamePairs(orv::IBroadPhase& method, const Scene& s) {
  const std::vector<Pair> want = PlainPairs(s), got = FoundPairs(method, s);
  EXPECT_EQ(got.size(), want.size());
  EXPECT_EQ(Difference(want, got), std::vector<Pair>()) << "missed";
  EXPECT_EQ(Difference(got, want), std::vector<Pair>()) << "not touching";
}

// Centres uniform in [x0, x0 + w) x [y0, y0 + h); radii uniform in [rLow, rHigh), or none
// (radius 3) when rLow is negative.
Scene Random(uint32_t seed, size_t n, float x0, float y0, float w, float h, float rLow = -1, float rHigh = 0) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> ux(x0, x0 + w), uy(y0, y0 + h), ur(std::max(rLow, 0.0f), rHigh);
  Scene s;
  for (size_t i = 0; i < n; ++i) s.Add(ux(rng), uy(rng), rLow < 0 ? 3.0f : ur(rng));
  if (rLow < 0) s.r.clear();
  return s;
}

Scene Append(Scene a, const Scene& b) {
  for (size_t i = 0; i < b.x.size(); ++i) a.Add(b.x[i], b.y[i], b.r.empty() ? 3.0f : b.r[i]);
  return a;
}

// A square lattice of circles of radius 3 with spacing `step`, from (x0, y0).
Scene Lattice(int columns, int rows, float x0, float y0, float step) {
  Scene s;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) s.Add(x0 + static_cast<float>(i) * step, y0 + static_cast<float>(j) * step);
  return s;
}

struct Variant {
  BroadPhaseMethod method;
  Isa isa;
  const char* name;
};

std::unique_ptr<orv::IBroadPhase> Create(const Variant& v) {
  // The best form through the public factory, as programs meet it.
  return v.isa == Isa::Best ? orv::CreateBroadPhase(v.method) : orv::detail::CreateMethod(v.method, v.isa);
}

class EveryMethod : public ::testing::TestWithParam<Variant> {};

struct NamedScene {
  std::string name;
  Scene scene;
};

std::vector<NamedScene> StaticScenes() {
  std::vector<NamedScene> scenes;
  auto add = [&](std::string name, Scene s) { scenes.push_back({std::move(name), std::move(s)}); };
  add("empty", Scene{});
  add("one", Random(1, 1, 0, 0, 10, 10));
  add("two touching", Scene{{0.0f, 5.9f}, {0.0f, 0.0f}, {}});
  add("two apart", Scene{{0.0f, 6.0f}, {0.0f, 0.0f}, {}});
  add("equal radii, game field", Random(2, 3000, 1, 60, 1198, 839));
  add("mixed radii", Random(3, 2000, 0, 0, 1200, 900, 0.5f, 12.0f));
  add("mixed radii with one huge", Append(Random(4, 1500, 0, 0, 1200, 900, 1, 4), Scene{{600}, {450}, {250}}));
  add("negative coordinates", Random(5, 2000, -700, -500, 900, 600));
  // Far from the origin the centres lie on a grid of 1/8 and the radii are near that step: the
  // bounds of cells, intervals and clusters round as much as the pair test.
  add("radii near the float step", Random(13, 3000, 1048576, -1048576, 12, 12, 0.03f, 0.2f));
  add("radii near the float step, two axes", Random(14, 3000, 1048576, 524288, 40, 3, 0.05f, 0.13f));
  {
    // Pairs one float step inside reach along a line thousands of cells long, where the cell
    // coordinate rounds by far more than that step.
    std::mt19937 rng(15);
    std::uniform_real_distribution<float> at(0, 36000);
    Scene s;
    for (int k = 0; k < 3000; ++k) {
      const float x0 = at(rng), y0 = static_cast<float>(k % 2);
      s.Add(x0, y0), s.Add(x0 + std::nextafter(6.0f, 0.0f), y0);
    }
    add("pairs just inside reach on a long line", s);
  }
  add("dense clump", Random(6, 400, 100, 100, 20, 20));
  add("50 in one cell", Random(7, 50, 12.5f, 12.5f, 4, 4));
  {
    Scene s = Random(8, 200, 0, 0, 300, 300);
    for (int k = 0; k < 30; ++k) s.Add(150, 150);  // coincident centres
    s.Add(0, 0), s.Add(0, 0);
    add("coincident centres", s);
  }
  // Spacing 6: neighbours exactly r_i + r_j apart, on every cell border the widths 6 and 12
  // make; the other lattices just inside and just outside reach.
  add("lattice exactly touching", Lattice(40, 30, 0, 0, 6.0f));
  add("lattice exactly touching, offset", Lattice(40, 30, -117.0f, 36.0f, 6.0f));
  add("lattice just inside", Lattice(40, 30, 0, 0, std::nextafter(6.0f, 0.0f)));
  add("lattice just outside", Lattice(40, 30, 0, 0, std::nextafter(6.0f, 7.0f)));
  add("lattice on 3", Lattice(30, 30, 3, 3, 3.0f));
  {
    // Mixed radii exactly r_i + r_j apart, and one float step nearer.
    Scene s;
    for (int k = 0; k < 200; ++k) {
      const float x0 = 40.0f * static_cast<float>(k % 20), y0 = 40.0f * static_cast<float>(k / 20);
      const float ra = 0.5f + 0.25f * static_cast<float>(k % 7), rb = 1.0f + 0.5f * static_cast<float>(k % 5);
      const float d = k % 2 ? ra + rb : std::nextafter(ra + rb, 0.0f);
      s.Add(x0, y0, ra);
      s.Add(x0 + (k % 3 == 0 ? d : 0.0f), y0 + (k % 3 == 0 ? 0.0f : d), rb);
    }
    add("mixed radii at exactly the sum", s);
  }
  {
    // Far and non-finite circles among ordinary ones: they pair with nothing, even with each
    // other, and the ordinary ones keep their pairs.
    Scene s = Random(9, 500, 0, 0, 300, 300, 2, 4);
    const float bad[][3] = {{kNaN, 10, 3},     {10, kNaN, 3},  {10, 10, kNaN},     {kInf, 10, 3},   {10, -kInf, 3},
                            {10, 10, kInf},    {10, 10, -1},   {2e15f, 10, 3},     {10, -2e15f, 3}, {10, 10, 2e15f},
                            {1e30f, 1e30f, 3}, {-3e38f, 0, 3}, {kNaN, kNaN, kNaN}, {kInf, kInf, 3}, {kInf, kInf, 3}};
    for (const auto& b : bad) s.Add(b[0], b[1], b[2]);
    for (int k = 0; k < 20; ++k) s.Add(s.x[k], kNaN, 3);  // a copy of a real circle but for y
    add("far and non-finite", s);
  }
  {
    // Legal but far apart: the bounding box spans 2e15, and the near circles still pair.
    Scene s = Random(10, 800, 0, 0, 200, 200);
    s.Add(1e15f, 1e15f), s.Add(1e15f, 1e15f), s.Add(-1e15f, 5), s.Add(-1e15f, 5.5f), s.Add(9e14f, -1e15f);
    add("legal far circles", s);
  }
  {
    Scene s = Random(11, 300, 0, 0, 100, 100, 0, 3);
    for (int k = 0; k < 60; ++k) s.r[static_cast<size_t>(k)] = 0.0f;
    s.r[100] = 1e-30f, s.r[101] = 1e-44f;
    add("zero and tiny radii", s);
  }
  {
    Scene s = Random(12, 300, 0, 0, 100, 100, 0, 3);
    std::fill(s.r.begin(), s.r.end(), 0.0f);
    s.Add(0, 0, 0), s.Add(0, 0, 0);
    add("all radii zero", s);
  }
  return scenes;
}

TEST_P(EveryMethod, FindsThePlainPairsOnEveryStaticScene) {
  for (const NamedScene& s : StaticScenes()) {
    SCOPED_TRACE(s.name);
    ExpectSamePairs(*Create(GetParam()), s.scene);
  }
}

// The candidates each call tested exactly (what the game shows as calls): at least the pairs
// found, at most every pair of circles that may pair, every such pair for brute force, and the
// same with the vector loops as with the plain ones.
TEST_P(EveryMethod, CountsTheCandidatesItTested) {
  const std::unique_ptr<orv::IBroadPhase> method = Create(GetParam());
  EXPECT_EQ(orv::detail::GetCandidateCount(*method), 0) << "before the first call";
  for (const NamedScene& s : StaticScenes()) {
    SCOPED_TRACE(s.name);
    const std::unique_ptr<orv::IBroadPhase> fresh = Create(GetParam());
    const std::unique_ptr<orv::IBroadPhase> scalar = orv::detail::CreateMethod(GetParam().method, Isa::Scalar);
    const int64_t pairs = static_cast<int64_t>(FoundPairs(*fresh, s.scene).size());
    FoundPairs(*scalar, s.scene);
    int64_t m = 0;
    for (size_t i = 0; i < s.scene.x.size(); ++i) {
      const float r = s.scene.r.empty() ? 3.0f : s.scene.r[i];
      m += std::isfinite(s.scene.x[i]) && std::isfinite(s.scene.y[i]) && std::isfinite(r) && r >= 0.0f &&
           std::fabs(s.scene.x[i]) <= 1e15f && std::fabs(s.scene.y[i]) <= 1e15f && r <= 1e15f;
    }
    const int64_t candidates = orv::detail::GetCandidateCount(*fresh);
    EXPECT_GE(candidates, pairs);
    EXPECT_LE(candidates, m * (m - 1) / 2);
    if (GetParam().method == BroadPhaseMethod::BruteForce) {
      EXPECT_EQ(candidates, m * (m - 1) / 2);
    }
    EXPECT_EQ(candidates, orv::detail::GetCandidateCount(*scalar));
  }
}

// One instance for all calls: what it keeps from a call never changes the next one's pairs,
// whether the circles moved a little, crossed the whole field, changed in number, lost or
// gained radii, or turned non-finite.
// The view's boxes: the tree and the sweep describe what they built, every pairable centre
// inside a box, the count bounded; the other methods describe nothing.
TEST_P(EveryMethod, DescribesItsStructureAroundEveryCentre) {
  struct CBoxes final : orv::detail::IStructureBoxes {
    std::vector<std::array<float, 4>> boxes;
    void Box(float x0, float y0, float x1, float y1) override { boxes.push_back({x0, y0, x1, y1}); }
  };
  const BroadPhaseMethod method = GetParam().method;
  const bool bDescribed = method == BroadPhaseMethod::AabbTree || method == BroadPhaseMethod::SortAndSweep;
  const std::unique_ptr<orv::IBroadPhase> pMethod = Create(GetParam());
  CBoxes before;
  orv::detail::DescribeStructure(*pMethod, before);
  EXPECT_TRUE(before.boxes.empty()) << "before the first call";
  for (const NamedScene& s : StaticScenes()) {
    SCOPED_TRACE(s.name);
    FoundPairs(*pMethod, s.scene);
    CBoxes out;
    orv::detail::DescribeStructure(*pMethod, out);
    if (!bDescribed) {
      EXPECT_TRUE(out.boxes.empty());
      continue;
    }
    EXPECT_LE(out.boxes.size(), size_t{1} << (orv::detail::kStructureDepth + 1));
    for (size_t i = 0; i < s.scene.x.size(); ++i) {
      const float x = s.scene.x[i], y = s.scene.y[i], r = s.scene.r.empty() ? 3.0f : s.scene.r[i];
      if (!(std::fabs(x) <= 1e15f && std::fabs(y) <= 1e15f && r >= 0.0f && r <= 1e15f)) continue;
      const bool bHeld = std::any_of(out.boxes.begin(), out.boxes.end(), [&](const std::array<float, 4>& b) {
        return b[0] <= x && x <= b[2] && b[1] <= y && y <= b[3];
      });
      EXPECT_TRUE(bHeld) << "circle " << i << " at " << x << ", " << y;
    }
  }
}

TEST_P(EveryMethod, KeepsFindingThePlainPairsAcrossCalls) {
  const std::unique_ptr<orv::IBroadPhase> method = Create(GetParam());
  Scene s = Random(20, 2500, 1, 60, 1198, 839);
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> v(-50, 50);
  std::vector<float> vx(s.x.size()), vy(s.x.size());
  for (size_t i = 0; i < vx.size(); ++i) vx[i] = v(rng), vy[i] = v(rng);
  for (int frame = 0; frame < 40; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    if (frame % 10 == 9) {
      // Across the field: every circle jumps by more than half the width.
      for (size_t i = 0; i < s.x.size(); ++i) s.x[i] = std::fmod(s.x[i] + 731.25f, 1200.0f);
    } else {
      for (size_t i = 0; i < s.x.size(); ++i) {
        s.x[i] += vx[i] / 60.0f, s.y[i] += vy[i] / 60.0f;
        if (s.x[i] < 0 || s.x[i] > 1200) vx[i] = -vx[i];
        if (s.y[i] < 0 || s.y[i] > 900) vy[i] = -vy[i];
      }
    }
    Scene call = s;
    if (frame == 5) std::reverse(call.x.begin(), call.x.end());
    if (frame == 12) call.x.resize(1000), call.y.resize(1000);
    if (frame == 13) call = Append(call, Random(22, 300, 0, 0, 1200, 900));
    if (frame == 14) call.r.assign(call.x.size(), 2.5f);
    if (frame >= 15 && frame < 18)
      for (size_t i = 0; i < call.x.size(); i += 3) call.y[i] = frame == 16 ? kInf : kNaN;
    if (frame == 20) call.y.swap(call.x);  // spreads along the other axis now
    if (frame == 25) call.x.clear(), call.y.clear();
    ExpectSamePairs(*method, call);
  }
}

// Disagreeing sizes: std::invalid_argument naming them, `pairs` empty, the instance usable.
TEST_P(EveryMethod, RejectsDisagreeingSizesWithEmptyPairs) {
  const std::unique_ptr<orv::IBroadPhase> method = Create(GetParam());
  const Scene good = Random(30, 500, 0, 0, 200, 200, 1, 4);
  ExpectSamePairs(*method, good);
  const std::vector<float> three(3, 1.0f), four(4, 1.0f), none;
  struct Case {
    const char* name;
    const std::vector<float>&x, &y, &r;
  };
  const Case cases[] = {{"y shorter", four, three, none},      {"y longer", three, four, none},
                        {"r shorter", four, four, three},      {"r longer", three, three, four},
                        {"x empty, y not", none, three, none}, {"only r", none, none, three}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<IndexPair> pairs = {{0, 1}, {1, 2}};
    try {
      method->FindPairs(c.x, c.y, c.r, pairs);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("x " + std::to_string(c.x.size())), std::string::npos) << e.what();
    }
    EXPECT_TRUE(pairs.empty());
  }
  ExpectSamePairs(*method, good);
}

const Variant kVariants[] = {
    {BroadPhaseMethod::BruteForce, Isa::Best, "BruteForce"},
    {BroadPhaseMethod::BruteForce, Isa::Scalar, "BruteForceScalar"},
    {BroadPhaseMethod::Clustering, Isa::Best, "Clustering"},
    {BroadPhaseMethod::Clustering, Isa::Scalar, "ClusteringScalar"},
    {BroadPhaseMethod::UniformGrid, Isa::Best, "UniformGrid"},
    {BroadPhaseMethod::UniformGrid, Isa::Scalar, "UniformGridScalar"},
    {BroadPhaseMethod::SortAndSweep, Isa::Best, "SortAndSweep"},
    {BroadPhaseMethod::SortAndSweep, Isa::Scalar, "SortAndSweepScalar"},
    {BroadPhaseMethod::AabbTree, Isa::Best, "AabbTree"},
};

INSTANTIATE_TEST_SUITE_P(BroadPhase, EveryMethod, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

TEST(CreateBroadPhase, GivesNoInstanceForAValueOutsideTheEnumeration) {
  EXPECT_EQ(orv::CreateBroadPhase(static_cast<BroadPhaseMethod>(5)), nullptr);
  EXPECT_EQ(orv::CreateBroadPhase(static_cast<BroadPhaseMethod>(-1)), nullptr);
}

}  // namespace
