// The dynamic AABB tree broad phase: a binary tree of fattened boxes (each circle's box grown
// by a margin, and ahead along its motion per call), kept in packed arrays of nodes addressed by
// index. The first call, a call whose circle count differs from the last, and a call in which
// more than a quarter of the circles left their boxes build the tree in one go from the
// circles sorted by Morton code and list every pair of overlapping boxes by a traversal of the
// tree against itself. Other calls move only the leaves whose circle left its box (reinserted
// by least added perimeter, branch and bound, below the nearest ancestor that holds the new
// box, with rotations on the way up), keep the listed pairs of the leaves that stayed, and
// query the tree for the moved leaves' new pairs. Every listed pair gets the exact float test
// of IBroadPhase::FindPairs. After many reinsertions the nodes are copied back into
// depth-first order. No allocation once the lists have grown to the scene's size.
#pragma once
#include <cstdint>
#include <memory>

#include "orv/BroadPhase.h"

namespace orv::detail {

// The defaults suit the game's scene (radius 3, at most 0.83 units per call and axis); the
// pairs never depend on the options, only the speed does.
struct SAabbTreeDef {
  // Room around each circle's box on every side, in the caller's units: a circle that moves
  // no farther than this, or along its look-ahead, keeps its leaf. Not negative.
  float fMargin = 0.1f;
  // How far a new box reaches ahead along the circle's motion, in calls' worth of its mean
  // motion per call since its last box. Not negative; 0: boxes centred on the circle.
  float fLookAhead = 20.0f;
};

// A new instance with the default options, or with the given ones (values outside their range
// are taken as 0).
std::unique_ptr<IBroadPhase> CreateAabbTree();
std::unique_ptr<IBroadPhase> CreateAabbTree(const SAabbTreeDef& def);

// What the last FindPairs of an AABB tree instance did: pairs given the exact test, and
// leaves that moved in the tree. Zero for an instance of another method.
struct SAabbTreeStats {
  int64_t nTested = 0;
  int64_t nMoved = 0;
};
SAabbTreeStats GetAabbTreeStats(const IBroadPhase& broadPhase);

}  // namespace orv::detail
