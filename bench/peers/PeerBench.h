// The broad-phase comparison: scenes of equal balls (radius 3 pixels) on the game's field, and
// the passes measured on them. Every pass, ours or a library's, ends with the same list of
// touching pairs: i < j with (x[j]-x[i])^2 + (y[j]-y[i])^2 < 36 in float, each pair once.
// Compiled without fused multiply-adds, so that the test agrees bit for bit everywhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "orv/BroadPhase.h"

namespace peers {

constexpr float kRadius = 3.0f;
// The walls the game's balls bounce off (pixels).
constexpr float kFieldMinX = 0.0f, kFieldMaxX = 1200.0f;
constexpr float kFieldMinY = 60.0f, kFieldMaxY = 900.0f;
// Half side of the box a peer is given for a ball: the radius and 1/64 pixel, so that the
// rounding of a box's bounds (the float libraries scale them) never hides a touching pair.
constexpr double kBoxHalf = kRadius + 1.0 / 64.0;
// Pixels per unit of length for the libraries tuned for metres (Box2D, Bullet): their margins
// (Box2D 0.1, Bullet 0.05 and 0.02) are meant for objects of 0.1 to 10 units. A power of two,
// so that scaling a position is exact.
constexpr double kPixelsPerMetre = 32.0;

// Positions (pixels) and velocities (pixels per second) of the balls, one entry per ball.
struct CScene {
  std::vector<float> x, y, vx, vy;
  size_t Size() const { return x.size(); }
  // Moves every ball by its velocity times fSeconds, then bounces it off the walls as the
  // game does: a ball beyond a wall is put 1 pixel inside it with that component negated.
  void Step(float fSeconds);
};

// The game's layout of n balls: the 15-bit generator from state 1; per ball y in [60, 899),
// x in [1, 1199), then vy and vx in [-50, 50).
CScene GameLayout(size_t n);
// The first n - n/2 balls as in GameLayout, then n/2 balls in 20 round clusters (ball k in
// cluster k mod 20) of radius 3 * sqrt(balls per cluster): about one ball per 28 square pixels,
// four touching partners per ball at any n. Centres and offsets from the same generator.
CScene ClumpedLayout(size_t n);

// Whether balls a and b touch: the exact test every method applies.
inline bool Touch(const CScene& s, uint32_t a, uint32_t b) {
  const float dx = s.x[b] - s.x[a];
  const float dy = s.y[b] - s.y[a];
  const float d = 2.0f * kRadius;
  return dx * dx + dy * dy < d * d;
}

// Appends {min, max} of a candidate pair a != b when the two balls touch.
inline void AddIfTouching(const CScene& s, uint32_t a, uint32_t b, std::vector<orv::IndexPair>& pairs) {
  if (Touch(s, a, b)) pairs.push_back(a < b ? orv::IndexPair{a, b} : orv::IndexPair{b, a});
}

// One method under measurement. The first Pass on a new object is its static pass: it builds
// everything the method keeps. Each later Pass sees the same balls moved by one frame.
class IPass {
 public:
  virtual ~IPass() = default;
  // Replaces `pairs` with the touching pairs of the scene (a < b, each once, any order).
  virtual void Pass(const CScene& s, std::vector<orv::IndexPair>& pairs) = 0;
  // Candidate pairs the last Pass tested exactly; -1 where the method does not tell.
  int64_t m_nCandidates = -1;
};

// The count of a set of pairs and an order-free checksum of them.
struct SPairSum {
  uint64_t nCount = 0, nChecksum = 0;
  bool operator==(const SPairSum&) const = default;
};
SPairSum Summarise(const std::vector<orv::IndexPair>& pairs);
// The plain reference: 6-pixel cells, each ball against every ball of its own and its eight
// neighbouring cells with a larger index, one scalar test per pair.
SPairSum ReferencePairs(const CScene& s);

// The floor grid: packed positions sorted by cell, each ball against the contiguous runs of its
// cell, its right neighbour and the three cells below; with bVector the AVX2 kernel where the
// processor has AVX2 (else the scalar one).
std::unique_ptr<IPass> MakeFloorGrid(bool bVector);
// Whether MakeFloorGrid(true) runs the AVX2 kernel on this processor.
bool FloorGridHasAvx2();

// The libraries' broad phases, each used through its own pair reporting.
enum class EPeer { SpaceHash, BBTree, Sweep1D, DbvtBroadphase, AxisSweep3, Box2dBroadPhase };
std::unique_ptr<IPass> MakeChipmunkPass(EPeer peer);
std::unique_ptr<IPass> MakeBulletPass(EPeer peer);
std::unique_ptr<IPass> MakeBox2dPass();

}  // namespace peers
