// CAabbTreePass: the dynamic AABB tree mode, the broad-phase library's tree behind the pass
// contract (see CLibraryPass for the counters, marks and partners). The tree and its listed
// pairs are kept between passes: a pass moves only the leaves of balls that left their boxes.
#pragma once
#include "broadphase/AabbTree.h"
#include "game/collision/LibraryPass.h"

class CAabbTreePass final : public CLibraryPass {
 public:
  CAabbTreePass();

  // The tree's options for the game's balls. A ball moves at most 50 / 60 of a unit in a frame
  // of its own, but the answer to a contact moves it by up to 3 units and turns its velocity,
  // and on a crowded field most balls are answered every frame: boxes reaching ahead along the
  // last motion then point the wrong way, and most leaves move in the tree every frame. Boxes
  // 2 units wider on every side and no look-ahead keep most leaves in place.
  static constexpr orv::detail::SAabbTreeDef kTreeDef{2.0f, 0.0f};
};
