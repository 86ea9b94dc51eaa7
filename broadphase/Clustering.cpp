// Recursive dimensional clustering: the circles' intervals on one axis are ordered by their low
// ends (a counting sort into buckets) and cut wherever no interval is open; circles of different pieces (clusters) cannot
// touch. Each cluster is clustered again along the other axis, and so on while clusters split;
// a cluster of fewer than kLeafSize circles, or one that splits along neither axis, has all its
// pairs tested. Clusters are contiguous ranges of the packed table, which is permuted in
// place, so the tests of a leaf run over contiguous arrays; pending clusters wait on an explicit
// stack, so a deep chain of splits cannot overflow the call stack.
#include <algorithm>
#include <limits>

#include "broadphase/Circles.h"
#include "broadphase/Methods.h"
#include "broadphase/PairKernel.h"

namespace orv::detail {

namespace {

constexpr uint32_t kLeafSize = 32;

struct CCluster {
  uint32_t begin, end;
  int axis;             // 0: x, 1: y; the axis to cluster along next
  bool connectedOther;  // it is one cluster along the other axis already
};

struct CWorkspace {
  CPackedCircles circles;
  std::vector<float> lo, hi, bucketLo, bucketHi, fx, fy, fr;
  std::vector<uint32_t> bucket, count, start, cuts, ids;
  std::vector<CCluster> stack;
  int64_t candidates = 0;  // pairs of the leaves tested
};

// Cuts circles [b, e) into clusters along `axis`. The low ends of their intervals are counted
// into buckets of equal width between the smallest and the largest low end; the bucket of a low
// end is monotone in it, so in bucket order the low ends ascend, in any order inside a bucket. A
// bucket whose lowest low end lies past the high end of every interval in the buckets before it
// starts a cluster: no interval is open there, and every later circle starts later still.
// Buckets are no wider than the narrowest interval (as far as e - b buckets allow), so that no
// cut is missed. Returns the number of cuts, their offsets from b in cuts[]; when there is any,
// the circles are reordered by bucket.
uint32_t CutRange(CWorkspace& w, uint32_t b, uint32_t e, int axis, bool uniform) {
  CPackedCircles& c = w.circles;
  const uint32_t m = e - b;
  const float* a = (axis == 0 ? c.x.data() : c.y.data()) + b;
  const float* r = c.r.data() + b;
  float *lo = w.lo.data(), *hi = w.hi.data();
  for (uint32_t k = 0; k < m; ++k) lo[k] = a[k] - r[k], hi[k] = a[k] + r[k];
  // Bounds of the low ends: for the whole table those of the centres and radii bound them (the
  // rounding is monotone), else they are looked for.
  float lowest, highest;
  if (m == c.n) {
    lowest = (axis == 0 ? c.minX : c.minY) - c.maxRadius, highest = (axis == 0 ? c.maxX : c.maxY) - c.minRadius;
  } else {
    lowest = highest = lo[0];
    for (uint32_t k = 0; k < m; ++k) lowest = std::min(lowest, lo[k]), highest = std::max(highest, lo[k]);
  }
  const double extent = static_cast<double>(highest) - lowest;
  const double narrowest = 2.0 * c.minRadius;
  const uint32_t buckets = narrowest > 0 && extent / narrowest < m ? static_cast<uint32_t>(extent / narrowest) + 1 : m;
  const float inv = extent > 0 ? static_cast<float>(buckets / extent) : 0.0f;
  uint32_t *count = w.count.data(), *start = w.start.data();
  float *bucketLo = w.bucketLo.data(), *bucketHi = w.bucketHi.data();
  std::fill_n(count, buckets, 0u);
  std::fill_n(bucketLo, buckets, std::numeric_limits<float>::infinity());
  std::fill_n(bucketHi, buckets, -std::numeric_limits<float>::infinity());
  for (uint32_t k = 0; k < m; ++k) {
    const uint32_t q = std::min(static_cast<uint32_t>((lo[k] - lowest) * inv), buckets - 1);
    w.bucket[k] = q;
    ++count[q];
    bucketLo[q] = std::min(bucketLo[q], lo[k]);
    bucketHi[q] = std::max(bucketHi[q], hi[k]);
  }
  // Empty buckets neither cut nor extend (high -inf), and a cut needs circles before it, so every
  // cut lies strictly inside.
  uint32_t cuts = 0, sum = count[0];
  float open = bucketHi[0];
  start[0] = 0;
  for (uint32_t q = 1; q < buckets; ++q) {
    start[q] = sum;
    w.cuts[cuts] = sum;
    cuts += static_cast<uint32_t>(count[q] != 0) & static_cast<uint32_t>(sum != 0) &
            static_cast<uint32_t>(bucketLo[q] > open);
    open = std::max(open, bucketHi[q]);
    sum += count[q];
  }
  if (cuts == 0) return 0;
  float *x = c.x.data() + b, *y = c.y.data() + b, *rr = c.r.data() + b;
  uint32_t* id = c.id.data() + b;
  for (uint32_t k = 0; k < m; ++k) {
    const uint32_t at = start[w.bucket[k]]++;
    w.fx[at] = x[k], w.fy[at] = y[k], w.ids[at] = id[k];
    if (!uniform) w.fr[at] = rr[k];
  }
  std::copy_n(w.fx.begin(), m, x);
  std::copy_n(w.fy.begin(), m, y);
  if (!uniform) std::copy_n(w.fr.begin(), m, rr);
  std::copy_n(w.ids.begin(), m, id);
  return cuts;
}

template <class Kernel, bool kUniform>
void TestLeaf(CWorkspace& w, uint32_t b, uint32_t e, std::vector<IndexPair>& pairs) {
  const CPackedCircles& c = w.circles;
  w.candidates += static_cast<int64_t>(e - b) * (e - b - 1) / 2;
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
      TestLeaf<Kernel, kUniform>(w, cl.begin, cl.end, pairs);
      continue;
    }
    const uint32_t cuts = CutRange(w, cl.begin, cl.end, cl.axis, kUniform);
    const int other = 1 - cl.axis;
    if (cuts == 0) {
      if (cl.connectedOther)
        TestLeaf<Kernel, kUniform>(w, cl.begin, cl.end, pairs);
      else
        w.stack.push_back({cl.begin, cl.end, other, true});
      continue;
    }
    uint32_t from = cl.begin;
    for (uint32_t k = 0; k < cuts; ++k) {
      const uint32_t to = cl.begin + w.cuts[k];
      w.stack.push_back({from, to, other, true});
      from = to;
    }
    w.stack.push_back({from, cl.end, other, true});
  }
}

