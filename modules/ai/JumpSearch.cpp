// The jump searches of CPathWorld: the optimal search (mode 1) and the precomputed search
// (mode 2) when the step costs allow jumping (straight < diagonal < 2 x straight). Both find a
// path of least cost under the walking rules of PathSearch.cpp (a tile can be entered where the
// footprint fits; a diagonal step also needs the two tiles beside it).
//
// Bitmaps. A shape's fit is kept twice as bits: by rows (line y + 1 holds row y, bit x + 1 tile
// x) and by columns (line x + 1 holds column x, bit y + 1 tile y). Lines are whole 64-bit words;
// one zero line above and below the map (two below, for a start on the row beyond the map), a
// zero bit before column 0 and zero bits after the last column, and one zero word before the
// first line and after the last, so that every read below stays inside the block.
//
// Jumps. A straight jump runs over fitting tiles and stops at the target, or at a tile beside
// which (on either side) a tile fits whose neighbour behind it does not: from there a shortest
// path may turn. It scans 64 tiles a word: the stop bits of a word are the tiles that do not fit
// and the side tiles that fit without their neighbour behind, and count-trailing-zeros finds the
// first. The stop bits are kept per line and direction beside the fit bits (RedoStops), so a
// scan reads one word per 64 tiles. A diagonal jump steps while the corner rule allows and stops at the target, or at a
// tile from which one of its two straight jumps stops (for the precomputed search: at the target
// or where it meets the target's row or column). Such a diagonal stop is expanded at once, not
// put on the open list: its two straight jumps are offered from it and the diagonal goes on.
// Every tile keeps the cheapest cost offered to it; a tile expanded at once that is later offered
// a cheaper cost is opened again, so the first target taken off the open list is a cheapest one.
//
// Precomputed table (JPS+). Per fitting tile and direction, 16 bits: d > 0, the jump in that
// direction stops after d steps; d <= 0, it runs -d steps and meets a tile that does not fit (or
// cannot take the diagonal step). 8 directions x 16 bits = 16 bytes per tile, per footprint
// shape, built on the first search of the shape. SetTile repairs it: the rows and columns
// through each changed fit (and their neighbours, whose side tiles changed) are recomputed, and
// the diagonal values are recomputed backwards along each diagonal from every changed tile for
// as long as they change.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "modules/ai/PathWorld.h"

