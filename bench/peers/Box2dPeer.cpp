// Box2D 2.4.1's b2BroadPhase (its dynamic tree of fat boxes), used the way b2World uses it:
// one proxy per fixture, MoveProxy with the step's displacement for every moved body, then
// UpdatePairs, which reports the new pairs of moved proxies only. As b2ContactManager does, the
// pairs are kept from step to step (here a sorted list of keys instead of contact lists), a
// new pair already kept is dropped, and a kept pair whose fat boxes no longer overlap
// (TestOverlap) is removed. Every kept pair is a candidate for the exact test.
// Lengths in metres at kPixelsPerMetre.
#include <box2d/b2_broad_phase.h>

#include <algorithm>

#include "bench/peers/PeerBench.h"

namespace peers {
namespace {

class CBox2dPass final : public IPass {
 public:
  void Pass(const CScene& s, std::vector<orv::IndexPair>& pairs) override {
    const size_t n = s.Size();
    if (m_proxies.empty() && n > 0) {
      m_proxies.resize(n);
      for (size_t i = 0; i < n; ++i) m_proxies[i] = m_broadPhase.CreateProxy(Box(s, i), reinterpret_cast<void*>(i + 1));
    } else {
      for (size_t i = 0; i < n; ++i) {
        const b2Vec2 d(ToMetres(s.x[i]) - m_lastX[i], ToMetres(s.y[i]) - m_lastY[i]);
        m_broadPhase.MoveProxy(m_proxies[i], Box(s, i), d);
      }
    }
    m_lastX.resize(n);
    m_lastY.resize(n);
    for (size_t i = 0; i < n; ++i) {
      m_lastX[i] = ToMetres(s.x[i]);
      m_lastY[i] = ToMetres(s.y[i]);
    }

    m_fresh.clear();
    m_broadPhase.UpdatePairs(this);
    std::sort(m_fresh.begin(), m_fresh.end());
    m_fresh.erase(std::unique(m_fresh.begin(), m_fresh.end()), m_fresh.end());
    std::erase_if(m_kept, [&](uint64_t key) {
      return !m_broadPhase.TestOverlap(m_proxies[key >> 32], m_proxies[key & 0xFFFFFFFFu]);
    });
    m_merged.clear();
    std::set_union(m_kept.begin(), m_kept.end(), m_fresh.begin(), m_fresh.end(), std::back_inserter(m_merged));
    m_kept.swap(m_merged);

    pairs.clear();
    for (uint64_t key : m_kept) {
      AddIfTouching(s, static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key), pairs);
    }
    m_nCandidates = static_cast<int64_t>(m_kept.size());
  }

  // b2BroadPhase::UpdatePairs's callback: a pair whose fat boxes overlap, one of them moved.
  void AddPair(void* a, void* b) {
    const uint64_t i = reinterpret_cast<uintptr_t>(a) - 1, j = reinterpret_cast<uintptr_t>(b) - 1;
    m_fresh.push_back(i < j ? i << 32 | j : j << 32 | i);
  }

 private:
  static float ToMetres(double v) { return static_cast<float>(v / kPixelsPerMetre); }
  static b2AABB Box(const CScene& s, size_t i) {
    const float h = ToMetres(kBoxHalf);
    const float x = ToMetres(s.x[i]), y = ToMetres(s.y[i]);
    b2AABB box;
    box.lowerBound.Set(x - h, y - h);
    box.upperBound.Set(x + h, y + h);
    return box;
  }

  b2BroadPhase m_broadPhase;
  std::vector<int32> m_proxies;
  std::vector<float> m_lastX, m_lastY;
  // Pair keys: smaller index << 32 | larger index; m_kept sorted and unique.
  std::vector<uint64_t> m_fresh, m_kept, m_merged;
};

}  // namespace

std::unique_ptr<IPass> MakeBox2dPass() { return std::make_unique<CBox2dPass>(); }

}  // namespace peers
