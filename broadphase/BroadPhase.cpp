/*
 * Maps the public method choice to the method factories and reads back what an instance recorded.
 * Candidate counts come from the counting base or from the AABB tree's stats, and structure boxes
 * come from methods that describe themselves.
 */
#include "broadphase/AabbTree.h"
#include "broadphase/Methods.h"

namespace orv {

namespace detail {

std::unique_ptr<IBroadPhase> CreateMethod(BroadPhaseMethod method, Isa isa) {
  switch (method) {
    case BroadPhaseMethod::BruteForce: return CreateBruteForce(isa);
    case BroadPhaseMethod::Clustering: return CreateClustering(isa);
    case BroadPhaseMethod::UniformGrid: return CreateUniformGrid(isa);
    case BroadPhaseMethod::SortAndSweep: return CreateSortAndSweep(isa);
    // The AABB tree takes no Isa and is made with its default options.
    case BroadPhaseMethod::AabbTree: return CreateAabbTree();
  }
  return nullptr;
}

int64_t GetCandidateCount(const IBroadPhase& broadPhase) {
  // An instance not derived from CCountingMethod falls back to the tree's stats, which its header
  // gives as zero for an instance of another method.
  if (const auto* counting = dynamic_cast<const CCountingMethod*>(&broadPhase)) return counting->m_llCandidates;
  return GetAabbTreeStats(broadPhase).nTested;
}

void DescribeStructure(const IBroadPhase& broadPhase, IStructureBoxes& out) {
  if (const auto* described = dynamic_cast<const IDescribedMethod*>(&broadPhase)) described->DescribeStructure(out);
}

}  // namespace detail

// The exported entry always asks for Isa::Best; Isa::Scalar is reachable only through
// CreateMethod.
__attribute__((visibility("default"))) std::unique_ptr<IBroadPhase> CreateBroadPhase(BroadPhaseMethod method) {
  return detail::CreateMethod(method, detail::Isa::Best);
}

}  // namespace orv