namespace {

// Directions: east, west, south, north, then south-east, south-west, north-east, north-west
// (x grows east, y grows south). kStartDir marks the start, which jumps in all eight.
constexpr int32_t kJumpDX[8] = {1, -1, 0, 0, 1, -1, 1, -1};
constexpr int32_t kJumpDY[8] = {0, 0, 1, -1, 1, 1, -1, -1};
constexpr uint32_t kStartDir = 8;
// Heap entries 9 to 12 are diagonal runs in directions 4 to 7 not yet made (see SearchJump).
constexpr uint32_t kRunDir = 9;
// A heap entry's cell index below bit 27 (cells number at most 2^26), its direction above.
constexpr uint32_t kCellMask = (1u << 27) - 1;
constexpr int32_t kDirShift = 27;
constexpr int32_t kEast = 0, kWest = 1, kSouth = 2, kNorth = 3;

// Direction of (dx, dy), each -1, 0 or +1, not both 0.
constexpr int32_t DirOf(int32_t dx, int32_t dy) {
  return dy == 0   ? (dx > 0 ? kEast : kWest)
         : dx == 0 ? (dy > 0 ? kSouth : kNorth)
                   : 4 + (dy < 0 ? 2 : 0) + (dx < 0 ? 1 : 0);
}

inline uint64_t Bit(const uint64_t* line, int32_t pos) {
  const uint32_t b = static_cast<uint32_t>(pos + 1);
  return (line[b >> 6] >> (b & 63)) & 1u;
}

// Stop word w of a line of fit bits towards higher positions (up) and towards lower ones
// (down), a and b the lines on either side: the tiles that do not fit, and the side tiles that
// fit while the one behind them (one position back) does not.
inline uint64_t StopUp(const uint64_t* line, const uint64_t* a, const uint64_t* b, ptrdiff_t w) {
  const uint64_t behindA = (a[w] << 1) | (a[w - 1] >> 63), behindB = (b[w] << 1) | (b[w - 1] >> 63);
  return ~line[w] | (a[w] & ~behindA) | (b[w] & ~behindB);
}
inline uint64_t StopDown(const uint64_t* line, const uint64_t* a, const uint64_t* b, ptrdiff_t w) {
  const uint64_t behindA = (a[w] >> 1) | (a[w + 1] << 63), behindB = (b[w] >> 1) | (b[w + 1] << 63);
  return ~line[w] | (a[w] & ~behindA) | (b[w] & ~behindB);
}

// Straight jump along a line of fit bits towards higher positions, from position `from`; stops
// is the line's up stop words. Returns the stop position, `target` when it lies on the way
// (pass INT32_MAX for none), or -1 when the run meets a tile that does not fit.
inline int32_t ScanUp(const uint64_t* line, const uint64_t* stops, int32_t from, int32_t target) {
  const uint32_t first = static_cast<uint32_t>(from + 2);
  ptrdiff_t w = first >> 6;
  uint64_t stop = stops[w] & (~uint64_t{0} << (first & 63));
  while (stop == 0) stop = stops[++w];
  const uint32_t e = static_cast<uint32_t>(w * 64 + __builtin_ctzll(stop));
  const int32_t pos = static_cast<int32_t>(e) - 1;
  if (target <= pos) return target;
  return (line[w] >> (e & 63)) & 1u ? pos : -1;
}

// The same towards lower positions with the down stop words; `target` INT32_MIN for none.
inline int32_t ScanDown(const uint64_t* line, const uint64_t* stops, int32_t from, int32_t target) {
  const uint32_t first = static_cast<uint32_t>(from);
  ptrdiff_t w = first >> 6;
  uint64_t stop = stops[w] & (~uint64_t{0} >> (63 - (first & 63)));
  while (stop == 0) stop = stops[--w];
  const uint32_t e = static_cast<uint32_t>(w * 64 + 63 - __builtin_clzll(stop));
  const int32_t pos = static_cast<int32_t>(e) - 1;
  if (target >= pos) return target;
  return (line[w] >> (e & 63)) & 1u ? pos : -1;
}

// Heap order key of a tile with total cost f and cost from the start g (both >= 0).
inline uint64_t Key(int32_t f, int32_t g) {
  return static_cast<uint64_t>(static_cast<uint32_t>(f)) << 32 | (0xFFFFFFFFu - static_cast<uint32_t>(g));
}

}  // namespace

// Read access to a shape's bitmaps.
struct CFitBits {
  const uint64_t* rows;  // line 0
  const uint64_t* cols;
  size_t rowWords, colWords;
  // Words of each bitmap: the up stop words of a line lie that far behind its fit bits, the
  // down ones twice as far.
  size_t rowCount, colCount;
  const uint64_t* Row(int32_t y) const { return rows + static_cast<size_t>(y + 1) * rowWords; }
  const uint64_t* Col(int32_t x) const { return cols + static_cast<size_t>(x + 1) * colWords; }
  bool Fits(int32_t x, int32_t y) const { return Bit(Row(y), x) != 0; }
};

