// The broad-phase library's methods on the game's ball layout, each through the installed
// header, against a floor grid in the same iteration (alternating which runs first, each timed
// on its own by the wall clock): medians of both and their ratio.
//
//   <Static|Moving>/<method>/<scene>/<N>
//     Static: a new instance and its first FindPairs (creation included), on the same table
//       every iteration. Moving: runs of 60 frames: the table as laid out and a new instance
//       (its first call untimed), then every circle moved one frame (1/60 s) before each timed
//       call, bouncing off the field's edges; the floor grid runs on the same moved table.
//     scene: game (the ball world's layout: the 15-bit generator from state 1, y in
//       [60, 899) then x in [1, 1199), velocities in [-50, 50) along y then x) or clumped (half
//       the circles so laid out, half in 20 dense discs at places from the same generator).
//     method: BruteForce, Clustering, UniformGrid, SortAndSweep, AabbTree (radius 3, no radii
//       given), Floor (the floor grid against itself, for the spread of the ratio);
//       ClusteringVsBruteForce (the clustering against the brute force instead of the floor).
//   Counters: us (the method's median), yardstick_us (the yardstick's median), ratio (us /
//   yardstick_us), pairs (the last call's). Every call's pair count is checked against the
//   yardstick's; a difference stops the benchmark with an error.
//
// The floor grid: positions already packed (SoA), counting sort into cells of 6 units with one
// empty column closing each row, each circle tested with AVX2 against two contiguous runs of
// the sorted circles (the rest of its cell and the cell to its right; the three cells below).
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <orv/BroadPhase.h>

namespace {

constexpr float kWidth = 1200, kHeight = 900, kStep = 1.0f / 60.0f;

class CBallRandom {
 public:
  int32_t Next() {
    m_nState = m_nState * 214013u + 2531011u;
    return static_cast<int32_t>((m_nState >> 16) & 0x7FFFu);
  }
  float Range(float lo, float hi) {
    const float f = static_cast<float>(static_cast<double>(lo) +
                                       static_cast<double>(Next()) * (static_cast<double>(hi) - lo) / 32767.0);
    return f < hi ? f : lo;
  }

