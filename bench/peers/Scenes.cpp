// The scenes of the comparison and the plain reference grid every pass is checked against.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "bench/peers/PeerBench.h"
#include "game/collision/BallRandom.h"

namespace peers {

// Moves each ball by its velocity over fSeconds, then bounces it off each wall it passed. A bounce
// negates the velocity and sets the position one pixel inside the wall, not its mirror image. For
// example, p = -3 with lo = 0 becomes p = 1.
void CScene::Step(float fSeconds) {
  auto bounce = [](float& p, float& v, float lo, float hi) {
    if (p < lo) {
      p = lo + 1.0f;
      v = -v;
    } else if (p > hi) {
      p = hi - 1.0f;
      v = -v;
    }
  };
  for (size_t i = 0; i < Size(); ++i) {
    x[i] += vx[i] * fSeconds;
    y[i] += vy[i] * fSeconds;
    bounce(x[i], vx[i], kFieldMinX, kFieldMaxX);
    bounce(y[i], vy[i], kFieldMinY, kFieldMaxY);
  }
}

namespace {

void AddBall(CScene& s, float x, float y, float vx, float vy) {
  s.x.push_back(x);
  s.y.push_back(y);
  s.vx.push_back(vx);
  s.vy.push_back(vy);
}

// Each ball takes its position draw first, then vy, then vx. The draw order fixes which values
// each ball gets from the generator.
void AddFieldBalls(CScene& s, CBallRandom& rnd, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const CVector2D p = rnd.FieldPosition(CVector2D(kFieldMaxX, kFieldMaxY));
    const float vy = rnd.Range(-50.0f, 50.0f);
    const float vx = rnd.Range(-50.0f, 50.0f);
    AddBall(s, p.x, p.y, vx, vy);
  }
}

}  // namespace

CScene GameLayout(size_t n) {
  CScene s;
  CBallRandom rnd;
  AddFieldBalls(s, rnd, n);
  return s;
}

// Spreads n - n/2 balls over the field, then deals n/2 balls round-robin into 20 discs. For n =
// 101, 51 balls are spread and 50 are clumped, at most 3 per disc.
CScene ClumpedLayout(size_t n) {
  constexpr size_t kClusters = 20;
  CScene s;
  CBallRandom rnd;
  const size_t nClumped = n / 2;
  AddFieldBalls(s, rnd, n - nClumped);
  const size_t nPerCluster = (nClumped + kClusters - 1) / kClusters;
  // The disc radius grows with the square root of the balls per disc, so the disc area grows with
  // its count. The max keeps the radius at kRadius when nClumped is 0.
  const float fRadius = kRadius * std::sqrt(static_cast<float>(std::max<size_t>(nPerCluster, 1)));
  float cx[kClusters], cy[kClusters];
  for (size_t k = 0; k < kClusters; ++k) {
    // Centres stay one pixel further than the disc radius from every wall.
    cy[k] = rnd.Range(kFieldMinY + fRadius + 1.0f, kFieldMaxY - fRadius - 1.0f);
    cx[k] = rnd.Range(kFieldMinX + fRadius + 1.0f, kFieldMaxX - fRadius - 1.0f);
  }
  for (size_t i = 0; i < nClumped; ++i) {
    const size_t k = i % kClusters;
    // Taking the square root of a uniform draw spreads the points evenly over the disc's area
    // rather than bunching them at its centre.
    const double r = fRadius * std::sqrt(static_cast<double>(rnd.Range(0.0f, 1.0f)));
    const double a = rnd.Range(0.0f, static_cast<float>(2.0 * std::numbers::pi));
    const float vy = rnd.Range(-50.0f, 50.0f);
    const float vx = rnd.Range(-50.0f, 50.0f);
    AddBall(s, static_cast<float>(cx[k] + r * std::cos(a)), static_cast<float>(cy[k] + r * std::sin(a)), vx, vy);
  }
  return s;
}

// Addition commutes, so the checksum does not depend on the pairs' order.
SPairSum Summarise(const std::vector<orv::IndexPair>& pairs) {
  SPairSum sum;
  for (const orv::IndexPair& p : pairs) {
    // splitmix64's finaliser of the pair's key: a sum of these misses a changed pair only by
    // chance (2^-64).
    uint64_t z = (static_cast<uint64_t>(p.a) << 32 | p.b) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    sum.nChecksum += z ^ (z >> 31);
  }
  sum.nCount = pairs.size();
  return sum;
}

SPairSum ReferencePairs(const CScene& s) {
  // Cells of 6 pixels over the walls and a few pixels beyond; a ball further out goes to the
  // border cell, which keeps every touching pair in neighbouring cells (clamping never moves
  // two balls' cells further apart).
  constexpr double kCell = 2.0 * kRadius;
  const int nCols = static_cast<int>(std::ceil((kFieldMaxX + 2 * kCell) / kCell));
  const int nRows = static_cast<int>(std::ceil((kFieldMaxY + 2 * kCell) / kCell));
  auto cellCoord = [](float v, int n) {
    // The +kCell shift gives negative positions a column of their own. With kCell 6, v = -1 falls
    // in column 0 and v = 0 in column 1.
    const double c = std::floor((static_cast<double>(v) + kCell) / kCell);
    return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(n - 1)));
  };
  const size_t n = s.Size();
  std::vector<int> cellOf(n);
  // Counts go in at index cell + 1, so the prefix sum below leaves the first member's offset of
  // each cell in start[cell].
  std::vector<uint32_t> start(static_cast<size_t>(nCols) * nRows + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    cellOf[i] = cellCoord(s.y[i], nRows) * nCols + cellCoord(s.x[i], nCols);
    ++start[cellOf[i] + 1];
  }
  for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  std::vector<uint32_t> members(n);
  // Write cursors, one per cell, each starting at its cell's offset.
  std::vector<uint32_t> fill(start.begin(), start.end() - 1);
  for (size_t i = 0; i < n; ++i) members[fill[cellOf[i]]++] = static_cast<uint32_t>(i);

  std::vector<orv::IndexPair> pairs;
  for (uint32_t i = 0; i < n; ++i) {
    const int row = cellOf[i] / nCols, col = cellOf[i] % nCols;
    for (int r = std::max(row - 1, 0); r <= std::min(row + 1, nRows - 1); ++r) {
      for (int c = std::max(col - 1, 0); c <= std::min(col + 1, nCols - 1); ++c) {
        const int cell = r * nCols + c;
        for (uint32_t k = start[cell]; k < start[cell + 1]; ++k) {
          const uint32_t j = members[k];
          // Testing only j > i reports each touching pair once, with a < b.
          if (j > i && Touch(s, i, j)) pairs.push_back({i, j});
        }
      }
    }
  }
  return Summarise(pairs);
}

}  // namespace peers