namespace {

// Jump table of a shape: 8 values per tile, tiles row by row.
struct CJumpTable {
  int16_t* values;
  int32_t columns, rows;
  int16_t* At(int32_t x, int32_t y) const {
    return values + (static_cast<size_t>(y) * static_cast<size_t>(columns) + static_cast<size_t>(x)) * 8;
  }
};

// Whether a straight jump in direction k stops at tile (x, y), which fits.
inline bool StopsAt(const CFitBits& f, int32_t k, int32_t x, int32_t y) {
  const int32_t dx = kJumpDX[k], dy = kJumpDY[k];
  // The two sides: perpendicular to the direction.
  const int32_t sx = dy, sy = dx;
  return (f.Fits(x + sx, y + sy) && !f.Fits(x + sx - dx, y + sy - dy)) ||
         (f.Fits(x - sx, y - sy) && !f.Fits(x - sx - dx, y - sy - dy));
}

// Table value of tile (x, y) in direction k from the values of the next tile in that direction.
inline int16_t JumpValue(const CFitBits& f, const CJumpTable& t, int32_t k, int32_t x, int32_t y) {
  const int32_t dx = kJumpDX[k], dy = kJumpDY[k];
  const int32_t nx = x + dx, ny = y + dy;
  if (!f.Fits(nx, ny)) return 0;
  if (k < 4) {
    if (StopsAt(f, k, nx, ny)) return 1;
  } else {
    if (!f.Fits(nx, y) || !f.Fits(x, ny)) return 0;
    const int16_t* n = t.At(nx, ny);
    if (n[DirOf(dx, 0)] > 0 || n[DirOf(0, dy)] > 0) return 1;
  }
  const int32_t j = t.At(nx, ny)[k];
  return static_cast<int16_t>(j > 0 ? j + 1 : j - 1);
}

// Recomputes the straight values of row `line` (east, west) or, with column set, of column `line`
// (south, north). Appends each tile whose values changed through `changed` (false when it
// cannot: out of memory).
template <typename Changed>
bool RedoLine(const CFitBits& f, const CJumpTable& t, bool column, int32_t line, Changed&& changed) {
  const int32_t length = column ? t.rows : t.columns;
  for (int32_t pass = 0; pass < 2; ++pass) {
    const int32_t k = column ? (pass == 0 ? kSouth : kNorth) : (pass == 0 ? kEast : kWest);
    for (int32_t i = 0; i < length; ++i) {
      const int32_t along = pass == 0 ? length - 1 - i : i;
      const int32_t x = column ? line : along, y = column ? along : line;
      const int16_t v = JumpValue(f, t, k, x, y);
      int16_t& old = t.At(x, y)[k];
      if (v == old) continue;
      old = v;
      if (!changed(x, y)) return false;
    }
  }
  return true;
}

// How a diagonal run of the optimal search stops.
constexpr int32_t kWall = 0, kJump = 1, kTarget = 2;

// Steps diagonally by (DX, DY) from (x, y) while the corner rule allows, to the first tile that
// is the target (kTarget) or from which a straight jump along either axis stops (kJump, with
// the stops in stopX and stopY, -1 for none). kWall when the run cannot go on; (x, y) is the
// last tile reached.
template <int32_t DX, int32_t DY>
inline int32_t StepDiagonal(const CFitBits& f, int32_t& x, int32_t& y, int32_t tx, int32_t ty, int32_t& stopX,
                            int32_t& stopY) {
  const ptrdiff_t rw = static_cast<ptrdiff_t>(f.rowWords), cw = static_cast<ptrdiff_t>(f.colWords);
  const uint64_t* row = f.Row(y);
  const uint64_t* col = f.Col(x);
  const size_t rowStops = DX > 0 ? f.rowCount : 2 * f.rowCount, colStops = DY > 0 ? f.colCount : 2 * f.colCount;
  for (;;) {
    if (!Bit(row, x + DX) || !Bit(col, y + DY) || !Bit(row + DY * rw, x + DX)) return kWall;
    x += DX;
    y += DY;
    row += DY * rw;
    col += DX * cw;
    if (x == tx && y == ty) return kTarget;
    stopX = DX > 0 ? ScanUp(row, row + rowStops, x, ty == y && tx > x ? tx : INT32_MAX)
                   : ScanDown(row, row + rowStops, x, ty == y && tx < x ? tx : INT32_MIN);
    stopY = DY > 0 ? ScanUp(col, col + colStops, y, tx == x && ty > y ? ty : INT32_MAX)
                   : ScanDown(col, col + colStops, y, tx == x && ty < y ? ty : INT32_MIN);
    if (stopX >= 0 || stopY >= 0) return kJump;
  }
}

}  // namespace

CFitBits CPathWorld::BitsOf(const CFootprintShape& shape) const {
  return CFitBits{shape.m_pnRowBits + 1,           shape.m_pnColBits + 1, static_cast<size_t>(RowWords()),
                  static_cast<size_t>(ColWords()), RowBitsCount(),        ColBitsCount()};
}

