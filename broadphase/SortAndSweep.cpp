// Sort and sweep: the circles' intervals on one axis (the one along which the centres spread
// most) sorted by their low ends; each circle is tested against the circles after it whose low
// end does not pass its high end, eight at a time, the list closed by +infinity entries so the
// sweep needs no count. The sorted order is kept between calls: the next call re-sorts it by
// insertion, which costs little while circles move little, and falls back to a radix sort when
// too much has changed.
#include <algorithm>
#include <limits>
#include <numeric>

#include "broadphase/Circles.h"
#include "broadphase/Methods.h"
#include "broadphase/PairKernel.h"
#include "broadphase/RadixSort.h"

namespace orv::detail {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// The axis changes only when the other one's spread is this much larger: a scene that spreads
// about as much along both keeps its order from call to call.
constexpr float kAxisSwitch = 1.5f;

// The circles in sweep order with their intervals on the sweep axis; lo ends in kPadding
// +infinity entries.
struct CSweepList {
  CPackedCircles circles;
  std::vector<float> lo, hi;
};

// Returns the candidate pairs tested.
template <class Kernel, bool kUniform>
int64_t SweepAll(const CSweepList& s, std::vector<IndexPair>& pairs) {
  const CPackedCircles& c = s.circles;
  const float reach2 = UniformReach2(c.radius);
  const float *x = c.x.data(), *y = c.y.data(), *r = c.r.data(), *lo = s.lo.data();
  const uint32_t* id = c.id.data();
  int64_t candidates = 0;
  for (size_t k = 0; k + 1 < c.n; ++k) {
    const CProbe p{x[k], y[k], r[k], id[k], reach2};
    candidates += static_cast<int64_t>(Kernel::template SweepRun<kUniform>(p, s.hi[k], lo + k + 1, x + k + 1, y + k + 1,
                                                                           r + k + 1, id + k + 1, pairs));
  }
  return candidates;
}

class CSortAndSweep final : public CCountingMethod, public IDescribedMethod {
 public:
  explicit CSortAndSweep(Isa isa) : m_bAvx2(isa == Isa::Best && HasAvx2()) {}

  void FindPairs(std::span<const float> x, std::span<const float> y, std::span<const float> r,
                 std::vector<IndexPair>& pairs) override {
    CheckSizes(x, y, r, pairs);
    const size_t n = x.size();
    if (m_order.size() != n) {
      m_order.resize(n);
      std::iota(m_order.begin(), m_order.end(), 0u);
      m_bOrdered = false;
    }
    m_keys.resize(n);
    float spread[2];
    MakeKeys(x, y, r, spread);
    const int other = 1 - m_nAxis;
    if (spread[other] > kAxisSwitch * spread[m_nAxis]) {
      m_nAxis = other;
      m_bOrdered = false;
      MakeKeys(x, y, r, spread);
    }
    if (!m_bOrdered || !InsertionSortByKey(m_keys.data(), m_order.data(), n, 8 * n + 1024))
      SortByKey(m_keys.data(), m_order.data(), n, m_scratch);
    m_bOrdered = true;
    Gather(x, y, r);
    RunBest(m_bAvx2, m_list.circles.uniformRadius,
            [&]<class Kernel, bool kUniform>() { m_llCandidates = SweepAll<Kernel, kUniform>(m_list, pairs); });
  }

  // The last call's sweep order in slabs of consecutive circles: each box spans the slab's
  // intervals on the sweep axis and its circles across it.
  void DescribeStructure(IStructureBoxes& out) const override {
    const CPackedCircles& c = m_list.circles;
    const size_t nSlabs = std::min<size_t>(kStructureSlabs, c.n);
    for (size_t s = 0; s < nSlabs; ++s) {
      float fLo = kInfinity, fHi = -kInfinity, fAcrossLo = kInfinity, fAcrossHi = -kInfinity;
      for (size_t k = s * c.n / nSlabs; k < (s + 1) * c.n / nSlabs; ++k) {
        const float fAcross = m_nAxis == 0 ? c.y[k] : c.x[k];
        fLo = std::min(fLo, m_list.lo[k]), fHi = std::max(fHi, m_list.hi[k]);
        fAcrossLo = std::min(fAcrossLo, fAcross - c.r[k]), fAcrossHi = std::max(fAcrossHi, fAcross + c.r[k]);
      }
      if (m_nAxis == 0)
        out.Box(fLo, fAcrossLo, fHi, fAcrossHi);
      else
        out.Box(fAcrossLo, fLo, fAcrossHi, fHi);
    }
  }

 private:
  // The low end of each circle's interval on the sweep axis, in the order of the last call
  // (+infinity for a circle that pairs with nothing), and the spread of the centres along x and y.
  void MakeKeys(std::span<const float> x, std::span<const float> y, std::span<const float> r, float spread[2]) {
    const std::span<const float> axis = m_nAxis == 0 ? x : y;
    float lx = kInfinity, hx = -kInfinity, ly = kInfinity, hy = -kInfinity;
    for (size_t k = 0; k < m_order.size(); ++k) {
      const uint32_t i = m_order[k];
      const float cr = r.empty() ? kDefaultRadius : r[i];
      if (!IsPairable(x[i], y[i], cr)) {
        m_keys[k] = kInfinity;
        continue;
      }
      m_keys[k] = axis[i] - cr;
      lx = std::min(lx, x[i]), hx = std::max(hx, x[i]), ly = std::min(ly, y[i]), hy = std::max(hy, y[i]);
    }
    spread[0] = hx >= lx ? hx - lx : 0.0f;
    spread[1] = hy >= ly ? hy - ly : 0.0f;
  }

  // The pairable circles (the keys below +infinity) in sweep order.
  void Gather(std::span<const float> x, std::span<const float> y, std::span<const float> r) {
    const size_t m = static_cast<size_t>(std::lower_bound(m_keys.begin(), m_keys.end(), kInfinity) - m_keys.begin());
    const std::span<const float> axis = m_nAxis == 0 ? x : y;
    CPackedCircles& c = m_list.circles;
    c.Resize(m);
    m_list.lo.resize(m + kPadding);
    m_list.hi.resize(m);
    std::fill(m_list.lo.begin() + m, m_list.lo.end(), kInfinity);
    bool uniform = true;
    const float common = r.empty() || m == 0 ? kDefaultRadius : r[m_order[0]];
    for (size_t k = 0; k < m; ++k) {
      const uint32_t i = m_order[k];
      const float cr = r.empty() ? kDefaultRadius : r[i];
      uniform = uniform && cr == common;
      c.x[k] = x[i], c.y[k] = y[i], c.r[k] = cr, c.id[k] = i;
      m_list.lo[k] = m_keys[k];
      m_list.hi[k] = axis[i] + cr;
    }
    c.uniformRadius = uniform;
    c.radius = common;
  }

  bool m_bAvx2;
  int m_nAxis = 0;          // 0: x, 1: y
  bool m_bOrdered = false;  // m_order is the last call's sweep order
  std::vector<uint32_t> m_order;
  std::vector<float> m_keys;
  CSortScratch m_scratch;
  CSweepList m_list;
};

}  // namespace

std::unique_ptr<IBroadPhase> CreateSortAndSweep(Isa isa) { return std::make_unique<CSortAndSweep>(isa); }

}  // namespace orv::detail
