// Chipmunk 7's spatial indexes, used the way cpSpace uses its index of moving shapes: objects
// inserted once with their bounding-box callback, then one cpSpatialIndexReindexQuery per step,
// which brings every box up to date and reports the candidate pairs. The tree is given the
// balls' velocities, from which it grows its boxes (its fat boxes); the hash gets cells of
// the balls' size and ten times as many cells as balls, as its documentation advises.
#include <chipmunk/chipmunk.h>

#include "bench/peers/PeerBench.h"

namespace peers {
namespace {

// The scene the callbacks read: cpSpatialIndexBBFunc carries no user data. One index works at
// a time (the bench is single-threaded).
const CScene* g_pScene = nullptr;

// An index object is the ball's index + 1 (never null).
void* ObjectOf(size_t i) { return reinterpret_cast<void*>(i + 1); }
uint32_t IndexOf(void* obj) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(obj) - 1); }

cpBB BallBox(void* obj) {
  const uint32_t i = IndexOf(obj);
  return cpBBNewForExtents(cpv(g_pScene->x[i], g_pScene->y[i]), kBoxHalf, kBoxHalf);
}

cpVect BallVelocity(void* obj) {
  const uint32_t i = IndexOf(obj);
  return cpv(g_pScene->vx[i], g_pScene->vy[i]);
}

class CChipmunkPass final : public IPass {
 public:
  explicit CChipmunkPass(EPeer peer) : m_peer(peer) {}
  ~CChipmunkPass() override {
    if (m_pIndex) cpSpatialIndexFree(m_pIndex);
  }

  void Pass(const CScene& s, std::vector<orv::IndexPair>& pairs) override {
    g_pScene = &s;
    if (!m_pIndex) {
      const size_t n = s.Size();
      switch (m_peer) {
        case EPeer::SpaceHash:
          m_pIndex = cpSpaceHashNew(2.0 * kRadius, static_cast<int>(10 * n + 1), BallBox, nullptr);
          break;
        case EPeer::BBTree:
          m_pIndex = cpBBTreeNew(BallBox, nullptr);
          cpBBTreeSetVelocityFunc(m_pIndex, BallVelocity);
          break;
        default: m_pIndex = cpSweep1DNew(BallBox, nullptr); break;
      }
      for (size_t i = 0; i < n; ++i) cpSpatialIndexInsert(m_pIndex, ObjectOf(i), i);
    }
    pairs.clear();
    SQuery q{&s, &pairs, 0};
    cpSpatialIndexReindexQuery(m_pIndex, OnPair, &q);
    m_nCandidates = q.nCandidates;
  }

 private:
  struct SQuery {
    const CScene* pScene;
    std::vector<orv::IndexPair>* pPairs;
    int64_t nCandidates;
  };
  static cpCollisionID OnPair(void* a, void* b, cpCollisionID id, void* data) {
    SQuery* q = static_cast<SQuery*>(data);
    ++q->nCandidates;
    AddIfTouching(*q->pScene, IndexOf(a), IndexOf(b), *q->pPairs);
    return id;
  }

  EPeer m_peer;
  cpSpatialIndex* m_pIndex = nullptr;
};

}  // namespace

std::unique_ptr<IPass> MakeChipmunkPass(EPeer peer) { return std::make_unique<CChipmunkPass>(peer); }

}  // namespace peers