void CPathWorld::RedoStops(CFootprintShape& shape, bool column, int32_t firstLine, int32_t endLine, int32_t firstWord,
                           int32_t endWord) {
  const size_t count = column ? ColBitsCount() : RowBitsCount();
  const ptrdiff_t words = column ? ColWords() : RowWords();
  const uint64_t* const fit = (column ? shape.m_pnColBits : shape.m_pnRowBits) + 1;
  uint64_t* const up = (column ? shape.m_pnColBits : shape.m_pnRowBits) + 1 + count;
  uint64_t* const down = up + count;
  // Scans run on the lines of tiles 0 .. columns (rows): lines 1 .. columns + 1.
  const int32_t lastLine = column ? m_nColumns + 1 : m_nRows + 1;
  for (int32_t l = std::max(firstLine, 1); l <= std::min(endLine - 1, lastLine); ++l) {
    const ptrdiff_t at = l * words;
    const uint64_t* const line = fit + at;
    for (ptrdiff_t w = std::max<ptrdiff_t>(firstWord, 0); w < std::min<ptrdiff_t>(endWord, words); ++w) {
      up[at + w] = StopUp(line, line - words, line + words, w);
      down[at + w] = StopDown(line, line - words, line + words, w);
    }
  }
}

bool CPathWorld::EnsureJumpTable(CFootprintShape& shape) {
  if (shape.m_pJump) return true;
  if (!EnsureBits(shape)) return false;
  const size_t count = static_cast<size_t>(m_nColumns) * static_cast<size_t>(m_nRows) * 8;
  if (count == 0) return true;
  void* block = orv::g_pfnArrayRealloc(nullptr, count * sizeof(int16_t));
  if (!block) return false;
  const CFitBits f = BitsOf(shape);
  const CJumpTable t{static_cast<int16_t*>(block), m_nColumns, m_nRows};
  // Each value needs the next tile's in its direction: sweep against the direction.
  for (int32_t y = 0; y < m_nRows; ++y) {
    for (int32_t x = m_nColumns - 1; x >= 0; --x) t.At(x, y)[kEast] = JumpValue(f, t, kEast, x, y);
    for (int32_t x = 0; x < m_nColumns; ++x) t.At(x, y)[kWest] = JumpValue(f, t, kWest, x, y);
  }
  for (int32_t y = m_nRows - 1; y >= 0; --y)
    for (int32_t x = 0; x < m_nColumns; ++x) t.At(x, y)[kSouth] = JumpValue(f, t, kSouth, x, y);
  for (int32_t y = 0; y < m_nRows; ++y)
    for (int32_t x = 0; x < m_nColumns; ++x) t.At(x, y)[kNorth] = JumpValue(f, t, kNorth, x, y);
  for (int32_t y = m_nRows - 1; y >= 0; --y)
    for (int32_t x = 0; x < m_nColumns; ++x)
      for (int32_t k = 4; k < 6; ++k) t.At(x, y)[k] = JumpValue(f, t, k, x, y);
  for (int32_t y = 0; y < m_nRows; ++y)
    for (int32_t x = 0; x < m_nColumns; ++x)
      for (int32_t k = 6; k < 8; ++k) t.At(x, y)[k] = JumpValue(f, t, k, x, y);
  shape.m_pJump = t.values;
  return true;
}

