// Every pair of pairable circles, each circle against all after it in the packed table.
#include "broadphase/Circles.h"
#include "broadphase/Methods.h"
#include "broadphase/PairKernel.h"

namespace orv::detail {

namespace {

template <class Kernel, bool kUniform>
void TestAll(const CPackedCircles& c, std::vector<IndexPair>& pairs) {
  // Computed once for the whole table; only the uniform kernels read it, since the others square
  // each pair's own radius sum.
  const float reach2 = UniformReach2(c.radius);
  // Writing i + 1 < n keeps n == 0 from wrapping below zero; each probe meets only the circles
  // after it, so each pair is tested exactly once.
  for (size_t i = 0; i + 1 < c.n; ++i) {
    const CProbe p{c.x[i], c.y[i], c.r[i], c.id[i], reach2};
    Kernel::template TestRun<kUniform>(p, &c.x[i + 1], &c.y[i + 1], &c.r[i + 1], &c.id[i + 1], c.n - i - 1, pairs);
  }
}

class CBruteForce final : public CCountingMethod {
 public:
  // AVX2 is used only when Isa::Best is asked for and the processor reports it.
  explicit CBruteForce(Isa isa) : m_bAvx2(isa == Isa::Best && HasAvx2()) {}

  void FindPairs(std::span<const float> x, std::span<const float> y, std::span<const float> r,
                 std::vector<IndexPair>& pairs) override {
    CheckSizes(x, y, r, pairs);
    m_circles.Pack(x, y, r);
    const int64_t n = static_cast<int64_t>(m_circles.n);
    // Counts every pair of packed circles, not of the caller's table, e.g. 5 pairable circles give
    // 5 * 4 / 2 = 10.
    m_llCandidates = n * (n - 1) / 2;
    RunBest(m_bAvx2, m_circles.uniformRadius,
            [&]<class Kernel, bool kUniform>() { TestAll<Kernel, kUniform>(m_circles, pairs); });
  }

 private:
  bool m_bAvx2;
  CPackedCircles m_circles;
};

}  // namespace

std::unique_ptr<IBroadPhase> CreateBruteForce(Isa isa) { return std::make_unique<CBruteForce>(isa); }

}  // namespace orv::detail
