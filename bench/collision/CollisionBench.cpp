// One collision pass over N balls laid out as the ball world lays them out (the 15-bit
// generator from state 1, the world's ranges), in these forms:
//   Mode/<name>/N  the pass of each row of the mode table (its short name), through the pass
//                  contract on the calling thread: what a new mode is measured by first
//   Clustering/N   the clustering pass (CRDC::Run: RecursiveClustering(balls, X, Y))
//   BruteForce/N   the brute-force pass (CBruteForcePass::Run): the pair test of all pairs
//   ClusteringAgainstBruteForce/N  both passes alternately in each iteration, each timed on
//                  its own (thread CPU time): medians, fastest passes and their ratios
//   BruteForcePlain/N  the same through the plain loop that the packed pair test replaced
//                  (CRDC's own, which the tests keep as the reference): the brute force
//                  that the clustering's early speed figures were stated against
//   Grid/N         CUniformGrid::FindContacts(balls): the game's uniform-grid mode (the
//                  kernels the processor runs best: AVX-512 where it has them; over a pool of
//                  one thread beside the calling one where the processor runs two at once,
//                  which a large enough group splits its phases between)
//   GridOneThread/N  the same on one thread: the yardstick of the two-thread pass
//   GridAvx2/N     the same as Grid with the AVX2 kernels
//   PlainGrid/N    the yardstick of the grid: counting sort into 6-unit cells, each ball
//                  against its own cell and four forward neighbours, positions read through
//                  the ball pointers, one scalar test per pair, the same marks as Grid
//   Packed/N       the floor of the pair test: the vector kernel counting the pairs i < j
//                  closer than 6.0 over packed positions, nothing else
//   ReadBalls/N    the floor of every pass: position, mark and partner of each ball read
//                  through the group, nothing else
//   BareLoop/N     only the n² distances between the same balls' positions, read through
//                  the same ball pointers (scalar, with the root)
//   BareLoopPacked/N  the same distances from a packed copy of the positions
//   Answers/N/F    the ball world's loop before each pass, after F frames of loop and grid
//                  pass (0: the balls as laid out; 600: a crowded field settled, most
//                  velocities below the smallest normal float): each ball moved, its contact
//                  answered, its mark cleared, in group order, without the drawing. Four
//                  forms alternate in every iteration, each timed on its own (thread CPU time,
//                  medians): the world's (the ball's state in locals, the response inline),
//                  the plain one (CBall_Object::Move on the ball, then the response as first
//                  written, on the balls' fields), moving alone (the no-collision mode) and
//                  the world's with the SSE2 code for velocities below 2^-127
//   BruteForceAgainstGrid/N  one brute-force and one grid pass over the same balls in every
//                  iteration, each timed on its own (wall time): medians and their ratio
//   GridGrowth     one grid pass over 100000 balls and one over 10000 in every iteration,
//                  each from cold caches (wall time): medians and their ratio
// Counters per pass: Calls and Collisions as the game shows them (Packed: pairs tested and
// found), TimePerCall, and the heap allocations of one pass: ClusterArrays (new blocks: one
// per clustering level) and OtherAllocs (everything else: operator new and growth of an
// existing block). The working storage of the pair test and of the grid grows on the first
// pass and is reused; it comes from malloc and is not counted here.
// Marks are cleared before every pass, outside the timed region, as the world does per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "game/collision/BallRandom.h"
#include "game/collision/BruteForcePass.h"
#include "game/collision/Modes.h"
#include "game/collision/CollisionResponse.h"
#include "game/collision/RDC.h"
#include "game/collision/UniformGrid.h"
#include "tests/collision/PlainResponse.h"

namespace {

int64_t g_nNewCalls = 0;
int64_t g_nArrayNewBlocks = 0;
int64_t g_nArrayGrowths = 0;

void* CountingRealloc(void* block, size_t bytes) {
  if (bytes != 0) ++(block ? g_nArrayGrowths : g_nArrayNewBlocks);
  return std::realloc(block, bytes);
}

}  // namespace

