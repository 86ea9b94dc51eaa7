// Stands in for the dynamic AABB tree until it lands: the brute-force method, same pairs.
#include "broadphase/Methods.h"

namespace orv::detail {

std::unique_ptr<IBroadPhase> CreateAabbTree() { return CreateBruteForce(Isa::Best); }

}  // namespace orv::detail
