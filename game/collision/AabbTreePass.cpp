/*
 * Constructs the tree pass by giving CLibraryPass a factory that builds the tree from kTreeDef.
 */
#include "game/collision/AabbTreePass.h"

CAabbTreePass::CAabbTreePass() : CLibraryPass([] { return orv::detail::CreateAabbTree(kTreeDef); }) {}
