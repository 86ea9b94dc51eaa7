// The two searches of CPathWorld over tiles in eight directions, and FindPath around them.
//
// Both read a clear grid: a byte per cell, 1 where the unit's footprint fits with its origin on
// that tile (the origin tile and every footprint tile on the map with cell value 0). A step to a
// neighbour needs the neighbour clear; a diagonal step also needs the two tiles beside it clear
// (corner rule), the tile stepped from need not be. This is the footprint test of each tile.
//
// System search (mode 0), the documented A*: open list a binary min-heap on F = G + H, used
// from position 1. A tile is open in the current search when its list state equals stamp - 1,
// closed when it equals stamp; each search takes two new stamp values, so list states are
// cleared only when the stamp passes 1000000. Estimate: Manhattan distance in tiles times the
// straight cost. The search ends as soon as the target tile is put on the open list; the path
// runs through the target's parent at that moment. Neighbours are visited row by row (row above
// first, left to right). Heap ties: a newly opened tile rises above a parent with an equal F, a
// re-scored one only above a larger F; sifting down, a parent sinks below an equal child, and of
// two equal children the right one is taken.
//
// Optimal search (mode 1) and precomputed search (mode 2): A* with the exact distance on an
// empty grid as estimate (admissible and consistent), ending when the target is taken off the
// heap. When the step costs allow it (straight < diagonal < 2 x straight) they run as jump point
// searches (JumpSearch.cpp), mode 2 with jump distances precomputed per footprint shape.
// Otherwise both expand tile by tile.
//
// None allocates, but the unit's path at the end, the forms of a footprint shape on its first
// search, and the jump searches' open heap when it grows beyond what earlier searches needed.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "modules/ai/PathWorld.h"

