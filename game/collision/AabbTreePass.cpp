#include "game/collision/AabbTreePass.h"

CAabbTreePass::CAabbTreePass() : CLibraryPass(orv::BroadPhaseMethod::AabbTree) {}
