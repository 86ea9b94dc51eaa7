// The methods behind CreateBroadPhase, one per file. With Isa::Scalar a method runs its plain
// C++ loops even where the processor has AVX2 (the tests compare both forms).
#pragma once
#include <memory>

#include "orv/BroadPhase.h"

namespace orv::detail {

enum class Isa { Best, Scalar };

std::unique_ptr<IBroadPhase> CreateBruteForce(Isa isa);
std::unique_ptr<IBroadPhase> CreateClustering(Isa isa);
std::unique_ptr<IBroadPhase> CreateUniformGrid(Isa isa);
std::unique_ptr<IBroadPhase> CreateSortAndSweep(Isa isa);
std::unique_ptr<IBroadPhase> CreateAabbTree();

// CreateBroadPhase with the choice of instruction set; nullptr outside the enumeration.
std::unique_ptr<IBroadPhase> CreateMethod(BroadPhaseMethod method, Isa isa);

}  // namespace orv::detail