namespace {

constexpr int32_t kStampLimit = 1000000;
constexpr int32_t kStampStart = 10;

// The eight neighbours in the system search's order: row above, own row, row below.
constexpr int32_t kDX[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int32_t kDY[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
// System search heap entries: the cell index below bit kDirShift, the direction it was reached
// in (0..7) above.
constexpr int32_t kDirShift = 28;
constexpr int32_t kIndexMask = (1 << kDirShift) - 1;
constexpr uint32_t kDiagonalBits = (1u << 0) | (1u << 2) | (1u << 5) | (1u << 7);

// Moves allowed by the corner rule, for each set of clear neighbours (bit k: neighbour k).
constexpr std::array<uint8_t, 256> MakeAllowed() {
  std::array<uint8_t, 256> table{};
  for (uint32_t m = 0; m < 256; ++m) {
    uint32_t allowed = m & ~kDiagonalBits;
    const auto bit = [m](int k) { return (m >> k) & 1u; };
    if (bit(0) && bit(1) && bit(3)) allowed |= 1u << 0;
    if (bit(2) && bit(1) && bit(4)) allowed |= 1u << 2;
    if (bit(5) && bit(3) && bit(6)) allowed |= 1u << 5;
    if (bit(7) && bit(4) && bit(6)) allowed |= 1u << 7;
    table[m] = static_cast<uint8_t>(allowed);
  }
  return table;
}
constexpr std::array<uint8_t, 256> kAllowed = MakeAllowed();

// Clear neighbours of a tile on the map: every neighbour cell lies inside the padded grid.
inline uint32_t NeighbourMask(const uint8_t* c, int32_t p, int32_t S) {
  const uint8_t* q = c + p;
  return static_cast<uint32_t>(q[-S - 1]) | static_cast<uint32_t>(q[-1]) << 1 | static_cast<uint32_t>(q[S - 1]) << 2 |
         static_cast<uint32_t>(q[-S]) << 3 | static_cast<uint32_t>(q[S]) << 4 | static_cast<uint32_t>(q[1 - S]) << 5 |
         static_cast<uint32_t>(q[1]) << 6 | static_cast<uint32_t>(q[S + 1]) << 7;
}

// The same for any tile of the grid (the start may lie one beyond the map).
inline uint32_t NeighbourMaskChecked(const uint8_t* c, int32_t px, int32_t py, int32_t columns, int32_t rows,
                                     int32_t S) {
  uint32_t mask = 0;
  for (int k = 0; k < 8; ++k) {
    const int32_t a = px + kDX[k], b = py + kDY[k];
    if (a >= 0 && b >= 0 && a < columns && b < rows && c[a * S + b]) mask |= 1u << k;
  }
  return mask;
}

inline int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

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
  // Negative targets round towards 0 like the plain division.
  const int32_t sx = m_tileColumn.Quotient(static_cast<uint32_t>(startX));
  const int32_t sy = m_tileRow.Quotient(static_cast<uint32_t>(startY));
  const int32_t tx = targetX >= 0 ? m_tileColumn.Quotient(static_cast<uint32_t>(targetX)) : targetX / m_nTileWidth;
  const int32_t ty = targetY >= 0 ? m_tileRow.Quotient(static_cast<uint32_t>(targetY)) : targetY / m_nTileHeight;
  if (tx < 0 || ty < 0) return refuse();
  if (sx == tx && sy == ty) {
    // Already there: a unit on its way keeps its path.
    u->m_nStatus = u->m_nPathPosition > 0 ? PATH_FOUND : PATH_NONE;
    return u->m_nStatus;
  }
  if (m_walk.GetTable()[tx][ty] == 1) return refuse();

  const bool system = u->m_nSearchMode == AI_SEARCH_SYSTEM;
  if (system) {
    if (m_nStamp > kStampLimit) {
      std::memset(m_listState.GetData(), 0, m_listState.GetCount() * sizeof(int32_t));
      m_nStamp = kStampStart;
    }
    m_nStamp += 2;
  }
  u->m_nPathLength = 0;
  u->m_nPathPosition = 0;
  u->m_nExpansions = 0;

  int32_t result = PATH_NONE;
  CFootprintShape* const shape = u->m_nFootprintCount > 0 ? ShapeOf(*u) : nullptr;
  const bool jump = m_nStraightCost < m_nDiagonalCost && m_nDiagonalCost < 2 * m_nStraightCost;
  if (u->m_nFootprintCount <= 0) {
    // A unit with an empty footprint enters no tile: its start is expanded and closed.
    if (system) m_listState.GetTable()[sx][sy] = m_nStamp;
    u->m_nExpansions = 1;
  } else if (!shape) {
    // Out of memory for the shape: nothing found.
  } else if (system || !jump) {
    if (const uint8_t* clear = ClearBytes(*shape))
      result = system ? SearchSystem(*u, clear, sx, sy, tx, ty) : SearchTiles(*u, clear, sx, sy, tx, ty);
  } else if (u->m_nSearchMode == AI_SEARCH_PRECOMPUTED && m_nColumns <= kMaxJumpSide && m_nRows <= kMaxJumpSide) {
    if (EnsureJumpTable(*shape)) result = SearchJump<true>(*u, *shape, sx, sy, tx, ty);
  } else if (EnsureBits(*shape)) {
    result = SearchJump<false>(*u, *shape, sx, sy, tx, ty);
  }

  if (result == PATH_FOUND) {
    if (!StorePath(*u, system, sx, sy, tx, ty)) {
      // Out of memory: the old storage stays, the search counts as finding nothing.
      u->m_nStatus = PATH_NONE;
      return PATH_NONE;
    }
    // One following step before the new status is stored: it sees the previous search's status.
    FollowStep(*u, startX, startY, 1);
  }
  u->m_nStatus = result;
  return result;
}

uint32_t CPathWorld::NextMarks() {
  // Marks run in pairs; before they wrap every node is cleared.
  if (m_nMark > std::numeric_limits<uint32_t>::max() - 4) {
    for (size_t i = 0; i < m_listState.GetCount(); ++i) m_pNodes[i].m_nMark = 0;
    m_nMark = 0;
  }
  m_nMark += 2;
  return m_nMark;
}

bool CPathWorld::StorePath(CPathUnit& u, bool system, int32_t sx, int32_t sy, int32_t tx, int32_t ty) {
  const int32_t S = m_listState.GetStride();
  const int32_t start = sx * S + sy;
  const CDivider divider(static_cast<uint32_t>(S));
  const uint32_t* const link = m_pnSystemLink;
  const int32_t offset[8] = {-S - 1, -1, S - 1, -S, S, 1 - S, 1, S + 1};
  const auto parentOf = [&](int32_t i) { return system ? i - offset[link[i] & 7] : m_pNodes[i].m_nParent; };
  // Parents are neighbours (system search) or lie on a straight or diagonal line (jump points).
  int32_t length = 0;
  for (int32_t i = tx * S + ty, x = tx, y = ty; i != start;) {
    const int32_t parent = parentOf(i);
    int32_t px, py;
    divider.Split(static_cast<uint32_t>(parent), px, py);
    length += std::max(std::abs(x - px), std::abs(y - py));
    i = parent;
    x = px;
    y = py;
  }
  if (2 * length > u.m_nPathCapacity || !u.m_pnPathSteps) {
    void* steps = orv::g_pfnArrayRealloc(u.m_pnPathSteps, static_cast<size_t>(length) * 2 * sizeof(int32_t));
    if (!steps) return false;
    u.m_pnPathSteps = static_cast<int32_t*>(steps);
    u.m_nPathCapacity = 2 * length;
  }
  u.m_nPathLength = length;
  int32_t p = 2 * length;
  for (int32_t i = tx * S + ty, x = tx, y = ty; i != start;) {
    const int32_t parent = parentOf(i);
    int32_t px, py;
    divider.Split(static_cast<uint32_t>(parent), px, py);
    const int32_t dx = Sign(px - x), dy = Sign(py - y);
    while (x != px || y != py) {
      p -= 2;
      u.m_pnPathSteps[p] = x;
      u.m_pnPathSteps[p + 1] = y;
      x += dx;
      y += dy;
    }
    i = parent;
  }
  return true;
}

int32_t CPathWorld::SearchSystem(CPathUnit& u, const uint8_t* clear, int32_t sx, int32_t sy, int32_t tx, int32_t ty) {
  const int32_t S = m_listState.GetStride();
  const int32_t open = m_nStamp - 1;
  const int32_t closed = m_nStamp;
  int32_t* const listState = m_listState.GetData();
  uint32_t* const link = m_pnSystemLink;
  CHeapEntry* const heap = m_pHeap;
  const int32_t columns = m_nColumns;
  const int32_t rows = m_nRows;
  const int32_t straight = m_nStraightCost;
  const int32_t offset[8] = {-S - 1, -1, S - 1, -S, S, 1 - S, 1, S + 1};
  const int32_t cost[8] = {m_nDiagonalCost, straight,        m_nDiagonalCost, straight,
                           straight,        m_nDiagonalCost, straight,        m_nDiagonalCost};
  const int32_t start = sx * S + sy;
  const int32_t target = tx * S + ty;
  const bool startOnMap = sx < columns && sy < rows;
  // Estimate parts: |column - target column| and |row - target row| times the straight cost.
  int32_t stepX[8], stepY[8];
  for (int k = 0; k < 8; ++k) stepX[k] = kDX[k] * straight, stepY[k] = kDY[k] * straight;

  // Moves the entry at heap position m up while `rises` says it goes above its parent.
  const auto siftUp = [&](int32_t from, CHeapEntry entry, auto rises) {
    size_t m = static_cast<size_t>(from);
    while (m != 1) {
      const size_t parent = m >> 1;
      if (!rises(entry.m_nF, heap[parent].m_nF)) break;
      heap[m] = heap[parent];
      link[heap[m].m_nIndex & kIndexMask] = static_cast<uint32_t>(m);
      m = parent;
    }
    heap[m] = entry;
    link[entry.m_nIndex & kIndexMask] = static_cast<uint32_t>(m);
  };

  heap[1] = CHeapEntry{(std::abs(sx - tx) + std::abs(sy - ty)) * straight, start};
  int32_t openCount = 1;
  int32_t expansions = 0;
  int32_t result = PATH_NONE;
  while (openCount > 0) {
    ++expansions;
    const int32_t p = heap[1].m_nIndex & kIndexMask;
    const int32_t fParent = heap[1].m_nF;
    listState[p] = closed;
    link[p] = static_cast<uint32_t>(heap[1].m_nIndex) >> kDirShift;
    --openCount;
    heap[1] = heap[openCount + 1];
    // Beyond the last entry an F above every real one: a missing right child is never taken.
    heap[openCount + 1].m_nF = std::numeric_limits<int32_t>::max();
    // Sift down from the top. Ties move the parent down; of two equal children the right one.
    // Done bottom-up: the hole runs down the path of smaller children (the right one on equal F)
    // to the bottom, then the entry rises back while the F above it is larger. Along that path
    // F never decreases, so the entry ends where sinking from the top would have stopped.
    if (openCount > 0) {
      const CHeapEntry entry = heap[1];
      const int32_t f = entry.m_nF;
      // Positions as size_t: no widening on every index.
      const size_t count = static_cast<size_t>(openCount);
      size_t m = 1;
      // Two levels a step while all four grandchildren are entries: their keys load with the
      // children's, so the second choice waits for no further load.
      while (4 * m + 3 <= count) {
        const CHeapEntry* const child = heap + 2 * m;
        const CHeapEntry* const grand = heap + 4 * m;
        const int32_t f0 = child[0].m_nF, f1 = child[1].m_nF;
        const int32_t g0 = grand[0].m_nF, g1 = grand[1].m_nF, g2 = grand[2].m_nF, g3 = grand[3].m_nF;
        // Either child as likely: conditional moves, not a branch that would miss half the time.
        const bool right = __builtin_expect_with_probability(f1 <= f0, true, 0.5);
        const int32_t gLeft = right ? g2 : g0, gRight = right ? g3 : g1;
        const size_t c = 2 * m + right;
        const size_t d = 2 * c + (gRight <= gLeft ? 1 : 0);
        heap[m] = heap[c];
        link[heap[m].m_nIndex & kIndexMask] = static_cast<uint32_t>(m);
        heap[c] = heap[d];
        link[heap[c].m_nIndex & kIndexMask] = static_cast<uint32_t>(c);
        m = d;
      }
      for (size_t c = 2 * m; c <= count; c = 2 * m) {
        c += heap[c + 1].m_nF <= heap[c].m_nF ? 1 : 0;
        heap[m] = heap[c];
        link[heap[m].m_nIndex & kIndexMask] = static_cast<uint32_t>(m);
        m = c;
      }
      while (m > 1 && heap[m >> 1].m_nF > f) {
        heap[m] = heap[m >> 1];
        link[heap[m].m_nIndex & kIndexMask] = static_cast<uint32_t>(m);
        m >>= 1;
      }
      heap[m] = entry;
      link[entry.m_nIndex & kIndexMask] = static_cast<uint32_t>(m);
    }

    // Only the start can lie beyond the map; every other tile expanded was stepped onto.
    const bool onMap = startOnMap || p != start;
    const int32_t px = p / S, py = p % S;
    const uint32_t mask = onMap ? NeighbourMask(clear, p, S) : NeighbourMaskChecked(clear, px, py, columns, rows, S);
    uint32_t moves = kAllowed[mask];
    // Closed neighbours are dropped before the loop, without a branch per neighbour. All eight
    // cells lie inside the list state grid unless the tile is in the first column (or the start
    // beyond the map); there only the allowed moves are read.
    if (onMap && p > S) [[likely]] {
      const int32_t* const q = listState + p;
      moves &= ~(static_cast<uint32_t>(q[-S - 1] == closed) | static_cast<uint32_t>(q[-1] == closed) << 1 |
                 static_cast<uint32_t>(q[S - 1] == closed) << 2 | static_cast<uint32_t>(q[-S] == closed) << 3 |
                 static_cast<uint32_t>(q[S] == closed) << 4 | static_cast<uint32_t>(q[1 - S] == closed) << 5 |
                 static_cast<uint32_t>(q[1] == closed) << 6 | static_cast<uint32_t>(q[S + 1] == closed) << 7);
    } else {
      for (uint32_t m = moves; m != 0; m &= m - 1) {
        const int k = __builtin_ctz(m);
        if (listState[p + offset[k]] == closed) moves &= ~(1u << k);
      }
    }
    const int32_t hx = (px - tx) * straight, hy = (py - ty) * straight;
    const int32_t gParent = fParent - (std::abs(hx) + std::abs(hy));
    for (; moves != 0; moves &= moves - 1) {
      const int k = __builtin_ctz(moves);
      const int32_t n = p + offset[k];
      const int32_t state = listState[n];
      const int32_t g = gParent + cost[k];
      const int32_t h = std::abs(hx + stepX[k]) + std::abs(hy + stepY[k]);
      const int32_t entryIndex = n | k << kDirShift;
      if (state != open) {
        // A new tile rises above a parent with an equal F.
        siftUp(openCount + 1, CHeapEntry{g + h, entryIndex}, [](int32_t f, int32_t fAbove) { return f <= fAbove; });
        ++openCount;
        listState[n] = open;
      } else if (const uint32_t at = link[n]; g + h < heap[at].m_nF) {
        // Cheaper than the cost it is open with (F - H of its entry).
        siftUp(static_cast<int32_t>(at), CHeapEntry{g + h, entryIndex},
               [](int32_t f, int32_t fAbove) { return f < fAbove; });
      }
    }
    if (listState[target] == open) {
      link[target] = static_cast<uint32_t>(heap[link[target]].m_nIndex) >> kDirShift;
      result = PATH_FOUND;
      break;
    }
  }
  u.m_nExpansions = expansions;
  return result;
}

int32_t CPathWorld::SearchTiles(CPathUnit& u, const uint8_t* clear, int32_t sx, int32_t sy, int32_t tx, int32_t ty) {
  const int32_t S = m_listState.GetStride();
  const int32_t columns = m_nColumns;
  const int32_t rows = m_nRows;
  const int32_t straight = m_nStraightCost;
  const int32_t diagonal = m_nDiagonalCost;
  const int32_t start = sx * S + sy;
  const int32_t target = tx * S + ty;
  if (!clear[target]) return PATH_NONE;
  const uint32_t closed = NextMarks();
  const uint32_t open = closed - 1;
  CSearchNode* const nodes = m_pNodes;
  CHeapEntry* const heap = m_pHeap;

  // Least cost from tile (x, y) to the target on a grid without obstacles.
  const auto estimate = [&](int32_t x, int32_t y) {
    const int32_t ax = std::abs(x - tx), ay = std::abs(y - ty);
    const int32_t longer = std::max(ax, ay), shorter = std::min(ax, ay);
    if (diagonal >= 2 * straight) return (ax + ay) * straight;
    if (diagonal >= straight) return (longer - shorter) * straight + shorter * diagonal;
    return longer * diagonal;
  };
  const auto before = [](const CHeapEntry& a, const CHeapEntry& b) { return a.m_nF < b.m_nF; };
  const auto siftUp = [&](int32_t m, CHeapEntry entry) {
    while (m != 1) {
      const int32_t parent = m >> 1;
      if (!before(entry, heap[parent])) break;
      heap[m] = heap[parent];
      nodes[heap[m].m_nIndex].m_nHeapPos = m;
      m = parent;
    }
    heap[m] = entry;
    nodes[entry.m_nIndex].m_nHeapPos = m;
  };
  int32_t openCount = 0;
  // Offers tile (x, y) = cell n at cost g from p; keeps the cheaper way.
  const auto offer = [&](int32_t n, int32_t x, int32_t y, int32_t g, int32_t p) {
    CSearchNode& node = nodes[n];
    if (node.m_nMark == closed) return;
    if (node.m_nMark != open) {
      node.m_nMark = open;
      node.m_nG = g;
      node.m_nParent = p;
      siftUp(++openCount, CHeapEntry{g + estimate(x, y), n});
    } else if (g < node.m_nG) {
      const int32_t m = node.m_nHeapPos;
      siftUp(m, CHeapEntry{heap[m].m_nF - (node.m_nG - g), n});
      node.m_nG = g;
      node.m_nParent = p;
    }
  };

  const bool startOnMap = sx < columns && sy < rows;
  nodes[start].m_nG = 0;
  nodes[start].m_nMark = open;
  siftUp(++openCount, CHeapEntry{0, start});
  int32_t expansions = 0;
  int32_t result = PATH_NONE;
  while (openCount > 0) {
    ++expansions;
    const int32_t p = heap[1].m_nIndex;
    nodes[p].m_nMark = closed;
    if (p == target) {
      result = PATH_FOUND;
      break;
    }
    const CHeapEntry last = heap[openCount--];
    if (openCount > 0) {
      int32_t m = 1;
      for (;;) {
        int32_t c = 2 * m;
        if (c > openCount) break;
        if (c + 1 <= openCount && before(heap[c + 1], heap[c])) ++c;
        if (!before(heap[c], last)) break;
        heap[m] = heap[c];
        nodes[heap[m].m_nIndex].m_nHeapPos = m;
        m = c;
      }
      heap[m] = last;
      nodes[last.m_nIndex].m_nHeapPos = m;
    }
    // Off the hot path of the jump searches: this search expands every tile it reaches.
    const int32_t px = p / S, py = p % S;
    const int32_t gParent = nodes[p].m_nG;
    const uint32_t mask =
        startOnMap || p != start ? NeighbourMask(clear, p, S) : NeighbourMaskChecked(clear, px, py, columns, rows, S);
    for (uint32_t moves = kAllowed[mask]; moves != 0; moves &= moves - 1) {
      const int k = __builtin_ctz(moves);
      offer(p + kDX[k] * S + kDY[k], px + kDX[k], py + kDY[k],
            gParent + ((kDiagonalBits >> k) & 1u ? diagonal : straight), p);
    }
  }
  u.m_nExpansions = expansions;
  return result;
}
