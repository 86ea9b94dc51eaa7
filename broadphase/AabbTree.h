// The dynamic AABB tree broad phase: a binary tree of fattened boxes (each circle's box grown
// by a margin, and ahead along its motion since the last call), kept in packed arrays of
// nodes addressed by index. The first call, and any call whose circle count differs from the
// last, builds the tree in one go from the circles sorted by Morton code; later calls move
// only the leaves whose circle left its fat box (insertion by least added perimeter, branch
// and bound, with rotations on the way up) and keep the list of leaf pairs whose fat boxes
// overlap, so a frame queries the tree only for the moved leaves. Every listed pair gets the
// exact float test of IBroadPhase::FindPairs. No allocation once the lists have grown to the
// scene's size.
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
