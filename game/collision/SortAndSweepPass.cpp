#include "game/collision/SortAndSweepPass.h"

CSortAndSweepPass::CSortAndSweepPass() : CLibraryPass(orv::BroadPhaseMethod::SortAndSweep) {}