 private:
  uint32_t m_nState = 1;
};

struct Scene {
  std::vector<float> x, y, vx, vy;
};

Scene MakeScene(size_t n, bool clumped) {
  CBallRandom rng;
  Scene s;
  const size_t spread = clumped ? n - n / 2 : n;
  for (size_t i = 0; i < spread; ++i) {
    const float y = rng.Range(60.0f, kHeight - 1.0f), x = rng.Range(1.0f, kWidth - 1.0f);
    s.x.push_back(x), s.y.push_back(y);
  }
  if (clumped) {
    // 20 discs, each of about 20 square units per circle: dense, most circles touching several.
    const size_t perClump = (n / 2 + 19) / 20;
    const float radius = std::sqrt(20.0f * static_cast<float>(perClump) / 3.14159265f);
    float cx = 0, cy = 0;
    for (size_t i = 0; i < n / 2; ++i) {
      if (i % perClump == 0)
        cy = rng.Range(60.0f + radius, kHeight - 1.0f - radius), cx = rng.Range(1.0f + radius, kWidth - 1.0f - radius);
      float dx, dy;
      do {
        dx = rng.Range(-radius, radius), dy = rng.Range(-radius, radius);
      } while (dx * dx + dy * dy > radius * radius);
      s.x.push_back(cx + dx), s.y.push_back(cy + dy);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const float vy = rng.Range(-50.0f, 50.0f), vx = rng.Range(-50.0f, 50.0f);
    s.vx.push_back(vx), s.vy.push_back(vy);
  }
  return s;
}

void Step(Scene& s) {
  for (size_t i = 0; i < s.x.size(); ++i) {
    s.x[i] += s.vx[i] * kStep, s.y[i] += s.vy[i] * kStep;
    if ((s.x[i] < 0 && s.vx[i] < 0) || (s.x[i] > kWidth && s.vx[i] > 0)) s.vx[i] = -s.vx[i];
    if ((s.y[i] < 0 && s.vy[i] < 0) || (s.y[i] > kHeight && s.vy[i] > 0)) s.vy[i] = -s.vy[i];
  }
}

class CFloorGrid {
 public:
  void FindPairs(const std::vector<float>& x, const std::vector<float>& y, std::vector<orv::IndexPair>& pairs) {
    pairs.clear();
    const size_t n = x.size();
    constexpr float kCell = 6.0f, kInv = 1.0f / kCell;
    const uint32_t width = static_cast<uint32_t>(kWidth / kCell) + 2,
                   height = static_cast<uint32_t>(kHeight / kCell) + 2;
    const uint32_t stride = width + 1, cells = (height + 1) * stride;
    m_cell.resize(n);
    m_start.assign(cells + 1, 0);
    m_x.resize(n + 8), m_y.resize(n + 8), m_id.resize(n + 8), m_sortedCell.resize(n);
    for (size_t i = 0; i < n; ++i) {
      // Circles a little outside the field (a bounce lags by a frame) go to the edge cells.
      const float fx = std::clamp(x[i] * kInv + 1.0f, 0.0f, static_cast<float>(width - 1));
      const float fy = std::clamp(y[i] * kInv + 1.0f, 0.0f, static_cast<float>(height - 1));
      m_cell[i] = static_cast<uint32_t>(fy) * stride + static_cast<uint32_t>(fx);
      ++m_start[m_cell[i]];
    }
    uint32_t sum = 0;
    for (uint32_t c = 0; c < cells; ++c) m_start[c] = sum += m_start[c];
    m_start[cells] = static_cast<uint32_t>(n);
    for (size_t i = n; i-- > 0;) {
      const uint32_t at = --m_start[m_cell[i]];
      m_x[at] = x[i], m_y[at] = y[i], m_id[at] = static_cast<uint32_t>(i), m_sortedCell[at] = m_cell[i];
    }
    const __m256 reach2 = _mm256_set1_ps(36.0f);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    auto run = [&](size_t k, const __m256& px, const __m256& py, uint32_t b, uint32_t e) {
      for (uint32_t j = b; j < e; j += 8) {
        const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(&m_x[j]), px);
        const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(&m_y[j]), py);
        const __m256 d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
        const __m256 inRun = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(e - j)), lane));
        unsigned bits =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(d2, reach2, _CMP_LT_OQ), inRun)));
        for (; bits; bits &= bits - 1) {
          const uint32_t a = m_id[k], b2 = m_id[j + static_cast<uint32_t>(__builtin_ctz(bits))];
          pairs.push_back(a < b2 ? orv::IndexPair{a, b2} : orv::IndexPair{b2, a});
        }
      }
    };
    for (size_t k = 0; k < n; ++k) {
      const uint32_t c = m_sortedCell[k];
      const __m256 px = _mm256_set1_ps(m_x[k]), py = _mm256_set1_ps(m_y[k]);
      run(k, px, py, static_cast<uint32_t>(k + 1), m_start[c + 2]);
      run(k, px, py, m_start[c + stride - 1], m_start[c + stride + 2]);
    }
  }

 private:
  std::vector<float> m_x, m_y;
  std::vector<uint32_t> m_id, m_cell, m_sortedCell, m_start;
};

// One side of a comparison: a library method, the floor grid, or nothing yet.
class CSide {
 public:
  explicit CSide(int method) : m_nMethod(method) { Renew(); }
  void Renew() {
    if (m_nMethod < 0)
      m_pFloor = std::make_unique<CFloorGrid>();
    else
      m_pMethod = orv::CreateBroadPhase(static_cast<orv::BroadPhaseMethod>(m_nMethod));
  }
  void FindPairs(const Scene& s, std::vector<orv::IndexPair>& pairs) {
    if (m_pFloor)
      m_pFloor->FindPairs(s.x, s.y, pairs);
    else
      m_pMethod->FindPairs(s.x, s.y, {}, pairs);
  }

