// CBruteForcePass: the brute-force pass, the pair test (CPairTest) of every ordered pair of
// the whole group: n * n calls for n entries.
#pragma once
#include <cstdint>

#include "game/collision/PairTest.h"
#include "game/collision/Pass.h"

class CBruteForcePass final : public IBroadPhasePass {
 public:
  // Groups of this many entries or more (nulls included) are refused, as the clustering
  // refuses them: the statistics then report the failure.
  static constexpr int32_t kMaxBalls = 105000;

  explicit CBruteForcePass(const SPairTestDef& def = {}) : m_PairTest(def) {}

  // Runs on the calling thread.
  bool Run(CBallArray& group, IPartRunner& runner, SPassCounts& counts) override;

  bool SetPairKernel(EPairKernel eKernel) { return m_PairTest.SetPairKernel(eKernel); }
  const char* GetPairKernelName() const { return m_PairTest.GetPairKernelName(); }
  // The pair test's working storage (see CPairTest), trimmed at the end of every Run.
  size_t GetScratchBytes() const { return m_PairTest.GetScratchBytes(); }

 private:
  CPairTest m_PairTest;
};
