// CAabbTreePass: the dynamic AABB tree mode, the broad-phase library's tree behind the pass
// contract (see CLibraryPass for the counters, marks and partners). The tree and its listed
// pairs are kept between passes: a pass moves only the leaves of balls that left their boxes.
#pragma once
#include "game/collision/LibraryPass.h"

class CAabbTreePass final : public CLibraryPass {
 public:
  CAabbTreePass();
};
