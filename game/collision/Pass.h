// IBroadPhasePass: one broad-phase method of the collision test, behind one operation. A pass
// takes the active balls, marks each ball found in contact and links it to a partner the way
// the collision response of the next frame expects (a marked ball with a partner is answered
// against it), and counts its work. Each pass owns what it keeps between calls and no
// threads: work it splits goes to the part runner of the call.
#pragma once
#include <cstdint>

#include "game/collision/GameObjects.h"
#include "game/collision/PartRunner.h"

// A pass's work, as the statistics show it.
struct SPassCounts {
  int64_t llCalls = 0;         // "Calls: ": the pass's unit of work (entries, pairs examined)
  int64_t llCollisions = 0;    // "Collisions: ": tests that found contact
  int64_t llSubdivisions = 0;  // "RDC Subdivision: ": groups the pass cut its balls into
};

// Receives the structure a pass built, as boxes in field units (cells, clusters, nodes; an
// interval is a box of its extent across the field).
class IPassStructureSink {
 public:
  virtual void AddBox(float fLeft, float fTop, float fRight, float fBottom) = 0;

 protected:
  ~IPassStructureSink() = default;
};

class IBroadPhasePass {
 public:
  virtual ~IBroadPhasePass() = default;
  // Tests group (its null entries are skipped), setting marks and partners, and adds its work
  // to counts. Parts of the work may run on runner's threads; the call returns when they are
  // done. False when the pass refuses the group (too large for it, or its storage cannot
  // grow): then no ball and no count changed. Not reentrant.
  virtual bool Run(CBallArray& group, IPartRunner& runner, SPassCounts& counts) = 0;
  // Optional: the structure that the last Run built for group (the same balls, unmoved since),
  // to sink; it changes no ball and no count of the passes. The default describes nothing.
  // Not reentrant, and not while a Run is under way.
  virtual void DescribeStructure(const CBallArray& /*group*/, IPassStructureSink& /*sink*/) {}
};
