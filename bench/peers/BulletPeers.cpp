// Bullet's broad phases, used the way btCollisionWorld uses them: one proxy per object, its
// box (the sphere's box grown by the contact breaking threshold, as the world grows every
// object's box) handed over with setAabb every step, then calculateOverlappingPairs, and the
// candidate pairs read from the broad phase's own overlapping-pair cache. The dynamic tree
// keeps fat boxes of its own (its margin); the axis sweep quantises to the world's bounds.
// Lengths in metres at kPixelsPerMetre; the balls lie in the plane z = 0.
#include <btBulletCollisionCommon.h>

#include "bench/peers/PeerBench.h"

namespace peers {
namespace {

// The narrow phase's objects a world would own for its whole life; the broad phase passes the
// dispatcher to its pair cache. Made once, before any pass is timed.
struct SBulletWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
};

SBulletWorld& World() {
  static SBulletWorld world;
  return world;
}

class CBulletPass final : public IPass {
 public:
  explicit CBulletPass(EPeer peer) : m_peer(peer) { World(); }
  // The axis sweep frees its proxies with itself (one by one, it would take time quadratic in
  // the count; the proxies of its ray-cast accelerator, a tree of its own, are left behind by
  // Bullet); the tree's are freed one by one, after the pair cache is emptied so that each
  // proxy finds no pairs to search for.
  ~CBulletPass() override {
    if (m_peer == EPeer::DbvtBroadphase && m_pBroadphase) {
      btDispatcher* pDispatcher = &World().dispatcher;
      btOverlappingPairCache* pCache = m_pBroadphase->getOverlappingPairCache();
      while (pCache->getNumOverlappingPairs() > 0) {
        const btBroadphasePair& last = pCache->getOverlappingPairArrayPtr()[pCache->getNumOverlappingPairs() - 1];
        pCache->removeOverlappingPair(last.m_pProxy0, last.m_pProxy1, pDispatcher);
      }
      for (btBroadphaseProxy* p : m_proxies) m_pBroadphase->destroyProxy(p, pDispatcher);
    }
    delete m_pBroadphase;
  }

  void Pass(const CScene& s, std::vector<orv::IndexPair>& pairs) override {
    btDispatcher* pDispatcher = &World().dispatcher;
    const size_t n = s.Size();
    if (!m_pBroadphase) {
      if (m_peer == EPeer::DbvtBroadphase) {
        m_pBroadphase = new btDbvtBroadphase();
      } else {
        const btScalar m = 4.0f * Half();
        m_pBroadphase = new bt32BitAxisSweep3(btVector3(ToMetres(kFieldMinX) - m, ToMetres(kFieldMinY) - m, -m),
                                              btVector3(ToMetres(kFieldMaxX) + m, ToMetres(kFieldMaxY) + m, m),
                                              static_cast<unsigned>(n + 1));
      }
      m_proxies.resize(n);
      for (size_t i = 0; i < n; ++i) {
        btVector3 lo, hi;
        Box(s, i, lo, hi);
        m_proxies[i] =
            m_pBroadphase->createProxy(lo, hi, SPHERE_SHAPE_PROXYTYPE, reinterpret_cast<void*>(i + 1),
                                       btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter, pDispatcher);
      }
    } else {
      for (size_t i = 0; i < n; ++i) {
        btVector3 lo, hi;
        Box(s, i, lo, hi);
        m_pBroadphase->setAabb(m_proxies[i], lo, hi, pDispatcher);
      }
    }
    m_pBroadphase->calculateOverlappingPairs(pDispatcher);

    pairs.clear();
    btOverlappingPairCache* pCache = m_pBroadphase->getOverlappingPairCache();
    const int nPairs = pCache->getNumOverlappingPairs();
    const btBroadphasePair* pPairs = pCache->getOverlappingPairArrayPtr();
    for (int k = 0; k < nPairs; ++k) {
      AddIfTouching(s, IndexOf(pPairs[k].m_pProxy0), IndexOf(pPairs[k].m_pProxy1), pairs);
    }
    m_nCandidates = nPairs;
  }

 private:
  static btScalar ToMetres(double v) { return static_cast<btScalar>(v / kPixelsPerMetre); }
  static btScalar Half() { return ToMetres(kBoxHalf) + gContactBreakingThreshold; }
  static void Box(const CScene& s, size_t i, btVector3& lo, btVector3& hi) {
    const btScalar h = Half();
    const btScalar x = ToMetres(s.x[i]), y = ToMetres(s.y[i]);
    lo.setValue(x - h, y - h, -h);
    hi.setValue(x + h, y + h, h);
  }
  static uint32_t IndexOf(const btBroadphaseProxy* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p->m_clientObject) - 1);
  }

  EPeer m_peer;
  btBroadphaseInterface* m_pBroadphase = nullptr;
  std::vector<btBroadphaseProxy*> m_proxies;
};

}  // namespace

std::unique_ptr<IPass> MakeBulletPass(EPeer peer) { return std::make_unique<CBulletPass>(peer); }

}  // namespace peers
