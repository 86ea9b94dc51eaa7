// The uniform grid: circles counted into square cells at least as wide as the largest pair
// reach, in row order, so that the circles of any run of neighbouring cells in one row lie
// next to each other. Each circle is then tested against two contiguous runs: the rest of its
// own cell and the cell to its right, and the three cells below it. Every pair is met once.
//
// Cell widths: 2 * max radius * 65/64. Touching centres are less than 2 * max radius apart
// exactly (see Circles.h); the 1/64 covers the rounding of the cell coordinate (at most 16384
// cells along an axis), so touching circles always lie in the same or neighbouring cells. A scene too wide for at most max(4n, 4096) such cells gets wider cells.
#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "broadphase/Circles.h"
#include "broadphase/Methods.h"
#include "broadphase/PairKernel.h"

namespace orv::detail {

namespace {

constexpr double kMaxCellsPerAxis = 16384;

struct CGrid {
  float originX = 0, originY = 0, inv = 1;
  uint32_t width = 1, height = 1;  // cells along x and y
  uint32_t stride = 2;             // width + an empty column closing each row
};

CGrid LayOut(const CPackedCircles& c) {
  CGrid g;
  double cell = 2.0 * c.maxRadius * (65.0 / 64.0);
  const double spanX = static_cast<double>(c.maxX) - c.minX, spanY = static_cast<double>(c.maxY) - c.minY;
  const double maxCells = std::max(4.0 * static_cast<double>(c.n), 4096.0);
  double w = std::floor(spanX / cell) + 1, h = std::floor(spanY / cell) + 1;
  while ((w + 1) * (h + 1) > maxCells || w > kMaxCellsPerAxis || h > kMaxCellsPerAxis) {
    cell *= 1.25;
    w = std::floor(spanX / cell) + 1, h = std::floor(spanY / cell) + 1;
  }
  g.originX = c.minX;
  g.originY = c.minY;
  g.inv = static_cast<float>(1.0 / cell);
  g.width = static_cast<uint32_t>(w);
  g.height = static_cast<uint32_t>(h);
  g.stride = g.width + 1;
  return g;
}

// Cell of a centre: monotone in each coordinate, clamped to the grid.
inline uint32_t CellOf(const CGrid& g, float x, float y) {
  const uint32_t cx = std::min(static_cast<uint32_t>((x - g.originX) * g.inv), g.width - 1);
  const uint32_t cy = std::min(static_cast<uint32_t>((y - g.originY) * g.inv), g.height - 1);
  return cy * g.stride + cx;
}

// CellOf for n centres, eight at a time: the same float operations, so the same cells.
__attribute__((target("avx2"))) void CellsAvx2(const CGrid& g, const float* x, const float* y, size_t n,
                                               uint32_t* cell) {
  const __m256 ox = _mm256_set1_ps(g.originX), oy = _mm256_set1_ps(g.originY), inv = _mm256_set1_ps(g.inv);
  const __m256i wMax = _mm256_set1_epi32(static_cast<int>(g.width - 1));
  const __m256i hMax = _mm256_set1_epi32(static_cast<int>(g.height - 1));
  const __m256i stride = _mm256_set1_epi32(static_cast<int>(g.stride));
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    // Centres lie at or above the origin, so the truncated values are not negative.
    const __m256i cx = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(x + k), ox), inv));
    const __m256i cy = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(y + k), oy), inv));
    const __m256i c =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_min_epi32(cy, hMax), stride), _mm256_min_epi32(cx, wMax));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cell + k), c);
  }
  for (; k < n; ++k) cell[k] = CellOf(g, x[k], y[k]);
}

// Returns the candidate pairs tested.
template <class Kernel, bool kUniform>
int64_t TestCells(const CGrid& g, const CPackedCircles& s, const uint32_t* start, std::vector<IndexPair>& pairs) {
  const float reach2 = UniformReach2(s.radius);
  const float *x = s.x.data(), *y = s.y.data(), *r = s.r.data();
  const uint32_t* id = s.id.data();
  const uint32_t stride = g.stride;
  int64_t candidates = 0;
  for (size_t k = 0; k < s.n; ++k) {
    const uint32_t c = CellOf(g, x[k], y[k]);
    const CProbe p{x[k], y[k], r[k], id[k], reach2};
    const uint32_t endA = start[c + 2];
    Kernel::template TestRun<kUniform>(p, x + k + 1, y + k + 1, r + k + 1, id + k + 1, endA - k - 1, pairs);
    const uint32_t b0 = start[c + stride - 1], b1 = start[c + stride + 2];
    Kernel::template TestRun<kUniform>(p, x + b0, y + b0, r + b0, id + b0, b1 - b0, pairs);
    candidates += (endA - k - 1) + (b1 - b0);
  }
  return candidates;
}

