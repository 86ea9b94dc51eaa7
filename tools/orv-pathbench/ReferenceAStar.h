// The module's first A* search (Manhattan estimate, ends when the target is put on the open
// list, heap with its tie rules), kept unchanged as the reference that the faster search must
// match path for path. Header-only; used by orv-pathbench as a yardstick and by the AI tests.
//
// The grid is the module's cell grid: (columns + 1) x (rows + 1) cells column by column (cell
// (x, y) at x * (rows + 1) + y), 0 free, other values not walkable; the map proper is
// x < columns, y < rows. Start and target are tiles; the caller has refused what the module
// refuses before its search (a start or target outside the grid, a target cell of 1, start ==
// target).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "orv/IOrvAIDevice.h"

// Grid A* over a column-major cell grid with a binary min-heap of items numbered from 1. Per-cell
// arrays hold list state, g cost, parent and item number. Per-item arrays hold position and f/h
// costs. heapPos and heapF locate an item in the heap and cache its f. The object can be reused:
// each Find takes fresh open/closed marks instead of clearing the arrays. It keeps a pointer to
// walk, which must outlive it and keep the size given here.
class CReferenceAStar {
 public:
  CReferenceAStar(const int8_t* walk, int32_t columns, int32_t rows, int32_t straight, int32_t diagonal)
      : m_walk(walk), m_nColumns(columns), m_nRows(rows), m_nStraight(straight), m_nDiagonal(diagonal) {
    // Cell arrays cover the (columns + 1) x (rows + 1) grid. Item and heap arrays hold columns *
    // rows + 2 slots, because items and heap slots start at 1 and a tile gets at most one item per
    // search.
    const size_t cells = static_cast<size_t>(columns + 1) * static_cast<size_t>(rows + 1);
    const size_t flat = static_cast<size_t>(columns) * static_cast<size_t>(rows) + 2;
    m_state.assign(cells, 0);
    m_parentX.resize(cells);
    m_parentY.resize(cells);
    m_costG.resize(cells);
    m_tileItem.resize(cells);
    for (std::vector<int32_t>* v : {&m_heap, &m_itemX, &m_itemY, &m_costF, &m_costH, &m_heapPos, &m_heapF})
      v->resize(flat);
  }

