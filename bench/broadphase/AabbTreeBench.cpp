// The dynamic AABB tree on the game's layout, static (a new instance and its first call) and
// moving (later calls, every ball moved by one 1/60 s frame, bouncing off the field's edges),
// at 1000, 10 000 and 100 000 balls. Where Chipmunk is installed (ORV_BENCH_CHIPMUNK), its
// cpBBTree runs the same scenes in alternating rounds as the yardstick: balls inserted with
// their boxes, a velocity function for its fat boxes, its own pair cache through
// cpSpatialIndexReindexQuery, and the exact circle test on every pair it reports.
// Every pass and frame of both is checked against a plain grid's pair count.
// Prints medians in microseconds.
// Usage: bench_broadphase_tree [rounds [max N [tree margin [tree look-ahead [frames]]]]]
// (defaults 5, 100000, the tree's defaults, 60). Moving: the median and the mean of all frames.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "broadphase/AabbTree.h"

#ifdef ORV_BENCH_CHIPMUNK
#include <chipmunk/chipmunk.h>
#endif

namespace {

constexpr float kRadius = 3.0f;
constexpr double kMinX = 1, kMaxX = 1199, kMinY = 60, kMaxY = 899;

struct SScene {
  std::vector<float> x, y, vx, vy;  // velocities in units per second
};

// The game's layout: a 15-bit linear congruential generator, y then x per ball, then each
// ball's velocity, y then x.
SScene GameLayout(size_t n) {
  uint32_t state = 1;
  auto next = [&](double lo, double hi) {
    state = state * 214013u + 2531011u;
    const uint32_t v = (state >> 16) & 0x7FFF;
    return lo + v * (hi - lo) / 32767.0;
  };
  SScene s;
  for (size_t i = 0; i < n; ++i) {
    s.y.push_back(float(next(kMinY, kMaxY)));
    s.x.push_back(float(next(kMinX, kMaxX)));
  }
  for (size_t i = 0; i < n; ++i) {
    s.vy.push_back(float(next(-50, 50)));
    s.vx.push_back(float(next(-50, 50)));
  }
  return s;
}

void Step(SScene& s) {
  constexpr float dt = 1.0f / 60.0f;
  for (size_t i = 0; i < s.x.size(); ++i) {
    s.x[i] += s.vx[i] * dt;
    s.y[i] += s.vy[i] * dt;
    if ((s.x[i] < kMinX && s.vx[i] < 0) || (s.x[i] > kMaxX && s.vx[i] > 0)) s.vx[i] = -s.vx[i];
    if ((s.y[i] < kMinY && s.vy[i] < 0) || (s.y[i] > kMaxY && s.vy[i] > 0)) s.vy[i] = -s.vy[i];
  }
}

inline bool Touch(const SScene& s, size_t i, size_t j) {
  const float dx = s.x[j] - s.x[i], dy = s.y[j] - s.y[i];
  const float r = kRadius + kRadius;
  return dx * dx + dy * dy < r * r;
}

// Plain reference: a hash of 6-unit cells, each ball against the balls of the 3 x 3 cells.
size_t ReferenceCount(const SScene& s) {
  std::unordered_map<int64_t, std::vector<uint32_t>> cells;
  auto key = [](int64_t cx, int64_t cy) { return cx * 1000003 + cy; };
  for (size_t i = 0; i < s.x.size(); ++i)
    cells[key(int64_t(s.x[i] / 6), int64_t(s.y[i] / 6))].push_back(uint32_t(i));
  size_t n = 0;
  for (size_t i = 0; i < s.x.size(); ++i) {
    const int64_t cx = int64_t(s.x[i] / 6), cy = int64_t(s.y[i] / 6);
    for (int64_t dy = -1; dy <= 1; ++dy)
      for (int64_t dx = -1; dx <= 1; ++dx) {
        auto it = cells.find(key(cx + dx, cy + dy));
        if (it == cells.end()) continue;
        for (uint32_t j : it->second)
          if (j > i && Touch(s, i, j)) ++n;
      }
  }
  return n;
}

using Clock = std::chrono::steady_clock;
double Us(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double d : v) sum += d;
  return v.empty() ? 0 : sum / double(v.size());
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

void Check(const char* who, size_t got, size_t want) {
  if (got == want) return;
  std::fprintf(stderr, "%s: %zu pairs, the reference finds %zu\n", who, got, want);
  std::exit(1);
}

int g_nFrames = 60;

struct STimes {
  std::vector<double> statics, moving;
};

orv::detail::SAabbTreeDef g_Def;

void RunTree(SScene s, const std::vector<size_t>& refs, STimes& t, double& movedShare) {
  std::vector<orv::IndexPair> pairs;
  std::unique_ptr<orv::IBroadPhase> tree;
  const auto t0 = Clock::now();
  tree = orv::detail::CreateAabbTree(g_Def);
  tree->FindPairs(s.x, s.y, {}, pairs);
  t.statics.push_back(Us(t0, Clock::now()));
  Check("tree static", pairs.size(), refs[0]);
  int64_t moved = 0;
  for (int f = 1; f <= g_nFrames; ++f) {
    Step(s);
    const auto a = Clock::now();
    tree->FindPairs(s.x, s.y, {}, pairs);
    t.moving.push_back(Us(a, Clock::now()));
    Check("tree moving", pairs.size(), refs[f]);
    moved += orv::detail::GetAabbTreeStats(*tree).nMoved;
  }
  movedShare = double(moved) / (double(g_nFrames) * double(s.x.size()));
}

#ifdef ORV_BENCH_CHIPMUNK
struct SBall {
  const SScene* scene;
  uint32_t i;
};
cpBB BallBB(void* obj) {
  const SBall* b = static_cast<const SBall*>(obj);
  const float x = b->scene->x[b->i], y = b->scene->y[b->i];
  return cpBBNew(x - kRadius, y - kRadius, x + kRadius, y + kRadius);
}
cpVect BallVelocity(void* obj) {
  const SBall* b = static_cast<const SBall*>(obj);
  return cpv(b->scene->vx[b->i], b->scene->vy[b->i]);
}
struct SCount {
  const SScene* scene;
  size_t n;
};
cpCollisionID CountPair(void* a, void* b, cpCollisionID id, void* data) {
  SCount* c = static_cast<SCount*>(data);
  const uint32_t i = static_cast<SBall*>(a)->i, j = static_cast<SBall*>(b)->i;
  if (Touch(*c->scene, std::min(i, j), std::max(i, j))) ++c->n;
  return id;
}

void RunChipmunk(SScene s, const std::vector<size_t>& refs, STimes& t) {
  std::vector<SBall> balls(s.x.size());
  for (size_t i = 0; i < balls.size(); ++i) balls[i] = {&s, uint32_t(i)};
  SCount count{&s, 0};
  const auto t0 = Clock::now();
  cpSpatialIndex* index = cpBBTreeNew(BallBB, nullptr);
  cpBBTreeSetVelocityFunc(index, BallVelocity);
  for (SBall& b : balls) cpSpatialIndexInsert(index, &b, b.i);
  cpSpatialIndexReindexQuery(index, CountPair, &count);
  t.statics.push_back(Us(t0, Clock::now()));
  Check("cpBBTree static", count.n, refs[0]);
  for (int f = 1; f <= g_nFrames; ++f) {
    Step(s);
    count.n = 0;
    const auto a = Clock::now();
    cpSpatialIndexReindexQuery(index, CountPair, &count);
    t.moving.push_back(Us(a, Clock::now()));
    Check("cpBBTree moving", count.n, refs[f]);
  }
  cpSpatialIndexFree(index);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const size_t maxN = argc > 2 ? size_t(std::atoll(argv[2])) : 100000;
  if (argc > 3) g_Def.fMargin = float(std::atof(argv[3]));
  if (argc > 4) g_Def.fLookAhead = float(std::atof(argv[4]));
  if (argc > 5) g_nFrames = std::max(1, std::atoi(argv[5]));
  std::printf("%8s %-10s %12s %12s %12s %10s\n", "N", "method", "static_us", "moving_us",
              "moving_mean", "moved");
  for (size_t n : {size_t(1000), size_t(10000), size_t(100000)}) {
    if (n > maxN) break;
    const SScene start = GameLayout(n);
    std::vector<size_t> refs;
    SScene s = start;
    refs.push_back(ReferenceCount(s));
    for (int f = 1; f <= g_nFrames; ++f) {
      Step(s);
      refs.push_back(ReferenceCount(s));
    }
    STimes tree, chip;
    double moved = 0;
    const int r = n >= 100000 ? std::max(1, rounds / 2) : rounds;
    for (int k = 0; k < r; ++k) {
      RunTree(start, refs, tree, moved);
#ifdef ORV_BENCH_CHIPMUNK
      RunChipmunk(start, refs, chip);
#endif
    }
    std::printf("%8zu %-10s %12.1f %12.1f %12.1f %9.1f%%\n", n, "tree", Median(tree.statics),
                Median(tree.moving), Mean(tree.moving), 100 * moved);
#ifdef ORV_BENCH_CHIPMUNK
    std::printf("%8zu %-10s %12.1f %12.1f %12.1f\n", n, "cpBBTree", Median(chip.statics),
                Median(chip.moving), Mean(chip.moving));
    std::printf("%8zu %-10s %12.2f %12.2f %12.2f\n", n, "ratio",
                Median(tree.statics) / Median(chip.statics),
                Median(tree.moving) / Median(chip.moving), Mean(tree.moving) / Mean(chip.moving));
#endif
    std::printf("%8zu pairs at the first call: %zu\n", n, refs[0]);
    std::fflush(stdout);
  }
  return 0;
}
