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
// Spare floats after the packed positions: the vector kernel loads 8 at a time.
constexpr size_t kPad = 8;

// floor(v / 6) clamped to 0 .. nMax, exact for every finite v of the field's scale: the product
// with 1/6 is off by one cell at most, and the exact multiples of 6 correct it.
inline int CellCoord(float v, int nMax) {
  int c = static_cast<int>(v * (1.0f / 6.0f));
  c += static_cast<float>(c + 1) * 6.0f <= v;
  c -= static_cast<float>(c) * 6.0f > v;
  return std::clamp(c, 0, nMax);
}

inline void Emit(uint32_t a, uint32_t b, std::vector<orv::IndexPair>& pairs) {
  pairs.push_back(a < b ? orv::IndexPair{a, b} : orv::IndexPair{b, a});
}

struct SPacked {
  const float* x;
  const float* y;
  const uint32_t* id;
  const uint32_t* start;  // first packed index of each cell; start[kCells] = n
};

void PairsScalar(const SPacked& g, std::vector<orv::IndexPair>& pairs) {
  constexpr float kLimit = 4.0f * kRadius * kRadius;
  auto run = [&](uint32_t p, uint32_t j0, uint32_t j1) {
    for (uint32_t j = j0; j < j1; ++j) {
      const float dx = g.x[j] - g.x[p];
      const float dy = g.y[j] - g.y[p];
      if (dx * dx + dy * dy < kLimit) Emit(g.id[p], g.id[j], pairs);
    }
  };
  for (int c = 0; c < kStride * kRows; ++c) {
    const uint32_t b = g.start[c], e = g.start[c + 1];
    if (b == e) continue;
    const uint32_t e1 = g.start[c + 2];
    const uint32_t b2 = g.start[c + kStride - 1], e2 = g.start[c + kStride + 2];
    for (uint32_t p = b; p < e; ++p) {
      run(p, p + 1, e1);
      run(p, b2, e2);
    }
  }
}

__attribute__((target("avx2"), always_inline)) inline void RunAvx2(const SPacked& g, uint32_t p,
                                                                   uint32_t j0, uint32_t j1,
                                                                   std::vector<orv::IndexPair>& pairs) {
  const __m256 xi = _mm256_set1_ps(g.x[p]);
  const __m256 yi = _mm256_set1_ps(g.y[p]);
  const __m256 limit = _mm256_set1_ps(4.0f * kRadius * kRadius);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (uint32_t j = j0; j < j1; j += 8) {
    const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(g.x + j), xi);
    const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(g.y + j), yi);
    const __m256 d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
    const __m256 valid =
        _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(j1 - j)), lanes));
    unsigned bits = static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(d2, limit, _CMP_LT_OQ), valid)));
    while (bits) {
      Emit(g.id[p], g.id[j + __builtin_ctz(bits)], pairs);
      bits &= bits - 1;
    }
  }
}

__attribute__((target("avx2"))) void PairsAvx2(const SPacked& g, std::vector<orv::IndexPair>& pairs) {
  for (int c = 0; c < kStride * kRows; ++c) {
    const uint32_t b = g.start[c], e = g.start[c + 1];
    if (b == e) continue;
    const uint32_t e1 = g.start[c + 2];
    const uint32_t b2 = g.start[c + kStride - 1], e2 = g.start[c + kStride + 2];
    for (uint32_t p = b; p < e; ++p) {
      RunAvx2(g, p, p + 1, e1, pairs);
      RunAvx2(g, p, b2, e2, pairs);
    }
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
    }
    m_start.assign(kCells + 1, 0);
    for (size_t i = 0; i < n; ++i) {
      const int c = CellCoord(s.y[i], kRows - 1) * kStride + CellCoord(s.x[i], kCols - 1);
      m_cell[i] = c;
      ++m_start[c];
    }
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
    pairs.clear();
    const SPacked g{m_x.data(), m_y.data(), m_id.data(), m_start.data()};
    if (m_bAvx2)
      PairsAvx2(g, pairs);
    else
      PairsScalar(g, pairs);
  }

 private:
  bool m_bAvx2;
  std::vector<float> m_x, m_y;
  std::vector<uint32_t> m_id, m_start;
  std::vector<int> m_cell;
};

}  // namespace

bool FloorGridHasAvx2() { return __builtin_cpu_supports("avx2"); }

std::unique_ptr<IPass> MakeFloorGrid(bool bVector) {
  return std::make_unique<CFloorGrid>(bVector && FloorGridHasAvx2());
}

}  // namespace peers
