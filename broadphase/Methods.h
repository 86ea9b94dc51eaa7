// The methods behind CreateBroadPhase, one per file. With Isa::Scalar a method runs its plain
// C++ loops even where the processor has AVX2 (the tests compare both forms).
#pragma once
#include <cstdint>
#include <memory>

#include "orv/BroadPhase.h"

namespace orv::detail {

enum class Isa { Best, Scalar };

// The base of every method made here except the AABB tree (which keeps SAabbTreeStats): what
// its last FindPairs counted.
class CCountingMethod : public IBroadPhase {
 public:
  int64_t m_llCandidates = 0;  // pairs the last FindPairs gave the exact pair test
};

// Pairs the last FindPairs of an instance made here gave the exact pair test (its candidates;
// the pairs it returned are among them); 0 before the first call.
int64_t GetCandidateCount(const IBroadPhase& broadPhase);

// Receives the boxes of a method's structure, in the caller's units.
class IStructureBoxes {
 public:
  virtual void Box(float fMinX, float fMinY, float fMaxX, float fMaxY) = 0;

 protected:
  ~IStructureBoxes() = default;
};

// A method that can show what its last FindPairs built, for a view.
class IDescribedMethod {
 public:
  virtual void DescribeStructure(IStructureBoxes& out) const = 0;

 protected:
  ~IDescribedMethod() = default;
};

// The structure the last FindPairs of an instance made here built: the AABB tree's nodes from
// the root down to kStructureDepth levels, the sort and sweep's sweep order cut into at most
// kStructureSlabs slabs along its axis (each box holds its circles). Nothing for the other
// methods and before the first call. Each box holds the centres of the circles below it.
inline constexpr int kStructureDepth = 8;
inline constexpr int kStructureSlabs = 64;
void DescribeStructure(const IBroadPhase& broadPhase, IStructureBoxes& out);

std::unique_ptr<IBroadPhase> CreateBruteForce(Isa isa);
std::unique_ptr<IBroadPhase> CreateClustering(Isa isa);
std::unique_ptr<IBroadPhase> CreateUniformGrid(Isa isa);
std::unique_ptr<IBroadPhase> CreateSortAndSweep(Isa isa);
std::unique_ptr<IBroadPhase> CreateAabbTree();

// CreateBroadPhase with the choice of instruction set; nullptr outside the enumeration.
std::unique_ptr<IBroadPhase> CreateMethod(BroadPhaseMethod method, Isa isa);

}  // namespace orv::detail
