// The floor grid: what a uniform grid costs on this machine when nothing but the grid is done.
// Positions are copied in cell order (a counting sort into 6-pixel cells, row by row), so the
// balls of a cell, of the cell and its right neighbour, and of the three cells below are each
// one contiguous run; each ball is tested against the rest of its own run and the run below,
// eight at a time with AVX2.
#include <immintrin.h>

#include <algorithm>

#include "bench/peers/PeerBench.h"

namespace peers {
namespace {

// 6-pixel cells over [0, 1200] x [0, 900]; a ball outside goes to the border cell (clamping
// never moves the cells of two touching balls further apart than neighbours). Every row has
// one empty cell at its end and one empty row follows the last, so the runs of a border cell
// never reach into another row's balls.
constexpr int kCols = 200, kRows = 150;
constexpr int kStride = kCols + 1;
constexpr int kCells = kStride * (kRows + 1);
// Spare floats after the packed positions: the vector kernel loads three blocks of 8 from a
// run's start without looking at its end.
constexpr size_t kPad = 24;

// floor(v / 6) clamped to 0 .. nMax, exact for every finite v of the field's scale: the product
// with 1/6 is off by one cell at most, and the exact multiples of 6 correct it.
inline int CellCoord(float v, int nMax) {
  int c = static_cast<int>(v * (1.0f / 6.0f));
  c += static_cast<float>(c + 1) * 6.0f <= v;
  c -= static_cast<float>(c) * 6.0f > v;
  return std::clamp(c, 0, nMax);
}

inline int CellOf(float x, float y) { return CellCoord(y, kRows - 1) * kStride + CellCoord(x, kCols - 1); }

void CellsScalar(const float* x, const float* y, size_t n, int* cell) {
  for (size_t i = 0; i < n; ++i) cell[i] = CellOf(x[i], y[i]);
}

// CellCoord of 8 values at once, the same operations.
__attribute__((target("avx2"), always_inline)) inline __m256i CellCoord8(__m256 v, int nMax) {
  const __m256 six = _mm256_set1_ps(6.0f);
  __m256i c = _mm256_cvttps_epi32(_mm256_mul_ps(v, _mm256_set1_ps(1.0f / 6.0f)));
  const __m256 up =
      _mm256_cmp_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(c, _mm256_set1_epi32(1))), six), v, _CMP_LE_OQ);
  c = _mm256_sub_epi32(c, _mm256_castps_si256(up));
  const __m256 down = _mm256_cmp_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(c), six), v, _CMP_GT_OQ);
  c = _mm256_add_epi32(c, _mm256_castps_si256(down));
  return _mm256_min_epi32(_mm256_max_epi32(c, _mm256_setzero_si256()), _mm256_set1_epi32(nMax));
}

__attribute__((target("avx2"))) void CellsAvx2(const float* x, const float* y, size_t n, int* cell) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i row = CellCoord8(_mm256_loadu_ps(y + i), kRows - 1);
    const __m256i col = CellCoord8(_mm256_loadu_ps(x + i), kCols - 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cell + i),
                        _mm256_add_epi32(_mm256_mullo_epi32(row, _mm256_set1_epi32(kStride)), col));
  }
  CellsScalar(x + i, y + i, n - i, cell + i);
}

// The packed balls and where the pairs go. Pairs are written through `out`; before a ball's
// tests there is room for at least kRoom more.
struct SPacked {
  const float* x;
  const float* y;
  const uint32_t* id;
  const int* cell;        // cell of each packed ball
  const uint32_t* start;  // first packed index of each cell; start[kCells] = n
  uint32_t n;
};
constexpr size_t kRoom = 24;

