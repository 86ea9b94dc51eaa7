// The broad-phase library (orv_broadphase; CMake Kugelsturm::broadphase, pkg-config
// kugelsturm-broadphase): finds every touching pair among a table of circles, by one of
// five methods. Methods differ only in speed: every method returns the same set of pairs.
//
// Units are the caller's (the game uses pixels). Positions and radii are float; the pair
// test is done in float exactly as written in FindPairs, with no fused multiply-add, so
// every method agrees bit for bit with a plain n^2 loop over the same expression.
// An instance is not thread-safe: one FindPairs at a time. Instances are independent.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace orv {

// One touching pair: indices into the caller's arrays, a < b.
struct IndexPair {
  uint32_t a, b;
};

enum class BroadPhaseMethod { BruteForce, Clustering, UniformGrid, SortAndSweep, AabbTree };

class IBroadPhase {
 public:
  virtual ~IBroadPhase() = default;
  // Replaces `pairs` with every unordered pair of circles i, j (i < j) for which
  // (x[j]-x[i])^2 + (y[j]-y[i])^2 < (r[i]+r[j])^2 in float, each pair once, in any order;
  // r empty: every radius is 3. x, y (and r if given) have one entry per circle.
  // A circle with a non-finite coordinate or radius, a negative radius, or a coordinate
  // or radius beyond 1e15 in magnitude pairs with nothing. Sizes that disagree (y or a
  // non-empty r not the size of x), or more than 2^32 - 1 circles, leave `pairs` empty and
  // throw std::invalid_argument naming the sizes; the instance stays usable.
  // An instance may keep state between calls to exploit coherence (a scene moved by one
  // frame); the result never depends on earlier calls.
  virtual void FindPairs(std::span<const float> x, std::span<const float> y, std::span<const float> r,
                         std::vector<IndexPair>& pairs) = 0;
};

// A new instance of the method; nullptr for a value outside the enumeration. Owned by the
// caller.
std::unique_ptr<IBroadPhase> CreateBroadPhase(BroadPhaseMethod method);

}  // namespace orv