// The output of one call written through a pointer: `pairs` is sized ahead and cut to the
// pairs written when the writer goes.
class CPairOut {
 public:
  CPairOut(std::vector<IndexPair>& pairs, size_t guess) : m_pairs(pairs) {
    m_pairs.resize(std::max<size_t>(guess, 256));
  }
  ~CPairOut() { m_pairs.resize(m_nCount); }
  CPairOut(const CPairOut&) = delete;
  CPairOut& operator=(const CPairOut&) = delete;
  // Room for at least nMore pairs after the ones committed.
  IndexPair* Reserve(size_t nMore) {
    if (m_pairs.size() - m_nCount < nMore) m_pairs.resize(std::max(m_nCount + nMore, 2 * m_pairs.size()));
    return m_pairs.data() + m_nCount;
  }
  void Commit(const IndexPair* pEnd) { m_nCount = static_cast<size_t>(pEnd - m_pairs.data()); }

 private:
  std::vector<IndexPair>& m_pairs;
  size_t m_nCount = 0;
};

// Lanes of the eight circles from j on that touch the probe (px, py) and lie before `end`.
__attribute__((target("avx2"), always_inline)) inline unsigned Block8(const float* x, const float* y, __m256 px,
                                                                      __m256 py, __m256 reach2, uint32_t j,
                                                                      uint32_t end) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(x + j), px);
  const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(y + j), py);
  const __m256 d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
  const __m256i left = _mm256_set1_epi32(static_cast<int>(end) - static_cast<int>(j));
  const __m256 valid = _mm256_castsi256_ps(_mm256_cmpgt_epi32(left, lanes));
  return static_cast<unsigned>(_mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(d2, reach2, _CMP_LT_OQ), valid)));
}

// The blocks of [j, end) after the fixed ones, each written at once.
__attribute__((target("avx2"))) void RestAvx2(const CPackedCircles& s, __m256 px, __m256 py, __m256 reach2,
                                              uint32_t probe, uint32_t j, uint32_t end, CPairOut& out) {
  for (; j < end; j += 8) {
    unsigned bits = Block8(s.x.data(), s.y.data(), px, py, reach2, j, end);
    IndexPair* o = out.Reserve(8);
    while (bits) {
      *o++ = MakePair(probe, s.id[j + static_cast<unsigned>(__builtin_ctz(bits))]);
      bits &= bits - 1;
    }
    out.Commit(o);
  }
}

// Equal radii with AVX2: per circle a fixed three blocks (the first 8 of its own run, the first
// 16 of the run below), whose hits are written in one loop; the rare longer runs go on block
// by block. Fewer mispredicted branches than a loop per run.
// cell[p] is the cell of sorted circle p.
// Returns the candidate pairs tested.
__attribute__((target("avx2"))) int64_t TestCellsUniformAvx2(const CGrid& g, const CPackedCircles& s,
                                                             const uint32_t* cell, const uint32_t* start,
                                                             CPairOut& out) {
  const float *x = s.x.data(), *y = s.y.data();
  const uint32_t* id = s.id.data();
  const uint32_t stride = g.stride;
  const __m256 reach2 = _mm256_set1_ps(UniformReach2(s.radius));
  const uint32_t n = static_cast<uint32_t>(s.n);
  int64_t candidates = 0;
  for (uint32_t p = 0; p < n; ++p) {
    const uint32_t c = cell[p];
    const uint32_t e1 = start[c + 2], b2 = start[c + stride - 1], e2 = start[c + stride + 2];
    candidates += (e1 - p - 1) + (e2 - b2);
    const __m256 px = _mm256_set1_ps(x[p]), py = _mm256_set1_ps(y[p]);
    const uint32_t probe = id[p];
    uint32_t bits = Block8(x, y, px, py, reach2, p + 1, e1) | Block8(x, y, px, py, reach2, b2, e2) << 8 |
                    Block8(x, y, px, py, reach2, b2 + 8, e2) << 16;
    IndexPair* o = out.Reserve(24);
    // The first hit is written whether there is one or not (bit 24 stands for none and points
    // at p itself), so a circle with at most one hit takes no branch that depends on its hits.
    const uint32_t base[4] = {p + 1, b2, b2 + 8, p};
    const unsigned first = static_cast<unsigned>(__builtin_ctz(bits | 1u << 24));
    *o = MakePair(probe, id[base[first >> 3] + (first & 7)]);
    o += bits != 0;
    bits &= bits - 1;
    while (bits) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(bits));
      *o++ = MakePair(probe, id[base[k >> 3] + (k & 7)]);
      bits &= bits - 1;
    }
    out.Commit(o);
    if (e1 > p + 9) RestAvx2(s, px, py, reach2, probe, p + 9, e1, out);
    if (e2 > b2 + 16) RestAvx2(s, px, py, reach2, probe, b2 + 16, e2, out);
  }
  return candidates;
}

