// A* search of CPathWorld over tiles in eight directions.
//
// Open list: binary min-heap of item numbers ordered by F = G + H, used from position 1. A
// tile is open in the current search when its list state equals stamp - 1, closed when it
// equals stamp; each search takes two new stamp values, so list states are cleared only when
// the stamp passes 1000000. Estimate: Manhattan distance in tiles times the straight cost. The
// search ends as soon as the target tile is put on the open list; the path runs through the
// target's parent at that moment. No allocation but the resize of the unit's path at the end.
//
// Heap ties: a new item rises above a parent with an equal F, a re-scored one only above a
// larger F; sifting down, a parent sinks below an equal child, and of two equal children the
// right one is taken. To re-score an open tile the search looks its heap position up (item
// number by tile, heap position by item) instead of scanning the heap: a tile is on the heap
// at most once per search, so the position is the one a scan would find.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "modules/ai/PathWorld.h"

namespace {

// There is no key-state query here: the Escape key always reads "not held", so no sift-down
// is cut short and the heap keeps its cost order.
inline bool IsEscapeKeyHeld() { return false; }

constexpr int32_t kStampLimit = 1000000;
constexpr int32_t kStampStart = 10;

}  // namespace

int32_t CPathWorld::FindPath(int32_t unit, int32_t startX, int32_t startY, int32_t targetX, int32_t targetY) {
  CPathUnit* const u = GetUnit(unit);
  if (!u || !HasMap()) return PATH_NONE;
  const auto refuse = [&]() {
    u->m_nNextX = startX;
    u->m_nNextY = startY;
    u->m_nStatus = PATH_NONE;
    return PATH_NONE;
  };

  // Start and target on the world; the upper bounds are inclusive.
  if (startX < 0 || startX > m_nWorldWidth || startY < 0 || startY > m_nWorldHeight) return refuse();
  if (targetX > m_nWorldWidth || targetY > m_nWorldHeight) return refuse();
  const int32_t sx = startX / m_nTileWidth;
  const int32_t sy = startY / m_nTileHeight;
  const int32_t tx = targetX / m_nTileWidth;
  const int32_t ty = targetY / m_nTileHeight;
  if (tx < 0 || ty < 0) return refuse();
  if (sx == tx && sy == ty) {
    // Already there: a unit on its way keeps its path.
    u->m_nStatus = u->m_nPathPosition > 0 ? PATH_FOUND : PATH_NONE;
    return u->m_nStatus;
  }
  const int32_t S = m_walk.GetStride();
  const int8_t* const walk = m_walk.GetData();
  if (walk[tx * S + ty] == 1) return refuse();

  int32_t* const listState = m_listState.GetData();
  if (m_nStamp > kStampLimit) {
    std::memset(listState, 0, m_listState.GetCount() * sizeof(int32_t));
    m_nStamp = kStampStart;
  }
  m_nStamp += 2;
  const int32_t open = m_nStamp - 1;
  const int32_t closed = m_nStamp;

  u->m_nPathLength = 0;
  u->m_nPathPosition = 0;

  int32_t* const heap = m_pnOpenHeap;
  int32_t* const itemX = m_pnItemX;
  int32_t* const itemY = m_pnItemY;
  int32_t* const costF = m_pnCostF;
  int32_t* const costH = m_pnCostH;
  int32_t* const heapPos = m_pnItemHeapPos;
  int32_t* const heapF = m_pnHeapF;
  int32_t* const costG = m_costG.GetData();
  int32_t* const parentX = m_parentX.GetData();
  int32_t* const parentY = m_parentY.GetData();
  int32_t* const tileItem = m_tileItem.GetData();
  const int32_t columns = m_nColumns;
  const int32_t rows = m_nRows;
  const int32_t straight = m_nStraightCost;
  const int32_t diagonal = m_nDiagonalCost;
  const int32_t footprintCount = u->m_nFootprintCount;
  const AIFootprintTile* const footprint = u->m_pFootprint;

  // The usual unit covers just its origin tile: its footprint tests are those of the tile itself.
  const bool singleTile = footprintCount == 1 && footprint[0].dx == 0 && footprint[0].dy == 0;
  const auto walkable = [&](int32_t x, int32_t y) {
    return static_cast<uint32_t>(x) < static_cast<uint32_t>(columns) &&
           static_cast<uint32_t>(y) < static_cast<uint32_t>(rows) && walk[x * S + y] == 0;
  };
  // Footprint offsets are the caller's values: any offset, placed anywhere, must not overflow.
  const auto walkableWide = [&](int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < columns && y < rows && walk[x * S + y] == 0;
  };
  // Moves the item at heap position m up while `rises` says it goes above its parent.
  const auto siftUp = [&](int32_t m, auto rises) {
    const int32_t item = heap[m];
    const int32_t f = heapF[m];
    while (m != 1) {
      const int32_t parent = static_cast<int32_t>(static_cast<uint32_t>(m) >> 1);  // m >= 1
      const int32_t fParent = heapF[parent];
      if (!rises(f, fParent)) break;
      const int32_t moved = heap[parent];
      heap[m] = moved;
      heapF[m] = fParent;
      heapPos[moved] = m;
      m = parent;
    }
    heap[m] = item;
    heapF[m] = f;
    heapPos[item] = m;
  };

  costG[sx * S + sy] = 0;
  int32_t openCount = 1;
  heap[1] = 1;
  itemX[1] = sx;
  itemY[1] = sy;
  heapPos[1] = 1;
  int32_t itemCounter = 0;
  // The main loop, compiled once for the usual single-tile unit and once for any footprint.
  const auto search = [&](auto singleTileTag) -> int32_t {
    constexpr bool kSingleTile = decltype(singleTileTag)::value;
    for (;;) {
      if (openCount == 0) return PATH_NONE;
      const int32_t px = itemX[heap[1]];
      const int32_t py = itemY[heap[1]];
      const int32_t pIndex = px * S + py;
      listState[pIndex] = closed;
      --openCount;
      heap[1] = heap[openCount + 1];
      heapF[1] = heapF[openCount + 1];

      // Sift down from the top. Ties move the parent down; of two equal children the right one.
      if (openCount > 0) {
        const int32_t item = heap[1];
        const int32_t f = heapF[1];
        int32_t u0 = 1;
        for (;;) {
          const int32_t c = 2 * u0;
          if (c > openCount) break;
          int32_t v = u0;
          int32_t fv = f;
          const int32_t fLeft = heapF[c];
          if (fv >= fLeft) v = c, fv = fLeft;
          if (c + 1 <= openCount) {
            const int32_t fRight = heapF[c + 1];
            if (fv >= fRight) v = c + 1, fv = fRight;
          }
          if (v == u0) break;
          const int32_t moved = heap[v];
          heap[u0] = moved;
          heapF[u0] = fv;
          heapPos[moved] = u0;
          u0 = v;
          if (IsEscapeKeyHeld()) break;
        }
        heap[u0] = item;
        heapF[u0] = f;
        heapPos[item] = u0;
      }

      // The nine tiles around and including the parent, row by row, clipped to the map. A unit
      // with an empty footprint enters no tile.
      const int32_t gParent = costG[pIndex];
      const int32_t bLast = footprintCount > 0 ? std::min(py + 1, rows - 1) : -1;
      const int32_t aFirst = std::max(px - 1, 0), aLast = std::min(px + 1, columns - 1);
      for (int32_t b = std::max(py - 1, 0); b <= bLast; ++b) {
        for (int32_t a = aFirst; a <= aLast; ++a) {
          const int32_t index = a * S + b;
          const int32_t state = listState[index];
          if (state == closed) continue;
          if (walk[index] != 0) continue;
          const bool isDiagonal = a != px && b != py;
          // Corner rule: a diagonal step needs both tiles beside it walkable.
          if (isDiagonal && (!walkable(a, py) || !walkable(px, b))) continue;
          if (!kSingleTile) {
            bool free = true;
            for (int32_t i = 0; i < footprintCount && free; ++i)
              free = walkableWide(int64_t{a} + footprint[i].dx, int64_t{b} + footprint[i].dy);
            if (!free) continue;
            if (isDiagonal) {
              const int32_t dx = a - px, dy = b - py;
              for (int32_t i = 0; i < footprintCount && free; ++i) {
                const int64_t fx = int64_t{px} + footprint[i].dx, fy = int64_t{py} + footprint[i].dy;
                free = walkableWide(fx + dx, fy) && walkableWide(fx, fy + dy);
              }
              if (!free) continue;
            }
          }

          const int32_t g = gParent + (isDiagonal ? diagonal : straight);
          if (state != open) {
            const int32_t item = ++itemCounter;
            const int32_t m = openCount + 1;
            heap[m] = item;
            itemX[item] = a;
            itemY[item] = b;
            costG[index] = g;
            costH[item] = (std::abs(a - tx) + std::abs(b - ty)) * straight;
            costF[item] = g + costH[item];
            heapF[m] = costF[item];
            parentX[index] = px;
            parentY[index] = py;
            tileItem[index] = item;
            // A new item rises above a parent with an equal F.
            siftUp(m, [](int32_t f, int32_t fParent) { return f <= fParent; });
            ++openCount;
            listState[index] = open;
          } else if (g < costG[index]) {
            parentX[index] = px;
            parentY[index] = py;
            costG[index] = g;
            const int32_t item = tileItem[index];
            costF[item] = g + costH[item];
            heapF[heapPos[item]] = costF[item];
            siftUp(heapPos[item], [](int32_t f, int32_t fParent) { return f < fParent; });
          }
        }
      }
      if (listState[tx * S + ty] == open) {
        return PATH_FOUND;
      }
    }
  };
  const int32_t result = singleTile ? search(std::true_type{}) : search(std::false_type{});

  if (result == PATH_FOUND) {
    int32_t length = 0;
    for (int32_t x = tx, y = ty; x != sx || y != sy;) {
      const int32_t index = x * S + y;
      x = parentX[index];
      y = parentY[index];
      ++length;
    }
    if (2 * length > u->m_nPathCapacity || !u->m_pnPathSteps) {
      void* steps = orv::g_pfnArrayRealloc(u->m_pnPathSteps, static_cast<size_t>(length) * 2 * sizeof(int32_t));
      if (!steps) {
        // Out of memory: the old storage stays, the search counts as finding nothing.
        u->m_nStatus = PATH_NONE;
        return PATH_NONE;
      }
      u->m_pnPathSteps = static_cast<int32_t*>(steps);
      u->m_nPathCapacity = 2 * length;
    }
    u->m_nPathLength = length;
    int32_t p = 2 * length;
    for (int32_t x = tx, y = ty; x != sx || y != sy;) {
      p -= 2;
      u->m_pnPathSteps[p] = x;
      u->m_pnPathSteps[p + 1] = y;
      const int32_t index = x * S + y;
      x = parentX[index];
      y = parentY[index];
    }
    // One following step before the new status is stored: it sees the previous search's status.
    FollowStep(*u, startX, startY, 1);
  }
  u->m_nStatus = result;
  return result;
}