bool CPathWorld::RepairJumpTable(CFootprintShape& shape, int32_t count) {
  const CFitBits f = BitsOf(shape);
  const CJumpTable t{shape.m_pJump, m_nColumns, m_nRows};
  // The changed tiles follow the flipped ones in the scratch list.
  int64_t listed = count;
  const auto changed = [&](int32_t x, int32_t y) {
    if (!GrowScratch(2 * (listed + 1))) return false;
    m_pnScratch[2 * listed] = x;
    m_pnScratch[2 * listed + 1] = y;
    ++listed;
    return true;
  };
  // Rows and columns within one of a flipped tile, each once.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t fx = m_pnScratch[2 * i], fy = m_pnScratch[2 * i + 1];
    for (int32_t d = -1; d <= 1; ++d) {
      bool rowDone = false, columnDone = false;
      for (int32_t j = 0; j < i; ++j) {
        rowDone = rowDone || std::abs(m_pnScratch[2 * j + 1] - (fy + d)) <= 1;
        columnDone = columnDone || std::abs(m_pnScratch[2 * j] - (fx + d)) <= 1;
      }
      if (!rowDone && fy + d >= 0 && fy + d < m_nRows && !RedoLine(f, t, false, fy + d, changed)) return false;
      if (!columnDone && fx + d >= 0 && fx + d < m_nColumns && !RedoLine(f, t, true, fx + d, changed)) return false;
    }
  }
  // Diagonal values read the next tile's fit and values along the diagonal, and the fit of the
  // two tiles beside the step: recompute backwards from every tile that changed.
  for (int32_t k = 4; k < 8; ++k) {
    const int32_t dx = kJumpDX[k], dy = kJumpDY[k];
    for (int64_t i = 0; i < listed; ++i) {
      const int32_t zx = m_pnScratch[2 * i], zy = m_pnScratch[2 * i + 1];
      const int32_t seeds[3][2] = {{zx - dx, zy - dy}, {zx - dx, zy}, {zx, zy - dy}};
      for (const auto& seed : seeds) {
        int32_t x = seed[0], y = seed[1];
        while (x >= 0 && y >= 0 && x < m_nColumns && y < m_nRows) {
          const int16_t v = JumpValue(f, t, k, x, y);
          int16_t& old = t.At(x, y)[k];
          if (v == old) break;
          old = v;
          x -= dx;
          y -= dy;
        }
      }
    }
  }
  return true;
}