class CClustering final : public CCountingMethod {
 public:
  explicit CClustering(Isa isa) : m_bAvx2(isa == Isa::Best && HasAvx2()) {}

  void FindPairs(std::span<const float> x, std::span<const float> y, std::span<const float> r,
                 std::vector<IndexPair>& pairs) override {
    CheckSizes(x, y, r, pairs);
    CWorkspace& w = m_work;
    w.circles.Pack(x, y, r);
    w.candidates = 0;
    m_llCandidates = 0;
    if (w.circles.n < 2) return;
    const size_t n = w.circles.n;
    for (std::vector<float>* v : {&w.lo, &w.hi, &w.bucketLo, &w.bucketHi, &w.fx, &w.fy, &w.fr}) v->resize(n);
    for (std::vector<uint32_t>* v : {&w.bucket, &w.count, &w.start, &w.cuts, &w.ids}) v->resize(n);
    RunBest(m_bAvx2, w.circles.uniformRadius,
            [&]<class Kernel, bool kUniform>() { ClusterAll<Kernel, kUniform>(w, pairs); });
    m_llCandidates = w.candidates;
  }

 private:
  bool m_bAvx2;
  CWorkspace m_work;
};

}  // namespace

std::unique_ptr<IBroadPhase> CreateClustering(Isa isa) { return std::make_unique<CClustering>(isa); }

}  // namespace orv::detail