void* operator new(size_t bytes) {
  ++g_nNewCalls;
  if (void* p = std::malloc(bytes ? bytes : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t bytes) { return operator new(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
  ++g_nNewCalls;
  return std::malloc(bytes ? bytes : 1);
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return operator new(bytes, std::nothrow); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// N balls of the game's 1200 x 900 field, created in the world's order of draws.
class Balls {
 public:
  explicit Balls(int n) {
    CBallRandom rnd;
    for (int i = 0; i < n; ++i) {
      CBall_Object* b = new CBall_Object;
      b->SetPosition(rnd.FieldPosition(CVector2D(1200.0f, 900.0f)));
      const float vy = rnd.Range(-50.0f, 50.0f);
      const float vx = rnd.Range(-50.0f, 50.0f);
      b->SetVelocity(CVector2D(vx, vy));
      m_group.Add(b);
    }
  }
  ~Balls() {
    for (int32_t i = 0; i < m_group.GetSize(); ++i) m_group.GetAt(i)->Release();
  }
  void ClearMarks() {
    for (int32_t i = 0; i < m_group.GetSize(); ++i) m_group.GetAt(i)->SetColliding(false);
  }
  CBallArray* Group() { return &m_group; }

 private:
  CBallArray m_group;
};

// The pool that Grid/N and the grid's other default forms run on: one thread beside the
// calling one where the processor runs two at once.
IPartRunner& DefaultGridRunner() {
  static CPartPool s_pool(SPartPoolDef{std::thread::hardware_concurrency() >= 2 ? 1 : 0});
  return s_pool;
}

// One pass through the pass contract: its counters and allocations, then its time per pass.
void RunPass(benchmark::State& state, IBroadPhasePass& pass) {
  const int n = static_cast<int>(state.range(0));
  Balls balls(n);

  // One counted pass: its counters and allocations.
  balls.ClearMarks();
  const int64_t newBefore = g_nNewCalls;
  orv::g_pfnArrayRealloc = &CountingRealloc;
  g_nArrayNewBlocks = g_nArrayGrowths = 0;
  SPassCounts counts;
  if (!pass.Run(*balls.Group(), CallingThread(), counts)) state.SkipWithError("refused");
  orv::g_pfnArrayRealloc = &std::realloc;
  const int64_t otherAllocs = (g_nNewCalls - newBefore) + g_nArrayGrowths;
  const int64_t clusterArrays = g_nArrayNewBlocks;
  const double calls = static_cast<double>(counts.llCalls);
  const double collisions = static_cast<double>(counts.llCollisions);

  for (auto _ : state) {
    state.PauseTiming();
    balls.ClearMarks();
    counts = SPassCounts{};
    state.ResumeTiming();
    benchmark::DoNotOptimize(pass.Run(*balls.Group(), CallingThread(), counts));
  }
  state.counters["Calls"] = calls;
  state.counters["Collisions"] = collisions;
  state.counters["TimePerCall"] =
      benchmark::Counter(calls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["ClusterArrays"] = static_cast<double>(clusterArrays);
  state.counters["OtherAllocs"] = static_cast<double>(otherAllocs);
}

// Thread CPU time in microseconds: preemption by other programs does not count.
double ThreadMicros() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec * 1e-3;
}

// One clustering pass and one brute-force pass over the same balls in every iteration, each
// timed on its own: their ratio within one run, which load from other programs moves far
// less than the ratio of two benchmarks run one after the other.
void ClusteringAgainstBruteForce(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Balls balls(n);
  const std::unique_ptr<IBroadPhasePass> passes[2] = {std::make_unique<CRDC>(), std::make_unique<CBruteForcePass>()};
  std::vector<double> times[2];
  for (auto _ : state) {
    for (int m = 0; m < 2; ++m) {
      state.PauseTiming();
      balls.ClearMarks();
      SPassCounts counts;
      state.ResumeTiming();
      const double t0 = ThreadMicros();
      benchmark::DoNotOptimize(passes[m]->Run(*balls.Group(), CallingThread(), counts));
      times[m].push_back(ThreadMicros() - t0);
    }
  }
  for (std::vector<double>& t : times) std::sort(t.begin(), t.end());
  const auto median = [](const std::vector<double>& t) { return t.empty() ? 0.0 : t[t.size() / 2]; };
  const auto fastest = [](const std::vector<double>& t) { return t.empty() ? 0.0 : t.front(); };
  state.counters["ClusteringMedianUs"] = median(times[0]);
  state.counters["BruteForceMedianUs"] = median(times[1]);
  state.counters["RatioOfMedians"] = median(times[1]) > 0 ? median(times[0]) / median(times[1]) : 0.0;
  state.counters["RatioOfFastest"] = fastest(times[1]) > 0 ? fastest(times[0]) / fastest(times[1]) : 0.0;
}

// Wall-clock time in microseconds: a pass on two threads counts until both are done.
double WallMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec * 1e-3;
}

double Median(std::vector<double> t) {
  if (t.empty()) return 0.0;
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Passes of two forms alternating in every iteration, each timed on its own by wall clock:
// medians of each and the ratio of the first's median to the second's, within one run (the
// machine's speed changes from minute to minute; both forms see the same changes).
// prepare(0) and prepare(1) run untimed before each pass of the first and of the second form.
template <typename FPrepare, typename FFirst, typename FSecond>
void Alternate(benchmark::State& state, FPrepare prepare, FFirst first, FSecond second, const char* szFirst,
               const char* szSecond) {
  std::vector<double> times[2];
  for (auto _ : state) {
    prepare(0);
    double t0 = WallMicros();
    first();
    times[0].push_back(WallMicros() - t0);
    prepare(1);
    t0 = WallMicros();
    second();
    times[1].push_back(WallMicros() - t0);
  }
  const double m0 = Median(times[0]), m1 = Median(times[1]);
  state.counters[std::string(szFirst) + "MedianUs"] = m0;
  state.counters[std::string(szSecond) + "MedianUs"] = m1;
  state.counters["Ratio"] = m1 > 0 ? m0 / m1 : 0.0;
}

// A brute-force pass and a grid pass over the same N balls, the marks cleared before each.
void BruteForceAgainstGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Balls balls(n);
  CBruteForcePass brute;
  const auto grid = std::make_unique<CUniformGrid>();
  SPassCounts counts;
  Alternate(
      state, [&](int) { balls.ClearMarks(); },
      [&] { benchmark::DoNotOptimize(brute.Run(*balls.Group(), CallingThread(), counts)); },
      [&] { benchmark::DoNotOptimize(grid->FindContacts(balls.Group(), DefaultGridRunner())); }, "BruteForce", "Grid");
}

// A grid pass over 100000 balls and one over 10000 (each with its own grid): how the pass
// grows with N. Before each pass, as in the game, the marks are cleared (the ball world's loop
// does that before every pass, so the pass writes the mark of every ball in contact) and then
// 64 MB written, so that both passes start from caches as cold as the drawing leaves them
// (Grid/N runs each pass on the previous pass's state and caches: at 10000 the balls and the
// grid's storage stay in the second-level cache, which 100000 balls never fit).
void GridGrowth(benchmark::State& state) {
  Balls large(100000), small(10000);
  const auto gridLarge = std::make_unique<CUniformGrid>(), gridSmall = std::make_unique<CUniformGrid>();
  std::vector<char> flush(size_t{64} << 20);
  Alternate(
      state,
      [&](int form) {
        (form == 0 ? large : small).ClearMarks();
        for (size_t k = 0; k < flush.size(); k += 64) flush[k] = static_cast<char>(k);
        benchmark::DoNotOptimize(flush.data());
      },
      [&] { benchmark::DoNotOptimize(gridLarge->FindContacts(large.Group(), DefaultGridRunner())); },
      [&] { benchmark::DoNotOptimize(gridSmall->FindContacts(small.Group(), DefaultGridRunner())); }, "Grid100000",
      "Grid10000");
}

// The ball world's loop over the group, as CBallWorld::StepBall runs it: kForm 0 the world's,
// 1 the plain one, 2 moving alone. Each fetches ahead as the world does (the balls, and the
// partners half as far).
template <int kForm>
void StepBalls(CBallArray* group, float elapsed, CCollisionResponse& response) {
  CBall_Object* const* p = group->Data();
  const int n = group->GetSize();
  for (int i = 0; i < n; ++i) {
    if (i + 64 < n) __builtin_prefetch(p[i + 64]->GetHotFieldsAddress(), 1, 3);
    if (kForm != 2 && i + 32 < n && p[i + 32]->IsColliding() && p[i + 32]->GetPartner())
      __builtin_prefetch(p[i + 32]->GetPartner()->GetHotFieldsAddress(), 1, 3);
    CBall_Object* const b = p[i];
    if (kForm == 0) {
      CVector2D position = b->GetPosition(), velocity = b->m_vVelocity;
      CBall_Object::Move(position, velocity, elapsed);
      if (CBall_Object* const q = b->IsColliding() ? b->GetPartner() : nullptr)
        response.Respond(velocity, q->m_vVelocity, position, q->GetPosition());
      b->GetPosition() = position;
      b->m_vVelocity = velocity;
    } else {
      b->Move(elapsed);
      CBall_Object* const q = b->GetPartner();
      if (kForm == 1 && q && b->IsColliding())
        PlainRespond(b->m_vVelocity, q->m_vVelocity, b->GetPosition(), q->GetPosition());
    }
    b->SetColliding(false);
  }
}

void Answers(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int frames = static_cast<int>(state.range(1));
  const float elapsed = 1.0f / 120.0f;
  Balls balls(n);
  CUniformGrid grid;
  CCollisionResponse world;
  for (int f = 0; f < frames; ++f) {
    StepBalls<0>(balls.Group(), elapsed, world);
    grid.FindContacts(balls.Group());
  }
  if (frames == 0) grid.FindContacts(balls.Group());
  struct SState {
    CVector2D position, velocity;
    bool bMarked;
  };
  std::vector<SState> saved(static_cast<size_t>(n));
  int64_t belowNormal = 0;
  for (int i = 0; i < n; ++i) {
    CBall_Object* const b = balls.Group()->GetAt(i);
    saved[static_cast<size_t>(i)] = {b->GetPosition(), b->m_vVelocity, b->IsColliding()};
    belowNormal += std::fpclassify(b->m_vVelocity.x) == FP_SUBNORMAL;
  }
  const auto restore = [&] {
    for (int i = 0; i < n; ++i) {
      CBall_Object* const b = balls.Group()->GetAt(i);
      b->SetPosition(saved[static_cast<size_t>(i)].position);
      b->SetVelocity(saved[static_cast<size_t>(i)].velocity);
      b->SetColliding(saved[static_cast<size_t>(i)].bMarked);
    }
  };
  // In the game the pass and the drawing come between two such loops and leave little of the
  // balls in the caches: 64 MB written after each restore does the same here.
  std::vector<char> flush(size_t{64} << 20);
  // The fourth form is the world's with the two-lane code for tiny velocities.
  void (*const forms[4])(CBallArray*, float, CCollisionResponse&) = {&StepBalls<0>, &StepBalls<1>, &StepBalls<2>,
                                                                     &StepBalls<0>};
  CCollisionResponse responses[4] = {CCollisionResponse(), CCollisionResponse(), CCollisionResponse(),
                                     CCollisionResponse(ETinyKernel::Sse2)};
  std::vector<double> times[4];
  for (auto _ : state) {
    for (int m = 0; m < 4; ++m) {
      state.PauseTiming();
      restore();
      for (size_t k = 0; k < flush.size(); k += 64) flush[k] = static_cast<char>(k);
      benchmark::DoNotOptimize(flush.data());
      state.ResumeTiming();
      const double t0 = ThreadMicros();
      forms[m](balls.Group(), elapsed, responses[m]);
      times[m].push_back(ThreadMicros() - t0);
    }
  }
  const double worldUs = Median(times[0]), plain = Median(times[1]), sse2 = Median(times[3]);
  state.counters["WorldMedianUs"] = worldUs;
  state.counters["PlainMedianUs"] = plain;
  state.counters["MoveOnlyMedianUs"] = Median(times[2]);
  state.counters["PlainOverWorld"] = worldUs > 0 ? plain / worldUs : 0.0;
  state.counters["WorldSse2MedianUs"] = sse2;
  state.counters["Sse2OverWorld"] = worldUs > 0 ? sse2 / worldUs : 0.0;
  state.counters["VelocitiesBelowNormal"] = static_cast<double>(belowNormal) / n;
}

void Clustering(benchmark::State& state) {
  const auto pass = std::make_unique<CRDC>();
  RunPass(state, *pass);
}
void BruteForce(benchmark::State& state) {
  CBruteForcePass pass;
  RunPass(state, pass);
}
void BruteForcePlain(benchmark::State& state) {
  CBruteForcePass pass(SPairTestDef{std::numeric_limits<int32_t>::max()});
  RunPass(state, pass);
}
void ModePass(benchmark::State& state, const SCollisionMode* pMode) {
  const std::unique_ptr<IBroadPhasePass> pass = pMode->pfnMakePass();
  RunPass(state, *pass);
}

// The pass of a mode over balls that move by one frame (1/60 s, unanswered, off the timed
// region) before every iteration, as in the game: the methods that keep state between passes
// (sort and sweep, the AABB tree) work from the last frame's.
void ModeMovingPass(benchmark::State& state, const SCollisionMode* pMode) {
  const std::unique_ptr<IBroadPhasePass> pass = pMode->pfnMakePass();
  const int n = static_cast<int>(state.range(0));
  Balls balls(n);
  SPassCounts counts;
  pass->Run(*balls.Group(), CallingThread(), counts);
  int64_t llCalls = 0, llCollisions = 0, llPasses = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < n; ++i) balls.Group()->GetAt(i)->Move(1.0f / 60.0f);
    counts = SPassCounts{};
    state.ResumeTiming();
    benchmark::DoNotOptimize(pass->Run(*balls.Group(), CallingThread(), counts));
    llCalls += counts.llCalls, llCollisions += counts.llCollisions, ++llPasses;
  }
  state.counters["Calls"] = static_cast<double>(llCalls) / static_cast<double>(std::max<int64_t>(llPasses, 1));
  state.counters["Collisions"] =
      static_cast<double>(llCollisions) / static_cast<double>(std::max<int64_t>(llPasses, 1));
}

void BareLoop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Balls balls(n);
  CBall_Object* const* p = balls.Group()->Data();
  int64_t hits = 0;
  for (auto _ : state) {
    int32_t near = 0;
    for (int i = 0; i < n; ++i) {
      const CVector2D a = p[i]->GetPosition();
      for (int j = 0; j < n; ++j) near += (p[j]->GetPosition() - a).GetLength() < 6.0f;
    }
    benchmark::DoNotOptimize(near);
    hits = near;
  }
  state.counters["Pairs"] = static_cast<double>(n) * n;
  state.counters["Near"] = static_cast<double>(hits);
}