class CPairOut {
 public:
  // Starts with room for the last pass's count and an eighth more (the vector holds the last
  // pass's pairs): a moving scene seldom grows it, and little is filled that is then unused.
  explicit CPairOut(std::vector<orv::IndexPair>& pairs) : m_pairs(pairs) {
    const size_t n = m_pairs.size();
    m_pairs.resize(std::max<size_t>(n + n / 8, 256));
  }
  ~CPairOut() { m_pairs.resize(m_nCount); }
  // Room for at least nMore pairs after the ones written.
  orv::IndexPair* Reserve(size_t nMore) {
    if (m_pairs.size() - m_nCount < nMore) m_pairs.resize(std::max(m_nCount + nMore, 2 * m_pairs.size()));
    return m_pairs.data() + m_nCount;
  }
  void Commit(const orv::IndexPair* pEnd) { m_nCount = static_cast<size_t>(pEnd - m_pairs.data()); }

 private:
  std::vector<orv::IndexPair>& m_pairs;
  size_t m_nCount = 0;
};

// {min, max} without a branch: which of the two is smaller is a coin toss.
inline orv::IndexPair Ordered(uint32_t a, uint32_t b) {
  const uint32_t lo = std::min(a, b);
  return orv::IndexPair{lo, a ^ b ^ lo};
}

// The runs of packed ball p: the rest of its cell with its right neighbour [p + 1, e1), and the
// three cells below [b2, e2).
struct SRuns {
  uint32_t e1, b2, e2;
};
inline SRuns RunsOf(const SPacked& g, uint32_t p) {
  const int c = g.cell[p];
  return {g.start[c + 2], g.start[c + kStride - 1], g.start[c + kStride + 2]};
}

void PairsScalar(const SPacked& g, CPairOut& out) {
  constexpr float kLimit = 4.0f * kRadius * kRadius;
  for (uint32_t p = 0; p < g.n; ++p) {
    const SRuns r = RunsOf(g, p);
    orv::IndexPair* o = out.Reserve((r.e1 - p) + (r.e2 - r.b2));
    auto run = [&](uint32_t j0, uint32_t j1) {
      for (uint32_t j = j0; j < j1; ++j) {
        const float dx = g.x[j] - g.x[p];
        const float dy = g.y[j] - g.y[p];
        if (dx * dx + dy * dy < kLimit) *o++ = Ordered(g.id[p], g.id[j]);
      }
    };
    run(p + 1, r.e1);
    run(r.b2, r.e2);
    out.Commit(o);
  }
}

// Lanes of the 8 balls from j on that touch (xi, yi) and lie before `end`, as bits.
__attribute__((target("avx2"), always_inline)) inline unsigned Block(const SPacked& g, __m256 xi, __m256 yi, uint32_t j,
                                                                     uint32_t end) {
  const __m256 limit = _mm256_set1_ps(4.0f * kRadius * kRadius);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(g.x + j), xi);
  const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(g.y + j), yi);
  const __m256 d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
  const __m256i left = _mm256_set1_epi32(static_cast<int>(end) - static_cast<int>(j));
  const __m256 valid = _mm256_castsi256_ps(_mm256_cmpgt_epi32(left, lanes));
  return static_cast<unsigned>(_mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(d2, limit, _CMP_LT_OQ), valid)));
}

// The blocks of [j, end) after the fixed ones, each written at once.
__attribute__((target("avx2"))) void Rest(const SPacked& g, __m256 xi, __m256 yi, uint32_t idp, uint32_t j,
                                          uint32_t end, CPairOut& out) {
  for (; j < end; j += 8) {
    unsigned bits = Block(g, xi, yi, j, end);
    orv::IndexPair* o = out.Reserve(8);
    while (bits) {
      *o++ = Ordered(idp, g.id[j + static_cast<unsigned>(__builtin_ctz(bits))]);
      bits &= bits - 1;
    }
    out.Commit(o);
  }
}

