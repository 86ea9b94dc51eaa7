// What every broad-phase method shares: the check of the call's sizes, the packed table of the
// circles that may pair, and the bounds that cull pairs without ever losing a touching one.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "orv/BroadPhase.h"

namespace orv::detail {

// The radius of every circle when the call gives no radii.
inline constexpr float kDefaultRadius = 3.0f;
// Coordinates and radii beyond this magnitude pair with nothing; below it no square of the pair
// test can overflow.
inline constexpr float kMaxMagnitude = 1e15f;
// Entries after the last packed circle that every vector load may read: their coordinates are
// NaN, so no pair test with them succeeds.
inline constexpr size_t kPadding = 16;
// Interval bounds need no margin. Rounding is monotone, so a pair that touches in float has
// |fl(x_j - x_i)| < fl(r_i + r_j) (else the squares would not compare below), hence
// |x_j - x_i| < r_i + r_j exactly, hence x_j - r_j < x_i + r_i and fl(x_j - r_j) <= fl(x_i + r_i):
// the intervals [x - r, x + r] computed in float overlap, ends included, for every touching pair.

// A circle takes part when its coordinates and radius are finite, the radius is not negative
// and no value is beyond kMaxMagnitude.
inline bool IsPairable(float x, float y, float r) {
  return std::fabs(x) <= kMaxMagnitude && std::fabs(y) <= kMaxMagnitude && r >= 0.0f && r <= kMaxMagnitude;
}

// Throws std::invalid_argument, after emptying `pairs`, when the sizes disagree or the table has
// 2^32 - 1 circles or more; otherwise does nothing.
void CheckSizes(std::span<const float> x, std::span<const float> y, std::span<const float> r,
                std::vector<IndexPair>& pairs);

// The circles of one call that may pair, in the caller's order, as separate arrays with
// kPadding NaN entries after the last one (x, y, r) and the caller's index of each (id).
struct CPackedCircles {
  std::vector<float> x, y, r;
  std::vector<uint32_t> id;
  size_t n = 0;
  bool uniformRadius = true;  // every packed radius equals `radius`
  float radius = kDefaultRadius;
  float minRadius = 0.0f, maxRadius = 0.0f;
  float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;  // centres' bounds; 0 when n == 0

  // Fills the table from one call; radii default to kDefaultRadius when r is empty. The sizes
  // must have been checked.
  void Pack(std::span<const float> xs, std::span<const float> ys, std::span<const float> rs);
  // When every circle of the call is pairable, sets n, the radii's fields and the bounds as Pack
  // would, leaves the arrays as they are and returns true; else returns false, nothing changed.
  bool Bound(std::span<const float> xs, std::span<const float> ys, std::span<const float> rs);
  // Lays out room for n circles plus the padding, the padding set.
  void Resize(size_t count);
};

// The squared sum of two equal radii, exactly as the pair test computes it.
inline float UniformReach2(float radius) {
  const float s = radius + radius;
  return s * s;
}

// The caller's pair, smaller index first; without a branch, as which is smaller is a coin toss.
inline IndexPair MakePair(uint32_t i, uint32_t j) {
  const uint32_t lo = i < j ? i : j;
  return IndexPair{lo, i ^ j ^ lo};
}

// Whether this processor runs AVX2 code (asked once).
bool HasAvx2();

}  // namespace orv::detail