void BareLoopPacked(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Balls balls(n);
  std::vector<float> xs(n), ys(n);
  for (int i = 0; i < n; ++i) {
    xs[i] = balls.Group()->GetAt(i)->GetPosition().x;
    ys[i] = balls.Group()->GetAt(i)->GetPosition().y;
  }
  for (auto _ : state) {
    int32_t near = 0;
    for (int i = 0; i < n; ++i) {
      const float ax = xs[i], ay = ys[i];
      for (int j = 0; j < n; ++j) {
        const float dx = xs[j] - ax, dy = ys[j] - ay;
        near += std::sqrt(dx * dx + dy * dy) < 6.0f;
      }
    }
    benchmark::DoNotOptimize(near);
  }
  state.counters["Pairs"] = static_cast<double>(n) * n;
}

void Packed(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Balls balls(n);
  std::vector<float> xs(n + kPairScanPad, std::numeric_limits<float>::quiet_NaN()), ys = xs;
  for (int i = 0; i < n; ++i) {
    xs[i] = balls.Group()->GetAt(i)->GetPosition().x;
    ys[i] = balls.Group()->GetAt(i)->GetPosition().y;
  }
  const SPairKernels* kernels = PairKernels(EPairKernel::Auto);
  int64_t found = 0;
  for (auto _ : state) {
    found = kernels->pfnCountPairs(xs.data(), ys.data(), n);
    benchmark::DoNotOptimize(found);
  }
  state.counters["Calls"] = static_cast<double>(n) * (n - 1) / 2;
  state.counters["Collisions"] = static_cast<double>(found);
  state.SetLabel(kernels->szName);
}

