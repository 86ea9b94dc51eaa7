// Small helpers of the AI module's tests.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/memorymanager.h"
#include "modules/ai/PathWorld.h"

namespace aitest {

inline const AIFootprintTile kOneTile[] = {{0, 0, 0, 0}};

// A world with a map of (w / tile) x (h / tile) tiles and one unit of footprint kOneTile.
struct World {
  CPathWorld world;
  int32_t unit = -1;
  explicit World(int32_t w = 100, int32_t h = 100, int32_t tile = 10) {
    world.CreateMap(w, h, tile, tile);
    AIUnitDesc desc{0, 0, 1, kOneTile};
    unit = world.AddUnit(0, &desc);
  }
  CPathUnit& U() { return *world.GetUnit(unit); }
  std::vector<int32_t> Steps() {
    const CPathUnit& u = U();
    if (!u.m_pnPathSteps) return {};
    return std::vector<int32_t>(u.m_pnPathSteps, u.m_pnPathSteps + 2 * u.m_nPathLength);
  }
};

// Replaces the heap's resize function for one scope: allocation number `failAt` (0-based,
// counted from construction) and every later one fail while `failAll` is set, else only it.
class FailingHeap {
 public:
  explicit FailingHeap(int32_t failAt, bool failAll = false) {
    s_failAt = failAt;
    s_failAll = failAll;
    s_count = 0;
    orv::g_pfnArrayRealloc = &Realloc;
  }
  ~FailingHeap() { orv::g_pfnArrayRealloc = &std::realloc; }
  static int32_t Count() { return s_count; }

 private:
  static void* Realloc(void* block, size_t bytes) {
    const int32_t n = s_count++;
    if (n == s_failAt || (s_failAll && n > s_failAt)) return nullptr;
    return std::realloc(block, bytes);
  }
  static inline int32_t s_failAt = -1;
  static inline bool s_failAll = false;
  static inline int32_t s_count = 0;
};

}  // namespace aitest