  // PATH_FOUND with the steps (column, row of each tile after the start) or PATH_NONE.
  int32_t Find(int32_t sx, int32_t sy, int32_t tx, int32_t ty, const AIFootprintTile* footprint, int32_t footprintCount,
               std::vector<int32_t>* steps) {
    // Fresh open and closed marks for this search; any smaller value left in m_state reads as
    // unvisited. With m_stamp starting at 10, the first search uses 11 and 12.
    m_stamp += 2;
    const int32_t open = m_stamp - 1;
    const int32_t closed = m_stamp;
    // Column stride: with rows 4, S is 5 and cell (2, 3) is at 2 * 5 + 3 = 13.
    const int32_t S = m_nRows + 1;
    const int8_t* const walk = m_walk;
    int32_t* const listState = m_state.data();
    int32_t* const heap = m_heap.data();
    int32_t* const itemX = m_itemX.data();
    int32_t* const itemY = m_itemY.data();
    int32_t* const costF = m_costF.data();
    int32_t* const costH = m_costH.data();
    int32_t* const heapPos = m_heapPos.data();
    int32_t* const heapF = m_heapF.data();
    int32_t* const costG = m_costG.data();
    int32_t* const parentX = m_parentX.data();
    int32_t* const parentY = m_parentY.data();
    int32_t* const tileItem = m_tileItem.data();
    const int32_t columns = m_nColumns;
    const int32_t rows = m_nRows;
    const int32_t straight = m_nStraight;
    const int32_t diagonal = m_nDiagonal;

    // A footprint of only (0, 0) selects the instantiation of search that skips the footprint
    // checks.
    const bool singleTile = footprintCount == 1 && footprint[0].dx == 0 && footprint[0].dy == 0;
    const auto walkable = [&](int32_t x, int32_t y) {
      // The unsigned casts fold the negative test into one comparison: x = -1 becomes 4294967295,
      // which is never below columns.
      return static_cast<uint32_t>(x) < static_cast<uint32_t>(columns) &&
             static_cast<uint32_t>(y) < static_cast<uint32_t>(rows) && walk[x * S + y] == 0;
    };
    // Works in 64 bits so that adding footprint offsets to a coordinate cannot overflow.
    const auto walkableWide = [&](int64_t x, int64_t y) {
      return x >= 0 && y >= 0 && x < columns && y < rows && walk[x * S + y] == 0;
    };
    // Moves the item at slot m up while rises(f, parent's f) holds. New items pass <= so they rise
    // above parents with equal f; lowered keys pass < and stop at equal f. These tie rules decide
    // which of equal-cost paths comes out.
    const auto siftUp = [&](int32_t m, auto rises) {
      const int32_t item = heap[m];
      const int32_t f = heapF[m];
      while (m != 1) {
        const int32_t parent = m >> 1;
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

    // The start is item 1 in heap slot 1; its heapF is never compared, because it is popped first
    // with nothing else open.
    costG[sx * S + sy] = 0;
    int32_t openCount = 1;
    heap[1] = 1;
    itemX[1] = sx;
    itemY[1] = sy;
    heapPos[1] = 1;
    int32_t itemCounter = 0;
    m_nExpansions = 0;
    const auto search = [&](auto singleTileTag) -> int32_t {
      constexpr bool kSingleTile = decltype(singleTileTag)::value;
      for (;;) {
        if (openCount == 0) return PATH_NONE;
        ++m_nExpansions;
        // Pops the root and closes its tile, then moves the last item to the root and sifts it
        // down. The >= tests let an equal child win, and the right child over an equal left one:
        // root, left and right all f 10 moves the root to the right slot.
        const int32_t px = itemX[heap[1]];
        const int32_t py = itemY[heap[1]];
        const int32_t pIndex = px * S + py;
        listState[pIndex] = closed;
        --openCount;
        heap[1] = heap[openCount + 1];
        heapF[1] = heapF[openCount + 1];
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
          }
          heap[u0] = item;
          heapF[u0] = f;
          heapPos[item] = u0;
        }
        const int32_t gParent = costG[pIndex];
        // A footprintCount of 0 or less makes bLast -1, so no neighbour is tried and the next pass
        // returns PATH_NONE.
        const int32_t bLast = footprintCount > 0 ? std::min(py + 1, rows - 1) : -1;
        const int32_t aFirst = std::max(px - 1, 0), aLast = std::min(px + 1, columns - 1);
        // Neighbours are clamped to the map proper and visited row by row, left to right. That
        // order numbers the items and feeds the heap's tie rules.
        for (int32_t b = std::max(py - 1, 0); b <= bLast; ++b) {
          for (int32_t a = aFirst; a <= aLast; ++a) {
            const int32_t index = a * S + b;
            const int32_t state = listState[index];
            if (state == closed) continue;
            if (walk[index] != 0) continue;
            const bool isDiagonal = a != px && b != py;
            // No corner cutting: a diagonal step needs both orthogonal tiles it passes to be
            // walkable.
            if (isDiagonal && (!walkable(a, py) || !walkable(px, b))) continue;
            // For a unit with a footprint, every footprint tile at the new position must be
            // walkable. On a diagonal step, each footprint tile's two orthogonal neighbours in the
            // step's direction must be walkable too.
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
            // Anything not marked open this search, including stamps from earlier searches, is a
            // new tile.
            if (state != open) {
              const int32_t item = ++itemCounter;
              const int32_t m = openCount + 1;
              heap[m] = item;
              itemX[item] = a;
              itemY[item] = b;
              costG[index] = g;
              // Manhattan distance times the straight cost: with straight 10, tile (3, 4) and
              // target (0, 0) give 70.
              costH[item] = (std::abs(a - tx) + std::abs(b - ty)) * straight;
              costF[item] = g + costH[item];
              heapF[m] = costF[item];
              parentX[index] = px;
              parentY[index] = py;
              tileItem[index] = item;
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
        // Stops as soon as the target is put on the open list, without expanding it; its parent is
        // the one it had at that moment.
        if (listState[tx * S + ty] == open) return PATH_FOUND;
      }
    };
    const int32_t result = singleTile ? search(std::true_type{}) : search(std::false_type{});
    if (result == PATH_FOUND && steps) {
      steps->clear();
      // Follows parents back from the target, inserting at the front, so steps run from the first
      // tile after the start to the target.
      for (int32_t x = tx, y = ty; x != sx || y != sy;) {
        steps->insert(steps->begin(), {x, y});
        const int32_t index = x * S + y;
        x = parentX[index];
        y = parentY[index];
      }
    }
    return result;
  }

  // Tiles taken off the open list by the last search.
  int64_t Expansions() const { return m_nExpansions; }

 private:
  const int8_t* m_walk;
  int32_t m_nColumns, m_nRows, m_nStraight, m_nDiagonal;
  // Open/closed marks grow by 2 per Find; see Find.
  int32_t m_stamp = 10;
  int64_t m_nExpansions = 0;
  std::vector<int32_t> m_state, m_parentX, m_parentY, m_costG, m_tileItem;
  std::vector<int32_t> m_heap, m_itemX, m_itemY, m_costF, m_costH, m_heapPos, m_heapF;
};
