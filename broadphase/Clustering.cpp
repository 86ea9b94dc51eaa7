// Recursive dimensional clustering: the circles' intervals on one axis are sorted by their low
// ends and cut wherever no interval is open; circles of different pieces (clusters) cannot
// touch. Each cluster is clustered again along the other axis, and so on while clusters split;
// a cluster of fewer than kLeafSize circles, or one that splits along neither axis, has all its
// pairs tested. Clusters are contiguous ranges of the packed table, which is permuted in
// place, so the tests of a leaf run over contiguous arrays; pending clusters wait on an explicit
// stack, so a deep chain of splits cannot overflow the call stack.
#include <algorithm>

#include "broadphase/Circles.h"
#include "broadphase/Methods.h"
#include "broadphase/PairKernel.h"
#include "broadphase/RadixSort.h"

namespace orv::detail {

namespace {

constexpr uint32_t kLeafSize = 16;

struct CCluster {
  uint32_t begin, end;
  int axis;              // 0: x, 1: y; the axis to cluster along next
  bool connectedOther;   // it is one cluster along the other axis already
};

struct CWorkspace {
  CPackedCircles circles;
  std::vector<float> keys, floats;
  std::vector<uint32_t> perm, ids;
  std::vector<CCluster> stack;
  CSortScratch sort;
};

// Sorts circles [b, e) by the low end of their interval along `axis`; keys[0..e-b) holds the
// sorted low ends afterwards.
void SortRange(CWorkspace& w, uint32_t b, uint32_t e, int axis) {
  CPackedCircles& c = w.circles;
  const size_t m = e - b;
  const float* a = (axis == 0 ? c.x.data() : c.y.data()) + b;
  const float* r = c.r.data() + b;
  for (size_t k = 0; k < m; ++k) {
    w.keys[k] = a[k] - r[k];
    w.perm[k] = static_cast<uint32_t>(k);
  }
  SortByKey(w.keys.data(), w.perm.data(), m, w.sort);
  for (std::vector<float>* v : {&c.x, &c.y, &c.r}) {
    float* f = v->data() + b;
    for (size_t k = 0; k < m; ++k) w.floats[k] = f[w.perm[k]];
    std::copy_n(w.floats.begin(), m, f);
  }
  uint32_t* id = c.id.data() + b;
  for (size_t k = 0; k < m; ++k) w.ids[k] = id[w.perm[k]];
  std::copy_n(w.ids.begin(), m, id);
}

template <class Kernel, bool kUniform>
void TestLeaf(const CPackedCircles& c, uint32_t b, uint32_t e, std::vector<IndexPair>& pairs) {
  const float reach2 = UniformReach2(c.radius);
  for (uint32_t i = b; i + 1 < e; ++i) {
    const CProbe p{c.x[i], c.y[i], c.r[i], c.id[i], reach2};
    Kernel::template TestRun<kUniform>(p, &c.x[i + 1], &c.y[i + 1], &c.r[i + 1], &c.id[i + 1], e - i - 1, pairs);
  }
}

template <class Kernel, bool kUniform>
void ClusterAll(CWorkspace& w, std::vector<IndexPair>& pairs) {
  CPackedCircles& c = w.circles;
  w.stack.clear();
  w.stack.push_back({0, static_cast<uint32_t>(c.n), 0, false});
  while (!w.stack.empty()) {
    const CCluster cl = w.stack.back();
    w.stack.pop_back();
    if (cl.end - cl.begin < kLeafSize) {
      TestLeaf<Kernel, kUniform>(c, cl.begin, cl.end, pairs);
      continue;
    }
    SortRange(w, cl.begin, cl.end, cl.axis);
    const float* a = cl.axis == 0 ? c.x.data() : c.y.data();
    const int other = 1 - cl.axis;
    uint32_t start = cl.begin;
    float hi = a[start] + c.r[start];
    for (uint32_t k = cl.begin + 1; k < cl.end; ++k) {
      if (w.keys[k - cl.begin] > hi) {  // no interval open: a cut
        w.stack.push_back({start, k, other, true});
        start = k;
      }
      hi = std::max(hi, a[k] + c.r[k]);
    }
    if (start != cl.begin)
      w.stack.push_back({start, cl.end, other, true});
    else if (!cl.connectedOther)
      w.stack.push_back({cl.begin, cl.end, other, true});
    else
      TestLeaf<Kernel, kUniform>(c, cl.begin, cl.end, pairs);
  }
}

template <class Kernel>
void Run(CWorkspace& w, std::vector<IndexPair>& pairs) {
  if (w.circles.uniformRadius)
    ClusterAll<Kernel, true>(w, pairs);
  else
    ClusterAll<Kernel, false>(w, pairs);
}

__attribute__((target("avx2"), flatten)) void RunAvx2(CWorkspace& w, std::vector<IndexPair>& pairs) {
  Run<CAvx2Kernel>(w, pairs);
}

class CClustering final : public IBroadPhase {
 public:
  explicit CClustering(Isa isa) : m_bAvx2(isa == Isa::Best && HasAvx2()) {}

  void FindPairs(std::span<const float> x, std::span<const float> y, std::span<const float> r,
                 std::vector<IndexPair>& pairs) override {
    CheckSizes(x, y, r, pairs);
    CWorkspace& w = m_work;
    w.circles.Pack(x, y, r);
    if (w.circles.n < 2) return;
    const size_t n = w.circles.n;
    w.keys.resize(n);
    w.floats.resize(n);
    w.perm.resize(n);
    w.ids.resize(n);
    if (m_bAvx2)
      RunAvx2(w, pairs);
    else
      Run<CScalarKernel>(w, pairs);
  }

 private:
  bool m_bAvx2;
  CWorkspace m_work;
};

}  // namespace

std::unique_ptr<IBroadPhase> CreateClustering(Isa isa) { return std::make_unique<CClustering>(isa); }

}  // namespace orv::detail
