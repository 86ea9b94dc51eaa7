// The uniform grid: circles counted into square cells at least as wide as the largest pair
// reach, in row order, so that the circles of any run of neighbouring cells in one row lie
// next to each other. Each circle is then tested against two contiguous runs: the rest of its
// own cell and the cell to its right, and the three cells below it. Every pair is met once.
//
// Cell widths: 2 * max radius * 65/64. Touching centres are less than 2 * max radius apart
// exactly (see Circles.h); the 1/64 covers the rounding of the cell coordinate (at most 16384
// cells along an axis), so touching circles always lie in the same or neighbouring cells. A scene too wide for at most max(4n, 4096) such cells gets wider cells.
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

// Returns the candidate pairs tested.
template <class Kernel, bool kUniform>
int64_t TestCells(const CGrid& g, const CPackedCircles& s, const uint32_t* cell, const uint32_t* start,
                  std::vector<IndexPair>& pairs) {
  const float reach2 = UniformReach2(s.radius);
  const float *x = s.x.data(), *y = s.y.data(), *r = s.r.data();
  const uint32_t* id = s.id.data();
  const uint32_t stride = g.stride;
  int64_t candidates = 0;
  for (size_t k = 0; k < s.n; ++k) {
    const uint32_t c = cell[k];
    const CProbe p{x[k], y[k], r[k], id[k], reach2};
    const uint32_t endA = start[c + 2];
    Kernel::template TestRun<kUniform>(p, x + k + 1, y + k + 1, r + k + 1, id + k + 1, endA - k - 1, pairs);
    const uint32_t b0 = start[c + stride - 1], b1 = start[c + stride + 2];
    Kernel::template TestRun<kUniform>(p, x + b0, y + b0, r + b0, id + b0, b1 - b0, pairs);
    candidates += (endA - k - 1) + (b1 - b0);
  }
  return candidates;
}

class CUniformGrid final : public CCountingMethod {
 public:
  explicit CUniformGrid(Isa isa) : m_bAvx2(isa == Isa::Best && HasAvx2()) {}

  void FindPairs(std::span<const float> x, std::span<const float> y, std::span<const float> r,
                 std::vector<IndexPair>& pairs) override {
    CheckSizes(x, y, r, pairs);
    m_circles.Pack(x, y, r);
    const size_t n = m_circles.n;
    m_llCandidates = 0;
    if (n < 2 || m_circles.maxRadius == 0.0f) return;  // radii all 0: no sum of them squares above 0
    const CGrid g = LayOut(m_circles);
    Sort(g);
    RunBest(m_bAvx2, m_sorted.uniformRadius, [&]<class Kernel, bool kUniform>() {
      m_llCandidates = TestCells<Kernel, kUniform>(g, m_sorted, m_sortedCell.data(), m_start.data(), pairs);
    });
  }

 private:
  // Counting sort of the packed circles into m_sorted by cell; m_start[c] is the first entry of
  // cell c, for every cell of the grid with its closing column and an empty row below it.
  void Sort(const CGrid& g) {
    const size_t n = m_circles.n;
    const size_t cells = static_cast<size_t>(g.height + 1) * g.stride;
    m_cell.resize(n);
    m_sortedCell.resize(n);
    m_start.assign(cells + 1, 0);
    for (size_t k = 0; k < n; ++k) m_cell[k] = CellOf(g, m_circles.x[k], m_circles.y[k]);
    for (size_t k = 0; k < n; ++k) ++m_start[m_cell[k]];
    uint32_t sum = 0;
    for (size_t c = 0; c < cells; ++c) m_start[c] = sum += m_start[c];
    m_start[cells] = static_cast<uint32_t>(n);
    m_sorted.Resize(n);
    m_sorted.uniformRadius = m_circles.uniformRadius;
    m_sorted.radius = m_circles.radius;
    for (size_t k = n; k-- > 0;) {
      const uint32_t c = m_cell[k];
      const uint32_t at = --m_start[c];
      m_sorted.x[at] = m_circles.x[k];
      m_sorted.y[at] = m_circles.y[k];
      m_sorted.r[at] = m_circles.r[k];
      m_sorted.id[at] = m_circles.id[k];
      m_sortedCell[at] = c;
    }
  }

  bool m_bAvx2;
  CPackedCircles m_circles, m_sorted;
  std::vector<uint32_t> m_cell, m_sortedCell, m_start;
};

}  // namespace

std::unique_ptr<IBroadPhase> CreateUniformGrid(Isa isa) { return std::make_unique<CUniformGrid>(isa); }

}  // namespace orv::detail