// Per ball a fixed three blocks (the first 8 of its own run, the first 16 of the run below),
// whose hits are written in one loop; the rare longer runs go on block by block. Fewer
// mispredicted branches than a loop per run.
__attribute__((target("avx2"))) void PairsAvx2(const SPacked& g, CPairOut& out) {
  for (uint32_t p = 0; p < g.n; ++p) {
    const SRuns r = RunsOf(g, p);
    const __m256 xi = _mm256_set1_ps(g.x[p]);
    const __m256 yi = _mm256_set1_ps(g.y[p]);
    const uint32_t idp = g.id[p];
    uint32_t bits =
        Block(g, xi, yi, p + 1, r.e1) | Block(g, xi, yi, r.b2, r.e2) << 8 | Block(g, xi, yi, r.b2 + 8, r.e2) << 16;
    orv::IndexPair* o = out.Reserve(kRoom);
    // The first hit is written whether there is one or not (bit 24 stands for none and points
    // at p itself), so a ball with at most one hit takes no branch that depends on its hits.
    const uint32_t base[4] = {p + 1, r.b2, r.b2 + 8, p};
    const unsigned first = static_cast<unsigned>(__builtin_ctz(bits | 1u << 24));
    *o = Ordered(idp, g.id[base[first >> 3] + (first & 7)]);
    o += bits != 0;
    bits &= bits - 1;
    while (bits) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(bits));
      *o++ = Ordered(idp, g.id[base[k >> 3] + (k & 7)]);
      bits &= bits - 1;
    }
    out.Commit(o);
    if (r.e1 > p + 9) Rest(g, xi, yi, idp, p + 9, r.e1, out);
    if (r.e2 > r.b2 + 16) Rest(g, xi, yi, idp, r.b2 + 16, r.e2, out);
  }
}

class CFloorGrid final : public IPass {
 public:
  explicit CFloorGrid(bool bAvx2) : m_bAvx2(bAvx2) {}

  void Pass(const CScene& s, std::vector<orv::IndexPair>& pairs) override {
    const size_t n = s.Size();
    if (m_x.size() < n + kPad) {
      m_x.resize(n + kPad, 0.0f);
      m_y.resize(n + kPad, 0.0f);
      m_id.resize(n);
      m_cell.resize(n);
      m_packedCell.resize(n);
    }
    const auto cells = m_bAvx2 ? CellsAvx2 : CellsScalar;
    cells(s.x.data(), s.y.data(), n, m_cell.data());
    m_start.assign(kCells + 1, 0);
    for (size_t i = 0; i < n; ++i) ++m_start[m_cell[i]];
    uint32_t sum = 0;
    for (int c = 0; c < kCells; ++c) m_start[c] = sum += m_start[c];
    m_start[kCells] = sum;
    // Backwards, so that each cell keeps its balls in index order and m_start ends at the
    // first packed index of each cell.
    for (size_t i = n; i-- > 0;) {
      const uint32_t p = --m_start[m_cell[i]];
      m_x[p] = s.x[i];
      m_y[p] = s.y[i];
      m_id[p] = static_cast<uint32_t>(i);
    }
    // Again from the packed positions, in order: cheaper than a fourth scattered store.
    cells(m_x.data(), m_y.data(), n, m_packedCell.data());
    const SPacked g{m_x.data(), m_y.data(), m_id.data(), m_packedCell.data(), m_start.data(), static_cast<uint32_t>(n)};
    CPairOut out(pairs);
    if (m_bAvx2)
      PairsAvx2(g, out);
    else
      PairsScalar(g, out);
  }

 private:
  bool m_bAvx2;
  std::vector<float> m_x, m_y;
  std::vector<uint32_t> m_id, m_start;
  std::vector<int> m_cell, m_packedCell;
};

}  // namespace

bool FloorGridHasAvx2() { return __builtin_cpu_supports("avx2"); }

std::unique_ptr<IPass> MakeFloorGrid(bool bVector) {
  return std::make_unique<CFloorGrid>(bVector && FloorGridHasAvx2());
}

}  // namespace peers
