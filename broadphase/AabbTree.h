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

struct SAabbTreeDef {
  // Room around each circle's box, in the caller's units: a circle moves this far from where
  // its box was last made before its leaf moves in the tree. Not negative.
  float fMargin = 1.0f;
  // Calls' worth of the last call's motion by which a moved leaf's box reaches ahead.
  // Not negative; 0 keeps boxes centred.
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