void GridWith(benchmark::State& state, EPairKernel eKernel, IPartRunner& runner) {
  const int n = static_cast<int>(state.range(0));
  Balls balls(n);
  auto grid = std::make_unique<CUniformGrid>();
  if (!grid->SetPairKernel(eKernel)) {
    state.SkipWithError("the processor cannot run this kernel");
    return;
  }
  grid->FindContacts(balls.Group(), runner);  // warm-up: the storage grows once
  const int64_t newBefore = g_nNewCalls;
  grid->FindContacts(balls.Group(), runner);
  const int64_t otherAllocs = g_nNewCalls - newBefore;
  const double calls = static_cast<double>(grid->GetCalls()), collisions = static_cast<double>(grid->GetCollisions());
  for (auto _ : state) {
    state.PauseTiming();
    balls.ClearMarks();
    state.ResumeTiming();
    benchmark::DoNotOptimize(grid->FindContacts(balls.Group(), runner));
  }
  state.counters["Calls"] = calls;
  state.counters["Collisions"] = collisions;
  state.counters["CellSize"] = grid->GetCellSize();
  state.counters["OtherAllocs"] = static_cast<double>(otherAllocs);
  state.SetLabel(grid->GetPairKernelName());
}
void Grid(benchmark::State& state) { GridWith(state, EPairKernel::Auto, DefaultGridRunner()); }
void GridOneThread(benchmark::State& state) { GridWith(state, EPairKernel::Auto, CallingThread()); }
void GridAvx2(benchmark::State& state) { GridWith(state, EPairKernel::Avx2, DefaultGridRunner()); }

