/*
 * Constructs the pass by giving CLibraryPass a factory that creates the library's sort-and-sweep
 * broad phase.
 */
#include "game/collision/SortAndSweepPass.h"

CSortAndSweepPass::CSortAndSweepPass()
    : CLibraryPass([] { return orv::CreateBroadPhase(orv::BroadPhaseMethod::SortAndSweep); }) {}
