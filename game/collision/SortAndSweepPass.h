// CSortAndSweepPass: the sort-and-sweep mode, the broad-phase library's sort and sweep behind
// the pass contract (see CLibraryPass for the counters, marks and partners). The library keeps
// the sorted order between passes, so a pass over balls that moved by one frame re-sorts little.
#pragma once
#include "game/collision/LibraryPass.h"

class CSortAndSweepPass final : public CLibraryPass {
 public:
  CSortAndSweepPass();
};