void ReadBalls(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Balls balls(n);
  CBall_Object* const* p = balls.Group()->Data();
  for (auto _ : state) {
    float sum = 0.0f;
    uintptr_t bits = 0;
    for (int i = 0; i < n; ++i) {
      if (i + 16 < n) __builtin_prefetch(p[i + 16]);
      sum += p[i]->GetPosition().x + p[i]->GetPosition().y;
      bits ^= reinterpret_cast<uintptr_t>(p[i]->GetPartner()) + p[i]->IsColliding();
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(bits);
  }
}

// The yardstick for the grid: a plain uniform grid (counting sort into 6-unit cells, own cell
// plus four forward neighbours, scalar tests).
class PlainGridPass {
 public:
  void Run(CBallArray* group) {
    const float kCell = 6.0f * 1.001f, kW = 1200.0f, kH = 840.0f;
    const int nx = static_cast<int>(kW / kCell), ny = static_cast<int>(kH / kCell);
    const float sx = nx / kW, sy = ny / kH;
    const int n = group->GetSize();
    m_start.assign(static_cast<size_t>(nx) * ny + 1, 0);
    m_cell.resize(n);
    m_sorted.resize(n);
    m_covered.assign(n, 0);
    auto axis = [](float f, int cells) { return !(f >= 0.0f) ? 0 : !(f < cells) ? cells - 1 : static_cast<int>(f); };
    for (int i = 0; i < n; ++i) {
      CBall_Object* b = group->GetAt(i);
      b->SetColliding(false);
      b->SetPartner(nullptr);
      const CVector2D v = b->GetPosition();
      m_cell[i] = axis((v.y - 60.0f) * sy, ny) * nx + axis(v.x * sx, nx);
      ++m_start[m_cell[i] + 1];
    }
    for (size_t c = 1; c < m_start.size(); ++c) m_start[c] += m_start[c - 1];
    m_cursor.assign(m_start.begin(), m_start.end() - 1);
    for (int i = 0; i < n; ++i) m_sorted[m_cursor[m_cell[i]]++] = i;
    m_tests = m_pairs = 0;
    for (int cy = 0; cy < ny; ++cy)
      for (int cx = 0; cx < nx; ++cx) {
        const int c = cy * nx + cx;
        for (int k = m_start[c]; k < m_start[c + 1]; ++k) {
          TestRange(group, k, k + 1, m_start[c + 1]);
          const int neighbours[4][2] = {{cx + 1, cy}, {cx - 1, cy + 1}, {cx, cy + 1}, {cx + 1, cy + 1}};
          for (const auto& nb : neighbours) {
            if (nb[0] < 0 || nb[0] >= nx || nb[1] >= ny) continue;
            const int d = nb[1] * nx + nb[0];
            TestRange(group, k, m_start[d], m_start[d + 1]);
          }
        }
      }
  }
  int64_t m_tests = 0, m_pairs = 0;

 private:
  void TestRange(CBallArray* group, int k, int begin, int end) {
    const int p = m_sorted[k];
    CBall_Object* a = group->GetAt(p);
    for (int m = begin; m < end; ++m) {
      ++m_tests;
      const int q = m_sorted[m];
      CBall_Object* b = group->GetAt(q);
      const CVector2D d = b->GetPosition() - a->GetPosition();
      if (d.x * d.x + d.y * d.y < 36.0f) {
        ++m_pairs;
        if (!m_covered[p]) {
          m_covered[p] = m_covered[q] = 1;
          a->SetColliding(true);
          a->SetPartner(b);
        } else if (!m_covered[q]) {
          m_covered[q] = 1;
          b->SetColliding(true);
          b->SetPartner(a);
        }
      }
    }
  }
  std::vector<int> m_start, m_cursor, m_cell, m_sorted;
  std::vector<uint8_t> m_covered;
};

void PlainGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Balls balls(n);
  PlainGridPass pass;
  pass.Run(balls.Group());
  for (auto _ : state) pass.Run(balls.Group());
  state.counters["Calls"] = static_cast<double>(pass.m_tests);
  state.counters["Collisions"] = static_cast<double>(pass.m_pairs);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {1000, 2000, 5000, 10000}) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}