class CUniformGrid final : public CCountingMethod {
 public:
  explicit CUniformGrid(Isa isa) : m_bAvx2(isa == Isa::Best && HasAvx2()) {}

  void FindPairs(std::span<const float> x, std::span<const float> y, std::span<const float> r,
                 std::vector<IndexPair>& pairs) override {
    CheckSizes(x, y, r, pairs);
    m_llCandidates = 0;
    // Every circle pairable (the common case): sorted straight from the call's arrays.
    CSource src{x.data(), y.data(), r.empty() ? nullptr : r.data(), nullptr};
    if (!m_circles.Bound(x, y, r)) {
      m_circles.Pack(x, y, r);
      src = {m_circles.x.data(), m_circles.y.data(), m_circles.r.data(), m_circles.id.data()};
    }
    const size_t n = m_circles.n;
    if (n < 2 || m_circles.maxRadius == 0.0f) return;  // radii all 0: no sum of them squares above 0
    const CGrid g = LayOut(m_circles);
    Sort(g, src);
    if (m_bAvx2 && m_sorted.uniformRadius) {
      // A new instance guesses from the room the caller's vector already has.
      CPairOut out(pairs, m_bCalled ? m_nLastPairs + m_nLastPairs / 8 : pairs.capacity());
      // The cells again, from the sorted centres in order: cheaper than scattering them too.
      CellsAvx2(g, m_sorted.x.data(), m_sorted.y.data(), n, m_cell.data());
      m_llCandidates = TestCellsUniformAvx2(g, m_sorted, m_cell.data(), m_start.data(), out);
    } else {
      RunBest(m_bAvx2, m_sorted.uniformRadius, [&]<class Kernel, bool kUniform>() {
        m_llCandidates = TestCells<Kernel, kUniform>(g, m_sorted, m_start.data(), pairs);
      });
    }
    m_nLastPairs = pairs.size();
    m_bCalled = true;
  }

 private:
  // The pairable circles to sort: r null when every radius is m_circles.radius, id null when
  // the k-th circle is the caller's k-th.
  struct CSource {
    const float *x, *y, *r;
    const uint32_t* id;
  };

  // Counting sort of the circles into m_sorted by cell; m_start[c] is the first entry of cell c,
  // for every cell of the grid with its closing column and an empty row below it. Equal radii
  // are not copied.
  void Sort(const CGrid& g, const CSource& src) {
    const size_t n = m_circles.n;
    const size_t cells = static_cast<size_t>(g.height + 1) * g.stride;
    m_cell.resize(n);
    m_start.assign(cells + 1, 0);
    if (m_bAvx2)
      CellsAvx2(g, src.x, src.y, n, m_cell.data());
    else
      for (size_t k = 0; k < n; ++k) m_cell[k] = CellOf(g, src.x[k], src.y[k]);
    for (size_t k = 0; k < n; ++k) ++m_start[m_cell[k]];
    uint32_t sum = 0;
    for (size_t c = 0; c < cells; ++c) m_start[c] = sum += m_start[c];
    m_start[cells] = static_cast<uint32_t>(n);
    m_sorted.Resize(n);
    m_sorted.uniformRadius = m_circles.uniformRadius;
    m_sorted.radius = m_circles.radius;
    if (m_sorted.uniformRadius) std::fill_n(m_sorted.r.begin(), n, m_sorted.radius);
    if (src.id)
      Scatter<true>(src);
    else if (m_sorted.uniformRadius)
      Scatter<false, false>(src);
    else
      Scatter<false, true>(src);
  }

  // Backwards, so that each cell keeps its circles in the caller's order and m_start ends at the
  // first entry of each cell.
  template <bool kIds, bool kRadii = true>
  void Scatter(const CSource& src) {
    for (size_t k = m_circles.n; k-- > 0;) {
      const uint32_t at = --m_start[m_cell[k]];
      m_sorted.x[at] = src.x[k];
      m_sorted.y[at] = src.y[k];
      if constexpr (kRadii) m_sorted.r[at] = src.r[k];
      m_sorted.id[at] = kIds ? src.id[k] : static_cast<uint32_t>(k);
    }
  }

  bool m_bAvx2;
  CPackedCircles m_circles, m_sorted;
  std::vector<uint32_t> m_cell, m_start;
  bool m_bCalled = false;
  size_t m_nLastPairs = 0;  // pairs of the last call: the first guess of this call's
};

}  // namespace

std::unique_ptr<IBroadPhase> CreateUniformGrid(Isa isa) { return std::make_unique<CUniformGrid>(isa); }

}  // namespace orv::detail
