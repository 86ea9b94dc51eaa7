// A plain stand-in for orv_broadphase, built into the comparison only where that library is
// not part of the build: every method is one hashed grid, so the comparison runs and checks
// itself before the library exists. Its figures are not the library's.
#include <cmath>
#include <stdexcept>
#include <string>
#include <map>
#include <utility>

#include "orv/BroadPhase.h"

namespace orv {
namespace {

// Each FindPairs call rebuilds a map of square cells from scratch, whatever the method. It then
// tests every usable ball against the balls with a larger index in its own cell and its eight
// neighbours, so each touching pair comes out once as {i, j} with i < j.
class CStubGrid final : public IBroadPhase {
 public:
  void FindPairs(std::span<const float> x, std::span<const float> y, std::span<const float> r,
                 std::vector<IndexPair>& pairs) override {
    pairs.clear();
    // pairs is already cleared when this throws. Capping the count at 0xFFFFFFFE keeps every ball
    // index representable as uint32_t.
    if (y.size() != x.size() || (!r.empty() && r.size() != x.size()) || x.size() > 0xFFFFFFFEu) {
      throw std::invalid_argument("FindPairs: " + std::to_string(x.size()) + " x, " + std::to_string(y.size()) +
                                  " y and " + std::to_string(r.size()) + " radii");
    }
    // An empty r gives every ball radius 3.
    auto radius = [&](size_t i) { return r.empty() ? 3.0f : r[i]; };
    // A ball with a non-finite coordinate or radius, a negative radius, or any value beyond 1e15
    // in magnitude is skipped everywhere: it is neither filed in a cell nor tested.
    auto usable = [&](size_t i) {
      const float ri = radius(i);
      return std::isfinite(x[i]) && std::isfinite(y[i]) && std::isfinite(ri) && ri >= 0.0f &&
             std::fabs(x[i]) <= 1e15f && std::fabs(y[i]) <= 1e15f && ri <= 1e15f;
    };
    // The cell side is the largest usable diameter, so two touching balls sit in the same or
    // neighbouring cells. For example, radius 3 gives 6, and x = 13 falls in column floor(13 / 6)
    // = 2.
    double cell = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
      if (usable(i)) cell = std::fmax(cell, 2.0 * radius(i));
    // No usable ball, or only zero radii, leaves cell at 0; 1 avoids a division by zero.
    if (cell == 0.0) cell = 1.0;
    auto key = [](double cx, double cy) { return std::make_pair(static_cast<int64_t>(cy), static_cast<int64_t>(cx)); };
    m_cells.clear();
    for (size_t i = 0; i < x.size(); ++i)
      if (usable(i)) m_cells[key(std::floor(x[i] / cell), std::floor(y[i] / cell))].push_back(static_cast<uint32_t>(i));
    for (size_t i = 0; i < x.size(); ++i) {
      if (!usable(i)) continue;
      const double cx = std::floor(x[i] / cell), cy = std::floor(y[i] / cell);
      for (double dy = -1; dy <= 1; ++dy) {
        for (double dx = -1; dx <= 1; ++dx) {
          const auto it = m_cells.find(key(cx + dx, cy + dy));
          if (it == m_cells.end()) continue;
          for (uint32_t j : it->second) {
            // Skipping j <= i drops self-pairs and the mirror of each pair.
            if (j <= i) continue;
            const float ex = x[j] - x[i], ey = y[j] - y[i], rr = radius(i) + radius(j);
            // The test compares against the sum of the two radii, computed in float.
            if (ex * ex + ey * ey < rr * rr) pairs.push_back({static_cast<uint32_t>(i), j});
          }
        }
      }
    }
  }

 private:
  std::map<std::pair<int64_t, int64_t>, std::vector<uint32_t>> m_cells;
};

}  // namespace

// Every listed method yields the same grid, so all of them report identical pairs.
std::unique_ptr<IBroadPhase> CreateBroadPhase(BroadPhaseMethod method) {
  switch (method) {
    case BroadPhaseMethod::BruteForce:
    case BroadPhaseMethod::Clustering:
    case BroadPhaseMethod::UniformGrid:
    case BroadPhaseMethod::SortAndSweep:
    case BroadPhaseMethod::AabbTree: return std::make_unique<CStubGrid>();
  }
  // This is reached only for a value outside the enumerators listed above.
  return nullptr;
}

}  // namespace orv