 private:
  int m_nMethod;  // BroadPhaseMethod, or -1 for the floor grid
  std::unique_ptr<orv::IBroadPhase> m_pMethod;
  std::unique_ptr<CFloorGrid> m_pFloor;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Compare(benchmark::State& state, int method, int yardstick, bool moving, bool clumped) {
  const Scene laidOut = MakeScene(static_cast<size_t>(state.range(0)), clumped);
  Scene scene = laidOut;
  CSide subject(method), reference(yardstick);
  std::vector<orv::IndexPair> pairs, referencePairs;
  std::vector<double> times, referenceTimes;
  bool subjectFirst = true;
  int frame = 0;
  for (auto _ : state) {
    if (moving) {
      if (frame++ % 60 == 0) {
        state.PauseTiming();
        scene = laidOut;
        subject.Renew(), reference.Renew();
        subject.FindPairs(scene, pairs);
        reference.FindPairs(scene, referencePairs);
        state.ResumeTiming();
      }
      Step(scene);
    }
    double seconds[2];
    for (int turn = 0; turn < 2; ++turn) {
      const bool isSubject = (turn == 0) == subjectFirst;
      CSide& side = isSubject ? subject : reference;
      const auto start = std::chrono::steady_clock::now();
      if (!moving) side.Renew();
      side.FindPairs(scene, isSubject ? pairs : referencePairs);
      seconds[isSubject ? 0 : 1] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    subjectFirst = !subjectFirst;
    state.SetIterationTime(seconds[0]);
    times.push_back(seconds[0]), referenceTimes.push_back(seconds[1]);
    if (pairs.size() != referencePairs.size()) {
      state.SkipWithError(
          ("pairs " + std::to_string(pairs.size()) + ", yardstick " + std::to_string(referencePairs.size())).c_str());
      break;
    }
  }
  const double us = Median(times) * 1e6, yardstickUs = Median(referenceTimes) * 1e6;
  state.counters["us"] = us;
  state.counters["yardstick_us"] = yardstickUs;
  state.counters["ratio"] = yardstickUs > 0 ? us / yardstickUs : 0;
  state.counters["pairs"] = static_cast<double>(pairs.size());
}

}  // namespace

int main(int argc, char** argv) {
  const struct {
    const char* name;
    int method, yardstick;
    int64_t maxN;  // the n² methods stop where one call takes seconds
  } rows[] = {
      {"Floor", -1, -1, 100000},
      {"UniformGrid", int(orv::BroadPhaseMethod::UniformGrid), -1, 100000},
      {"SortAndSweep", int(orv::BroadPhaseMethod::SortAndSweep), -1, 100000},
      {"AabbTree", int(orv::BroadPhaseMethod::AabbTree), -1, 100000},
      {"Clustering", int(orv::BroadPhaseMethod::Clustering), -1, 10000},
      {"BruteForce", int(orv::BroadPhaseMethod::BruteForce), -1, 10000},
      {"ClusteringVsBruteForce", int(orv::BroadPhaseMethod::Clustering), int(orv::BroadPhaseMethod::BruteForce), 1000}};
  for (const bool moving : {false, true})
    for (const auto& row : rows)
      for (const bool clumped : {false, true}) {
        const std::string name =
            std::string(moving ? "Moving/" : "Static/") + row.name + (clumped ? "/clumped" : "/game");
        auto* b = benchmark::RegisterBenchmark(
            name.c_str(), [=](benchmark::State& s) { Compare(s, row.method, row.yardstick, moving, clumped); });
        for (int64_t n : {1000, 10000, 100000})
          if (n <= row.maxN) b->Arg(n);
        b->UseManualTime()->Unit(benchmark::kMicrosecond);
      }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