void PackedSizes(benchmark::internal::Benchmark* b) {
  for (int n : {1000, 2000, 10000}) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}
void GridSizes(benchmark::internal::Benchmark* b) {
  for (int n : {1000, 2000, 10000, 100000}) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(Clustering)->Apply(Sizes);
BENCHMARK(BruteForce)->Apply(Sizes);
BENCHMARK(BruteForcePlain)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ClusteringAgainstBruteForce)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(Packed)->Apply(PackedSizes);
BENCHMARK(Grid)->Apply(GridSizes);
BENCHMARK(BruteForceAgainstGrid)->Arg(10000)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(GridGrowth)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(GridOneThread)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(GridAvx2)->Apply(GridSizes);
BENCHMARK(PlainGrid)->Apply(GridSizes);
BENCHMARK(ReadBalls)->Apply(GridSizes);
BENCHMARK(BareLoop)->Apply(Sizes);
BENCHMARK(BareLoopPacked)->Apply(Sizes);
BENCHMARK(Answers)->Args({100000, 0})->Args({100000, 600})->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Every row of the mode table; the brute force only up to 10000 balls (100000 take seconds).
// The rows that test, but brute force, also over moving balls.
const bool g_bModesRegistered = [] {
  for (const SCollisionMode& mode : CollisionModes()) {
    benchmark::internal::Benchmark* b =
        benchmark::RegisterBenchmark((std::string("Mode/") + mode.pszShortName).c_str(), &ModePass, &mode);
    if (std::string(mode.pszShortName) == "brute")
      b->Apply(Sizes);
    else
      b->Apply(GridSizes);
    if (std::string(mode.pszShortName) == "brute" || std::string(mode.pszShortName) == "none") continue;
    benchmark::RegisterBenchmark((std::string("ModeMoving/") + mode.pszShortName).c_str(), &ModeMovingPass, &mode)
        ->Apply(GridSizes);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