template <bool kTable>
int32_t CPathWorld::SearchJump(CPathUnit& u, const CFootprintShape& shape, int32_t sx, int32_t sy, int32_t tx,
                               int32_t ty) {
  const CFitBits f = BitsOf(shape);
  const CJumpTable t{shape.m_pJump, m_nColumns, m_nRows};
  if (!f.Fits(tx, ty)) return PATH_NONE;
  const int32_t S = m_listState.GetStride();
  const int32_t straight = m_nStraightCost;
  const int32_t diagonal = m_nDiagonalCost;
  const int32_t target = tx * S + ty;
  const uint32_t closed = NextMarks();
  const uint32_t open = closed - 1;
  CSearchNode* const nodes = m_pNodes;
  int32_t openCount = 0;
  int32_t stackCount = 0;
  // F of the tiles being expanded: no tile on the heap has a smaller one.
  int32_t fNow = 0;
  int32_t expansions = 0;
  bool outOfMemory = false;

  // Least cost from (x, y) to the target on a grid without obstacles: the longer axis straight,
  // the shorter one turned diagonal at the extra cost of a diagonal step.
  const int32_t diagonalExtra = diagonal - straight;
  const auto estimate = [&](int32_t x, int32_t y) {
    const int32_t ax = std::abs(x - tx), ay = std::abs(y - ty);
    return std::max(ax, ay) * straight + std::min(ax, ay) * diagonalExtra;
  };
  const auto siftUp = [&](int32_t m, CJumpEntry entry) {
    CJumpEntry* const heap = m_pJumpHeap;
    while (m != 1) {
      const int32_t parent = m >> 1;
      if (entry.m_nKey >= heap[parent].m_nKey) break;
      heap[m] = heap[parent];
      nodes[heap[m].m_nCell & kCellMask].m_nHeapPos = m;
      m = parent;
    }
    heap[m] = entry;
    nodes[entry.m_nCell & kCellMask].m_nHeapPos = m;
  };
  // Offers tile (x, y) = cell n at cost g, reached from cell `parent` in direction dir.
  const auto offer = [&](int32_t n, int32_t x, int32_t y, int32_t g, int32_t parent, int32_t dir) {
    CSearchNode& node = nodes[n];
    const uint32_t cell = static_cast<uint32_t>(n) | static_cast<uint32_t>(dir) << kDirShift;
    if (node.m_nMark == open) {
      if (g >= node.m_nG) return;
      int32_t m = node.m_nHeapPos;
      // A waiting run from this tile moves its heap position too; then the entry is looked for.
      if (m > openCount || (m_pJumpHeap[m].m_nCell & kCellMask) != static_cast<uint32_t>(n) ||
          (m_pJumpHeap[m].m_nCell >> kDirShift) >= kRunDir) {
        for (m = 1; (m_pJumpHeap[m].m_nCell & kCellMask) != static_cast<uint32_t>(n) ||
                    (m_pJumpHeap[m].m_nCell >> kDirShift) >= kRunDir;)
          ++m;
      }
      CJumpEntry entry = m_pJumpHeap[m];
      entry.m_nKey = Key(static_cast<int32_t>(entry.m_nKey >> 32) - (node.m_nG - g), g);
      entry.m_nCell = cell;
      node.m_nG = g;
      node.m_nParent = parent;
      siftUp(m, entry);
      return;
    }
    if (node.m_nMark == closed && g >= node.m_nG) return;
    const int32_t fNew = g + estimate(x, y);
    if (fNew <= fNow) {
      // As cheap as the cheapest on the heap: expanded next, without going through the heap.
      if (stackCount + 1 > m_nJumpStackCapacity &&
          !GrowEntries(m_pJumpStack, m_nJumpStackCapacity, int64_t{stackCount} + 1)) {
        outOfMemory = true;
        return;
      }
      node.m_nMark = closed;
      node.m_nG = g;
      node.m_nParent = parent;
      m_pJumpStack[stackCount++] = CJumpEntry{0, cell, x};
      return;
    }
    if (openCount + 2 > m_nJumpHeapCapacity && !GrowEntries(m_pJumpHeap, m_nJumpHeapCapacity, int64_t{openCount} + 2)) {
      outOfMemory = true;
      return;
    }
    node.m_nMark = open;
    node.m_nG = g;
    node.m_nParent = parent;
    siftUp(++openCount, CJumpEntry{Key(fNew, g), cell, x});
  };

  // Straight jump from (x, y) in direction k (0..3): the stop's position along the line (column
  // for east and west, row for south and north), or -1.
  const auto jumpStraight = [&](int32_t x, int32_t y, int32_t k, bool useTable) -> int32_t {
    if (kTable && useTable) {
      const int32_t v = t.At(x, y)[k];
      const int32_t reach = v > 0 ? v : -v;
      switch (k) {
        case kEast:
          if (ty == y && tx > x && tx - x <= reach) return tx;
          return v > 0 ? x + v : -1;
        case kWest:
          if (ty == y && tx < x && x - tx <= reach) return tx;
          return v > 0 ? x - v : -1;
        case kSouth:
          if (tx == x && ty > y && ty - y <= reach) return ty;
          return v > 0 ? y + v : -1;
        default:
          if (tx == x && ty < y && y - ty <= reach) return ty;
          return v > 0 ? y - v : -1;
      }
    }
    switch (k) {
      case kEast: return ScanUp(f.Row(y), f.Row(y) + f.rowCount, x, ty == y && tx > x ? tx : INT32_MAX);
      case kWest: return ScanDown(f.Row(y), f.Row(y) + 2 * f.rowCount, x, ty == y && tx < x ? tx : INT32_MIN);
      case kSouth: return ScanUp(f.Col(x), f.Col(x) + f.colCount, y, tx == x && ty > y ? ty : INT32_MAX);
      default: return ScanDown(f.Col(x), f.Col(x) + 2 * f.colCount, y, tx == x && ty < y ? ty : INT32_MIN);
    }
  };
  const auto offerStraight = [&](int32_t x, int32_t y, int32_t g, int32_t from, int32_t k, bool useTable) {
    const int32_t stop = jumpStraight(x, y, k, useTable);
    if (stop < 0) return;
    if (k < 2)
      offer(stop * S + y, stop, y, g + std::abs(stop - x) * straight, from, k);
    else
      offer(x * S + stop, x, stop, g + std::abs(stop - y) * straight, from, k);
  };
  // A diagonal run waits on the heap as an entry of its own, keyed by the F of its first tile:
  // no tile of the run has a smaller F, so a run away from the target is made only if the search
  // gets that far. Its entry names the tile the run starts from.
  const auto deferDiagonal = [&](int32_t x, int32_t y, int32_t g, int32_t k) {
    const int32_t dx = kJumpDX[k], dy = kJumpDY[k];
    if (!f.Fits(x + dx, y) || !f.Fits(x, y + dy) || !f.Fits(x + dx, y + dy)) return;
    if (openCount + 2 > m_nJumpHeapCapacity && !GrowEntries(m_pJumpHeap, m_nJumpHeapCapacity, int64_t{openCount} + 2)) {
      outOfMemory = true;
      return;
    }
    const int32_t g1 = g + diagonal;
    const uint32_t cell = static_cast<uint32_t>(x * S + y) | (kRunDir + static_cast<uint32_t>(k - 4)) << kDirShift;
    siftUp(++openCount, CJumpEntry{Key(g1 + estimate(x + dx, y + dy), g1), cell, x});
  };

  // Diagonal jump from (x, y) in direction k (4..7). A stop whose F is no more than fTop, the F of
  // the tile being expanded, would be the next taken off the heap: it is expanded at once and
  // the diagonal goes on. A stop of larger F is put on the heap like any other.
  const auto runDiagonal = [&](int32_t x, int32_t y, int32_t g, int32_t from, int32_t k, bool useTable, int32_t fTop) {
    const int32_t dx = kJumpDX[k], dy = kJumpDY[k];
    const int32_t kx = dx > 0 ? kEast : kWest, ky = dy > 0 ? kSouth : kNorth;
    for (;;) {
      int32_t stopX = -1, stopY = -1;
      if (kTable && useTable) {
        const int32_t v = t.At(x, y)[k];
        const int32_t reach = v > 0 ? v : -v;
        int32_t steps = v > 0 ? v : INT32_MAX;
        // Where the diagonal meets the target's row or column, if it gets there.
        const int32_t ax = (tx - x) * dx, ay = (ty - y) * dy;
        if (ax > 0 && ay > 0 && std::min(ax, ay) <= reach) steps = std::min(steps, std::min(ax, ay));
        if (steps == INT32_MAX) return;
        x += steps * dx;
        y += steps * dy;
        g += steps * diagonal;
        if (x * S + y == target) {
          offer(target, x, y, g, from, k);
          return;
        }
        stopX = jumpStraight(x, y, kx, true);
        stopY = jumpStraight(x, y, ky, true);
      } else {
        const int32_t x0 = x;
        int32_t stop = 0;
        switch (k) {
          case 4: stop = StepDiagonal<1, 1>(f, x, y, tx, ty, stopX, stopY); break;
          case 5: stop = StepDiagonal<-1, 1>(f, x, y, tx, ty, stopX, stopY); break;
          case 6: stop = StepDiagonal<1, -1>(f, x, y, tx, ty, stopX, stopY); break;
          default: stop = StepDiagonal<-1, -1>(f, x, y, tx, ty, stopX, stopY); break;
        }
        g += std::abs(x - x0) * diagonal;
        if (stop == kWall) return;
        if (stop == kTarget) {
          offer(target, x, y, g, from, k);
          return;
        }
      }
      if (stopX < 0 && stopY < 0) continue;
      const int32_t d = x * S + y;
      if (g + estimate(x, y) > fTop) {
        offer(d, x, y, g, from, k);
        return;
      }
      CSearchNode& node = nodes[d];
      if ((node.m_nMark == open || node.m_nMark == closed) && node.m_nG <= g) return;
      if (node.m_nMark == open) {
        offer(d, x, y, g, from, k);
        return;
      }
      node.m_nMark = closed;
      node.m_nG = g;
      node.m_nParent = from;
      ++expansions;
      if (stopX >= 0) offer(stopX * S + y, stopX, y, g + std::abs(stopX - x) * straight, d, kx);
      if (stopY >= 0) offer(x * S + stopY, x, stopY, g + std::abs(stopY - y) * straight, d, ky);
    }
  };

  const int32_t start = sx * S + sy;
  nodes[start].m_nMark = open;
  nodes[start].m_nG = 0;
  fNow = estimate(sx, sy);
  siftUp(++openCount, CJumpEntry{Key(fNow, 0), static_cast<uint32_t>(start) | kStartDir << kDirShift, sx});
  // The table covers the map's tiles; a start on the column or row beyond the map scans.
  const bool startOnMap = sx < m_nColumns && sy < m_nRows;
  int32_t result = PATH_NONE;
  while ((openCount > 0 || stackCount > 0) && !outOfMemory) {
    ++expansions;
    CJumpEntry top;
    if (stackCount > 0) {
      top = m_pJumpStack[--stackCount];
      // Opened again with a lower cost since: its heap entry expands it.
      if (nodes[top.m_nCell & kCellMask].m_nMark == open) continue;
    } else {
      CJumpEntry* heap = m_pJumpHeap;
      top = heap[1];
      const CJumpEntry last = heap[openCount--];
      if (openCount > 0) {
        int32_t m = 1;
        for (;;) {
          int32_t c = 2 * m;
          if (c > openCount) break;
          if (c + 1 <= openCount && heap[c + 1].m_nKey < heap[c].m_nKey) ++c;
          if (heap[c].m_nKey >= last.m_nKey) break;
          heap[m] = heap[c];
          nodes[heap[m].m_nCell & kCellMask].m_nHeapPos = m;
          m = c;
        }
        heap[m] = last;
        nodes[last.m_nCell & kCellMask].m_nHeapPos = m;
      }
      fNow = static_cast<int32_t>(top.m_nKey >> 32);
    }
    const uint32_t dir = top.m_nCell >> kDirShift;
    const int32_t p = static_cast<int32_t>(top.m_nCell & kCellMask);
    if (dir < kRunDir) {
      nodes[p].m_nMark = closed;
      if (p == target) {
        result = PATH_FOUND;
        break;
      }
    }
    const int32_t x = top.m_nX, y = p - x * S;
    const int32_t fTop = fNow;
    const bool useTable = p != start || startOnMap;
    if (dir >= kRunDir) {
      // The run's origin at the cost it had when the run was deferred.
      const int32_t g1 = static_cast<int32_t>(0xFFFFFFFFu - static_cast<uint32_t>(top.m_nKey));
      runDiagonal(x, y, g1 - diagonal, p, static_cast<int32_t>(dir - kRunDir) + 4, useTable, fTop);
      continue;
    }
    const int32_t g = nodes[p].m_nG;
    // Diagonal runs of the precomputed search cost one look-up a stop: made at once.
    // A run of the optimal search whose first tile has no larger F than this tile is made now:
    // it would be the next taken off the heap. Another one waits on the heap.
    const auto diagonalFrom = [&](int32_t k) {
      const bool next = g + diagonal + estimate(x + kJumpDX[k], y + kJumpDY[k]) <= fTop;
      if (next || (kTable && useTable))
        runDiagonal(x, y, g, p, k, useTable, fTop);
      else
        deferDiagonal(x, y, g, k);
    };
    if (dir == kStartDir) {
      for (int32_t k = 0; k < 4; ++k) offerStraight(x, y, g, p, k, useTable);
      for (int32_t k = 4; k < 8; ++k) diagonalFrom(k);
      continue;
    }
    const int32_t dx = kJumpDX[dir], dy = kJumpDY[dir];
    if (dx != 0 && dy != 0) {
      diagonalFrom(static_cast<int32_t>(dir));
      offerStraight(x, y, g, p, dx > 0 ? kEast : kWest, useTable);
      offerStraight(x, y, g, p, dy > 0 ? kSouth : kNorth, useTable);
      continue;
    }
    offerStraight(x, y, g, p, static_cast<int32_t>(dir), useTable);
    // A side tile that fits while the one behind it does not: turn there.
    for (int32_t side = -1; side <= 1; side += 2) {
      const int32_t ox = dx != 0 ? 0 : side, oy = dx != 0 ? side : 0;
      if (f.Fits(x + ox, y + oy) && !f.Fits(x + ox - dx, y + oy - dy)) {
        offerStraight(x, y, g, p, DirOf(ox, oy), useTable);
        diagonalFrom(DirOf(dx + ox, dy + oy));
      }
    }
  }
  u.m_nExpansions = expansions;
  return outOfMemory ? PATH_NONE : result;
}

template int32_t CPathWorld::SearchJump<false>(CPathUnit&, const CFootprintShape&, int32_t, int32_t, int32_t, int32_t);
template int32_t CPathWorld::SearchJump<true>(CPathUnit&, const CFootprintShape&, int32_t, int32_t, int32_t, int32_t);
