/*
 * Sets up the tile map and the per-cell work arrays of the path searches, keeps the unit list with
 * a bitset of reusable slots, keeps cached footprint data current as tiles change, and moves units
 * along found paths. CreateMap frees everything map-bound and allocates the walk grid, the
 * list-state grid, the node and link arrays, the heaps and the padded walkable-byte buffer
 * m_pcFree, which starts with every map tile set to 1. SetTile writes a cell, then updates
 * m_pcFree and every cached shape's fit bytes, fit bitmaps with their stop words, and jump table.
 * ShapeOf keeps up to kMaxShapes footprint shapes and evicts the least recently used one.
 * ClearBytes and EnsureBits build a shape's forms on first use, and FreeMap drops all of them
 * together with the map.
 */
#include "modules/ai/PathWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Entries the jump searches' heap and stack start with; they double when a search needs more.
constexpr int64_t kFirstJumpHeap = 1024;

// All storage of the world comes from the heap's resize function that CDynamicArray uses, so
// that tests can make any allocation fail. Null for a size that cannot be represented.
template <typename T>
T* AllocArray(size_t count) {
  // A count of 0 also gives null, and so does any count whose byte size would overflow size_t.
  if (count == 0 || count > std::numeric_limits<size_t>::max() / sizeof(T)) return nullptr;
  return static_cast<T*>(orv::g_pfnArrayRealloc(nullptr, count * sizeof(T)));
}

// Zeroed storage. With the system heap it comes from calloc, which hands out large blocks as
// fresh zero pages without writing them: only the pages that are used become resident.
template <typename T>
T* AllocZeroed(size_t count) {
  if (count == 0 || count > std::numeric_limits<size_t>::max() / sizeof(T)) return nullptr;
  // calloc is used only when the hook is the system realloc, because both then use the same heap
  // that std::free releases. Any other hook gets an explicit memset.
  if (orv::g_pfnArrayRealloc == &std::realloc) return static_cast<T*>(std::calloc(count, sizeof(T)));
  T* p = AllocArray<T>(count);
  if (p) std::memset(static_cast<void*>(p), 0, count * sizeof(T));
  return p;
}

template <typename T>
void FreeArray(T*& p) {
  // Nulling the pointer lets FreeMap and FreeShape run again on storage that was already released.
  std::free(p);
  p = nullptr;
}

// Makes room for `count` elements in `block` (capacity elements), at least doubling. False when
// out of memory or beyond 32-bit counts; the block is unchanged then.
template <typename T>
bool GrowBuffer(T*& block, int32_t& capacity, int64_t count) {
  if (count <= capacity) return true;
  // The capacity at least doubles: with capacity 1024 and count 1500 the block grows to 2048
  // entries, and with count 3000 it grows to exactly 3000.
  const int64_t grown = std::max<int64_t>(count, 2 * int64_t{capacity});
  if (grown > std::numeric_limits<int32_t>::max()) return false;
  void* moved = orv::g_pfnArrayRealloc(block, static_cast<size_t>(grown) * sizeof(T));
  if (!moved) return false;
  block = static_cast<T*>(moved);
  capacity = static_cast<int32_t>(grown);
  return true;
}

// Releases the unit's path steps and then the record itself. A null record, as left in an empty
// slot, is ignored.
void FreeUnit(CPathUnit* unit) {
  if (!unit) return;
  std::free(unit->m_pnPathSteps);
  std::free(unit);
}

}  // namespace

template <typename T>
bool CGrid2D<T>::Create(int32_t w, int32_t h) {
  // Destroying first means a failed Create leaves an empty grid rather than the old one.
  Destroy();
  if (w < 0 || h < 0) return false;
  // One extra column and one extra row: w = 3, h = 2 gives 4 columns of 3 cells, so 12 cells, with
  // table[x] = data + 3x.
  const size_t columns = static_cast<size_t>(w) + 1;
  const size_t count = columns * (static_cast<size_t>(h) + 1);
  T** table = AllocArray<T*>(columns);
  // The data comes zeroed. If the table allocation fails, the data is never requested, and if the
  // data fails, the table is released below.
  T* data = table ? AllocZeroed<T>(count) : nullptr;
  if (!data) {
    std::free(table);
    return false;
  }
  for (size_t x = 0; x < columns; ++x) table[x] = data + x * (static_cast<size_t>(h) + 1);
  m_nWidth = w;
  m_nHeight = h;
  m_ppTable = table;
  m_pData = data;
  return true;
}

template <typename T>
void CGrid2D<T>::Destroy() {
  FreeArray(m_pData);
  FreeArray(m_ppTable);
  m_nWidth = 0;
  m_nHeight = 0;
}

// The int8_t walk grid and the int32_t list-state grid are the element types this file builds.
template class CGrid2D<int8_t>;
template class CGrid2D<int32_t>;

// The costs 14 and 10 hold only until CreateMap derives them from the tile size.
CPathWorld::CPathWorld()
    : m_nStamp(10),
      m_nWorldWidth(0),
      m_nWorldHeight(0),
      m_nTileWidth(0),
      m_nTileHeight(0),
      m_nColumns(0),
      m_nRows(0),
      m_nDiagonalCost(14),
      m_nStraightCost(10),
      m_pNodes(nullptr),
      m_pnSystemLink(nullptr),
      m_pHeap(nullptr),
      m_pJumpHeap(nullptr),
      m_nJumpHeapCapacity(0),
      m_pJumpStack(nullptr),
      m_nJumpStackCapacity(0),
      m_pnScratch(nullptr),
      m_nScratchCapacity(0),
      m_pcFree(nullptr),
      m_nMark(0),
      m_shapes{},
      m_nShapeClock(0) {}

// Empty slots of m_units hold null, which FreeUnit skips.
CPathWorld::~CPathWorld() {
  FreeMap();
  for (int32_t i = 0; i < m_units.GetSize(); ++i) {
    FreeUnit(m_units.GetAt(i));
    m_units.GetAt(i) = nullptr;
  }
  m_units.RemoveAll();
}

void CPathWorld::FreeShape(CFootprintShape& shape) {
  FreeArray(shape.m_pnOffsets);
  FreeArray(shape.m_pcClear);
  FreeArray(shape.m_pnRowBits);
  FreeArray(shape.m_pnColBits);
  FreeArray(shape.m_pJump);
  // Resetting the record sets m_nCount to 0, which marks the slot unused for ShapeOf, and sets
  // m_nLastUse to 0.
  shape = CFootprintShape{};
}

void CPathWorld::FreeShapes() {
  for (CFootprintShape& shape : m_shapes) FreeShape(shape);
}

// Units are not touched here. Their stored steps keep tile indexes of the old map, which
// TileCentre clamps if they no longer fit.
void CPathWorld::FreeMap() {
  FreeShapes();
  m_walk.Destroy();
  m_listState.Destroy();
  FreeArray(m_pNodes);
  FreeArray(m_pnSystemLink);
  FreeArray(m_pHeap);
  FreeArray(m_pJumpHeap);
  m_nJumpHeapCapacity = 0;
  FreeArray(m_pJumpStack);
  m_nJumpStackCapacity = 0;
  FreeArray(m_pnScratch);
  m_nScratchCapacity = 0;
  FreeArray(m_pcFree);
  m_nMark = 0;
}

bool CPathWorld::CreateMap(int32_t worldWidth, int32_t worldHeight, int32_t tileWidth, int32_t tileHeight) {
  // These checks run before FreeMap, so a refused call keeps the existing map.
  if (tileWidth <= 0 || tileHeight <= 0 || worldWidth < 0 || worldHeight < 0) return false;
  FreeMap();

  // Partial tiles are dropped: a 1000 x 600 world with 32 x 32 tiles has 31 columns and 18 rows.
  const int32_t columns = worldWidth / tileWidth;
  const int32_t rows = worldHeight / tileHeight;
  // The straight cost is the mean of the two tile sides, so 32 x 32 tiles give 32.
  const int64_t straight = (static_cast<int64_t>(tileWidth) + tileHeight) / 2;
  // The single-precision 0.4 widened to double: the diagonal cost is not symmetric in the
  // tile's width and height.
  const double diagonalExact = tileWidth + tileHeight * static_cast<double>(0.4f);
  const int64_t cells = static_cast<int64_t>(columns) * rows;
  // Cells of each grid, the column and row beyond the map included.
  const int64_t gridCells = (static_cast<int64_t>(columns) + 1) * (static_cast<int64_t>(rows) + 1);
  // Every cost of a search is at most one diagonal step per tile plus the largest estimate;
  // it must fit the 32-bit cost arrays.
  const double worstCost = diagonalExact * static_cast<double>(cells + 1) +
                           static_cast<double>(straight) * (static_cast<double>(columns) + rows + 2);
  m_nWorldWidth = worldWidth;
  m_nWorldHeight = worldHeight;
  m_nTileWidth = tileWidth;
  m_nTileHeight = tileHeight;
  m_tileColumn = CDivider(static_cast<uint32_t>(tileWidth));
  m_tileRow = CDivider(static_cast<uint32_t>(tileHeight));
  m_nColumns = columns;
  m_nRows = rows;
  // The sizes and dividers are stored before this check. A map that is too large therefore leaves
  // them set while HasMap stays false, because no grid exists.
  if (gridCells > kMaxMapCells || worstCost > static_cast<double>(std::numeric_limits<int32_t>::max())) return false;
  m_nStraightCost = static_cast<int32_t>(straight);
  m_nDiagonalCost = static_cast<int32_t>(diagonalExact);

  // The heap holds positions 0 through cells + 1, and is used from position 1.
  const size_t flat = static_cast<size_t>(cells) + 2;
  // The chain stops at the first failure. The node and link arrays cover the whole grid, including
  // the extra column and row.
  const bool ok = m_walk.Create(columns, rows) && m_listState.Create(columns, rows) &&
                  (m_pNodes = AllocZeroed<CSearchNode>(m_listState.GetCount())) != nullptr &&
                  (m_pnSystemLink = AllocZeroed<uint32_t>(m_listState.GetCount())) != nullptr &&
                  (m_pHeap = AllocArray<CHeapEntry>(flat)) != nullptr &&
                  GrowEntries(m_pJumpHeap, m_nJumpHeapCapacity, kFirstJumpHeap) &&
                  GrowEntries(m_pJumpStack, m_nJumpStackCapacity, kFirstJumpHeap) &&
                  (m_pcFree = AllocArray<uint8_t>(FreeCount())) != nullptr;
  // FreeMap releases whatever part of the chain succeeded.
  if (!ok) {
    FreeMap();
    return false;
  }
  // The padding and the extra column and row stay 0, so reading a neighbour beyond the map sees a
  // blocked tile. With 18 rows the stride is 19, and column x gets 1 in its 18 bytes starting at
  // FreePad() + 19x.
  std::memset(m_pcFree, 0, FreeCount());
  uint8_t* const free = m_pcFree + FreePad();
  for (int32_t x = 0; x < columns; ++x)
    std::memset(free + static_cast<size_t>(x) * m_listState.GetStride(), 1, static_cast<size_t>(rows));
  return true;
}

CFreeSlots::~CFreeSlots() {
  for (uint64_t*& words : m_pnWords) FreeArray(words);
}

// Level L needs ceil(slots / 64^(L+1)) words, and at least one. For 5000 slots that is 79 words at
// level 0, 2 at level 1 and 1 at each higher level. Each bit of a word at level L + 1 tells
// whether a word of level L is nonzero.
bool CFreeSlots::Reserve(int32_t slots) {
  for (int32_t level = 0; level < kLevels; ++level) {
    const int32_t shift = 6 * (level + 1);
    const int64_t need = std::max<int64_t>(1, (int64_t{slots} + (int64_t{1} << shift) - 1) >> shift);
    if (need <= m_nCapacity[level]) continue;
    const int64_t capacity = std::max(need, 2 * m_nCapacity[level]);
    void* grown = orv::g_pfnArrayRealloc(m_pnWords[level], static_cast<size_t>(capacity) * sizeof(uint64_t));
    if (!grown) return false;  // the levels grown so far keep their contents
    m_pnWords[level] = static_cast<uint64_t*>(grown);
    // The words added by growth are zeroed so that they read as empty slots.
    std::memset(m_pnWords[level] + m_nCapacity[level], 0,
                static_cast<size_t>(capacity - m_nCapacity[level]) * sizeof(uint64_t));
    m_nCapacity[level] = capacity;
  }
  return true;
}

// The bit is set at each level upward. The climb stops once a word was already nonzero, because
// the levels above it already record that word.
void CFreeSlots::Insert(int32_t i) {
  uint32_t index = static_cast<uint32_t>(i);
  for (int32_t level = 0; level < kLevels; ++level) {
    uint64_t& word = m_pnWords[level][index >> 6];
    const bool wasEmpty = word == 0;
    word |= uint64_t{1} << (index & 63);
    if (!wasEmpty) return;
    index >>= 6;
  }
}

// The bit is cleared upward only while words become zero. A word that stays nonzero keeps its
// summary bit above.
void CFreeSlots::Erase(int32_t i) {
  uint32_t index = static_cast<uint32_t>(i);
  for (int32_t level = 0; level < kLevels; ++level) {
    uint64_t& word = m_pnWords[level][index >> 6];
    word &= ~(uint64_t{1} << (index & 63));
    if (word != 0) return;
    index >>= 6;
  }
}

// The top level has a single word. Each step takes the highest set bit and descends into that
// word. With only index 70 set, levels 5 to 2 give index 0, level 1 word 0 gives bit 1, so index
// 1, and level 0 word 1 gives bit 6, so 64 + 6 = 70.
int32_t CFreeSlots::Highest() const {
  if (!m_pnWords[kLevels - 1] || m_pnWords[kLevels - 1][0] == 0) return -1;
  uint32_t index = 0;
  for (int32_t level = kLevels - 1; level >= 0; --level)
    index = index * 64 + static_cast<uint32_t>(63 - __builtin_clzll(m_pnWords[level][index]));
  return static_cast<int32_t>(index);
}

int32_t CPathWorld::AddUnit(int32_t /*unused*/, const AIUnitDesc* desc) {
  if (!desc) return -1;
  CPathUnit* unit = AllocArray<CPathUnit>(1);
  if (!unit) return -1;
  *unit = CPathUnit{};
  unit->m_nStatus = PATH_IDLE;
  unit->m_nDescA = desc->descA;
  unit->m_nDescB = desc->descB;
  // A null footprint or a negative count both become 0.
  unit->m_nFootprintCount = desc->footprint ? (desc->footprintCount > 0 ? desc->footprintCount : 0) : 0;
  unit->m_pFootprint = desc->footprint;

  // The last empty slot, as a scan of the whole list from index 0 would find it.
  const int32_t slot = m_freeSlots.Highest();
  if (slot >= 0) {
    m_freeSlots.Erase(slot);
    m_units.GetAt(slot) = unit;
    return slot;
  }
  // The free-slot set is reserved before the append, so a later RemoveUnit can Insert this index
  // without allocating. The size check keeps GetSize() + 1 from overflowing. If this fails,
  // Reserve may already have grown the set, but m_units is unchanged.
  if (m_units.GetSize() == std::numeric_limits<int32_t>::max() || !m_freeSlots.Reserve(m_units.GetSize() + 1) ||
      FAILED(m_units.Add(unit))) {
    FreeUnit(unit);
    return -1;
  }
  return m_units.GetSize() - 1;
}

CPathUnit* CPathWorld::GetUnit(int32_t unit) {
  if (unit < 0 || unit >= m_units.GetSize()) return nullptr;
  return m_units.GetAt(unit);
}

// The result is false in every case: a removed slot is empty afterwards, and an empty or invalid
// slot gives a null record, so it is never freed or inserted twice.
bool CPathWorld::RemoveUnit(int32_t unit) {
  CPathUnit* record = GetUnit(unit);
  if (record) {
    FreeUnit(record);
    m_units.GetAt(unit) = nullptr;
    m_freeSlots.Insert(unit);  // reserved when the slot was appended
  }
  return false;
}

// The extra column and row are readable here. Only indexes beyond them, or the absence of a map,
// give 1.
int8_t CPathWorld::GetTile(int32_t x, int32_t y) const {
  if (!HasMap() || x < 0 || y < 0 || x > m_nColumns || y > m_nRows) return 1;
  return m_walk.GetTable()[x][y];
}

namespace {

inline void SetBit(uint64_t* words, size_t bit, bool on) {
  if (on)
    words[bit >> 6] |= uint64_t{1} << (bit & 63);
  else
    words[bit >> 6] &= ~(uint64_t{1} << (bit & 63));
}

inline bool GetBit(const uint64_t* words, size_t bit) { return (words[bit >> 6] >> (bit & 63)) & 1u; }

// Transposes the 64 x 64 bit block a (word k holds row k, bit i column i) in place.
void Transpose64(uint64_t a[64]) {
  // Swaps 32 x 32 quadrants, then 16 x 16 blocks inside them, down to single bits. mask selects
  // the low j bits of each 2j-bit group, for example 0x0000FFFF0000FFFF when j is 16.
  uint64_t mask = 0x00000000FFFFFFFFull;
  for (int32_t j = 32; j != 0; j >>= 1, mask ^= mask << j) {
    // Visits every k with bit j clear, pairing word k with word k | j. For j = 1 that gives k = 0,
    // 2, 4 and so on.
    for (int32_t k = 0; k < 64; k = ((k | j) + 1) & ~j) {
      const uint64_t t = ((a[k] >> j) ^ a[k | j]) & mask;
      a[k] ^= t << j;
      a[k | j] ^= t;
    }
  }
}

// Writes into `to` (toLines lines of toWords words) the transpose of `from` (fromLines lines of
// fromWords words): bit i of line k becomes bit k of line i. Bits beyond either size are zero.
void TransposeBits(const uint64_t* from, size_t fromLines, size_t fromWords, uint64_t* to, size_t toLines,
                   size_t toWords) {
  uint64_t block[64];
  // Works in 64 x 64 tiles. Word `word` of source lines lineBlock * 64 to lineBlock * 64 + 63
  // becomes word lineBlock of destination lines word * 64 to word * 64 + 63.
  for (size_t lineBlock = 0; lineBlock < toWords; ++lineBlock) {
    for (size_t word = 0; word < fromWords; ++word) {
      for (size_t k = 0; k < 64; ++k) {
        const size_t line = lineBlock * 64 + k;
        block[k] = line < fromLines ? from[line * fromWords + word] : 0;
      }
      Transpose64(block);
      for (size_t k = 0; k < 64; ++k) {
        const size_t line = word * 64 + k;
        if (line < toLines) to[line * toWords + lineBlock] = block[k];
      }
    }
  }
}

// A single offset of (0, 0) fits exactly where the origin tile is free, so m_pcFree serves as its
// fit bytes.
bool IsOneTile(const CFootprintShape& shape) {
  return shape.m_nCount == 1 && shape.m_pnOffsets[0] == 0 && shape.m_pnOffsets[1] == 0;
}

}  // namespace

void CPathWorld::SetTile(int32_t x, int32_t y, int8_t value) {
  if (!HasMap() || x < 0 || y < 0 || x > m_nColumns || y > m_nRows) return;
  int8_t& cell = m_walk.GetTable()[x][y];
  const bool wasFree = cell == 0;
  cell = value;
  // Cells in the extra column or row have no fit data. A change between two nonzero values, such
  // as 2 to 3, leaves walkability as it was, so nothing more is updated.
  if (x == m_nColumns || y == m_nRows || wasFree == (value == 0)) return;
  const int32_t S = m_listState.GetStride();
  m_pcFree[FreePad() + x * S + y] = value == 0 ? 1 : 0;
  const size_t rowWords = static_cast<size_t>(RowWords()), colWords = static_cast<size_t>(ColWords());
  // The shapes whose fit changes: those with the origin, or any footprint tile, on (x, y).
  for (CFootprintShape& shape : m_shapes) {
    if (shape.m_nCount == 0) continue;
    const bool oneTile = IsOneTile(shape);
    int32_t flipped = 0;
    // i = -1 takes (x, y) as the origin. Each other i takes the origin whose footprint tile i
    // lands on (x, y).
    for (int32_t i = -1; i < shape.m_nCount; ++i) {
      const int64_t ox = i < 0 ? x : int64_t{x} - shape.m_pnOffsets[2 * i];
      const int64_t oy = i < 0 ? y : int64_t{y} - shape.m_pnOffsets[2 * i + 1];
      if (ox < 0 || oy < 0 || ox >= m_nColumns || oy >= m_nRows) continue;
      const bool fits = Fits(shape, ox, oy);
      const size_t cellIndex = static_cast<size_t>(FreePad() + ox * S + oy);
      // Bit ox + 1 of line oy + 1, behind the 64-bit leading word. For example, ox = 5, oy = 2 and
      // one word per line give 3 * 64 + 6 + 64 = 262.
      const size_t rowBit = static_cast<size_t>(oy + 1) * rowWords * 64 + static_cast<size_t>(ox + 1) + 64;
      const size_t colBit = static_cast<size_t>(ox + 1) * colWords * 64 + static_cast<size_t>(oy + 1) + 64;
      // The old fit comes from whichever stored form exists. A shape with no stored form, other
      // than the one-tile shape, has nothing to compare, so it is skipped.
      bool was = fits;
      if (shape.m_pnRowBits)
        was = GetBit(shape.m_pnRowBits, rowBit);
      else if (shape.m_pcClear)
        was = shape.m_pcClear[cellIndex] != 0;
      else if (oneTile)
        was = wasFree;
      if (was == fits) continue;
      if (shape.m_pcClear) shape.m_pcClear[cellIndex] = fits ? 1 : 0;
      if (shape.m_pnRowBits) {
        SetBit(shape.m_pnRowBits, rowBit, fits);
        SetBit(shape.m_pnColBits, colBit, fits);
        // The stop words around the tile on its line and the lines on either side.
        const int32_t rowWord = static_cast<int32_t>((ox + 1) >> 6), colWord = static_cast<int32_t>((oy + 1) >> 6);
        // Lines oy to oy + 2 hold rows oy - 1 to oy + 1. The words range over the one holding the
        // bit and one word on each side.
        RedoStops(shape, false, static_cast<int32_t>(oy), static_cast<int32_t>(oy) + 3, rowWord - 1, rowWord + 2);
        RedoStops(shape, true, static_cast<int32_t>(ox), static_cast<int32_t>(ox) + 3, colWord - 1, colWord + 2);
      }
      if (shape.m_pJump) {
        // If the change list cannot grow, the table is dropped rather than left stale.
        if (!GrowScratch(2 * (int64_t{flipped} + 1))) {
          FreeArray(shape.m_pJump);
          continue;
        }
        m_pnScratch[2 * flipped] = static_cast<int32_t>(ox);
        m_pnScratch[2 * flipped + 1] = static_cast<int32_t>(oy);
        ++flipped;
      }
    }
    if (shape.m_pJump && flipped > 0) {
      // The repair lists its own changes behind the flipped tiles.
      if (!RepairJumpTable(shape, flipped)) FreeArray(shape.m_pJump);
    }
  }
}

// Offsets are added in 64 bits so that large offsets cannot overflow. A footprint tile off the map
// means no fit.
bool CPathWorld::Fits(const CFootprintShape& shape, int64_t x, int64_t y) const {
  if (x < 0 || y < 0 || x >= m_nColumns || y >= m_nRows || m_walk.GetTable()[x][y] != 0) return false;
  for (int32_t i = 0; i < shape.m_nCount; ++i) {
    const int64_t fx = x + shape.m_pnOffsets[2 * i], fy = y + shape.m_pnOffsets[2 * i + 1];
    if (fx < 0 || fy < 0 || fx >= m_nColumns || fy >= m_nRows || m_walk.GetTable()[fx][fy] != 0) return false;
  }
  return true;
}

CFootprintShape* CPathWorld::ShapeOf(const CPathUnit& u) {
  const int32_t count = u.m_nFootprintCount;
  const AIFootprintTile* const fp = u.m_pFootprint;
  // The clock advances on every call, so m_nLastUse orders the shapes by their last lookup.
  ++m_nShapeClock;
  CFootprintShape* slot = &m_shapes[0];
  for (CFootprintShape& shape : m_shapes) {
    // A match needs the same count and the same offsets in the same order. The same tiles listed
    // in another order make a separate shape.
    if (shape.m_nCount == count) {
      bool same = true;
      for (int32_t i = 0; i < count && same; ++i)
        same = shape.m_pnOffsets[2 * i] == fp[i].dx && shape.m_pnOffsets[2 * i + 1] == fp[i].dy;
      if (same) {
        shape.m_nLastUse = m_nShapeClock;
        return &shape;
      }
    }
    // An unused slot, else the least recently used one.
    if (slot->m_nCount != 0 && (shape.m_nCount == 0 || shape.m_nLastUse < slot->m_nLastUse)) slot = &shape;
  }
  // Evicting a shape frees all of its built forms. If the offsets allocation then fails, the slot
  // is left unused.
  FreeShape(*slot);
  int32_t* const offsets = AllocArray<int32_t>(2 * static_cast<size_t>(count));
  if (!offsets) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    offsets[2 * i] = fp[i].dx;
    offsets[2 * i + 1] = fp[i].dy;
  }
  slot->m_nCount = count;
  slot->m_pnOffsets = offsets;
  slot->m_nLastUse = m_nShapeClock;
  return slot;
}

const uint8_t* CPathWorld::ClearBytes(CFootprintShape& shape) {
  // The one-tile shape shares m_pcFree, so SetTile's update of m_pcFree also serves as its fit
  // update.
  if (IsOneTile(shape)) return m_pcFree + FreePad();
  if (shape.m_pcClear) return shape.m_pcClear + FreePad();
  uint8_t* const clear = AllocArray<uint8_t>(FreeCount());
  if (!clear) return nullptr;
  // Start from the walkable tiles and remove every origin where one footprint tile is not.
  std::memcpy(clear, m_pcFree, FreeCount());
  const int32_t S = m_listState.GetStride();
  uint8_t* const grid = clear + FreePad();
  const uint8_t* const free = m_pcFree + FreePad();
  for (int32_t i = 0; i < shape.m_nCount; ++i) {
    const int64_t dx = shape.m_pnOffsets[2 * i], dy = shape.m_pnOffsets[2 * i + 1];
    // Rows y with 0 <= y + dy < rows.
    const int64_t yFirst = std::max<int64_t>(0, -dy), yEnd = std::min<int64_t>(m_nRows, int64_t{m_nRows} - dy);
    for (int32_t x = 0; x < m_nColumns; ++x) {
      uint8_t* const column = grid + static_cast<size_t>(x) * S;
      const int64_t fx = x + dx;
      if (fx < 0 || fx >= m_nColumns || yFirst >= yEnd) {
        std::memset(column, 0, static_cast<size_t>(m_nRows));
        continue;
      }
      // source[y] is the byte of tile (fx, y + dy). ANDing it into the column for each offset
      // leaves 1 only where every footprint tile is walkable.
      const uint8_t* const source = free + fx * S + dy;
      for (int64_t y = 0; y < yFirst; ++y) column[y] = 0;
      for (int64_t y = yFirst; y < yEnd; ++y) column[y] &= source[y];
      for (int64_t y = yEnd; y < m_nRows; ++y) column[y] = 0;
    }
  }
  shape.m_pcClear = clear;
  return grid;
}

bool CPathWorld::EnsureBits(CFootprintShape& shape) {
  if (shape.m_pnRowBits) return true;
  // Three bitmaps per block: the fit and two stop bitmaps. They are zeroed so that padding lines
  // and bits read as no fit.
  uint64_t* const rowBits = AllocZeroed<uint64_t>(3 * RowBitsCount());
  uint64_t* const colBits = rowBits ? AllocZeroed<uint64_t>(3 * ColBitsCount()) : nullptr;
  if (!colBits) {
    std::free(rowBits);
    return false;
  }
  // One leading word before line 0, then lines of RowWords (ColWords) words; bit x + 1 of line
  // y + 1 is tile (x, y).
  const size_t rowWords = static_cast<size_t>(RowWords()), colWords = static_cast<size_t>(ColWords());
  const uint8_t* const clear = shape.m_pcClear    ? shape.m_pcClear + FreePad()
                               : IsOneTile(shape) ? m_pcFree + FreePad()
                                                  : nullptr;
  const int32_t S = m_listState.GetStride();
  if (clear) {
    // Columns from the fit bytes, eight at a time; rows as the transpose of the columns.
    for (int32_t x = 0; x < m_nColumns; ++x) {
      uint64_t* const column = colBits + 1 + static_cast<size_t>(x + 1) * colWords;
      const uint8_t* const bytes = clear + static_cast<size_t>(x) * S;
      int32_t y = 0;
      // Eight bytes at a time stay inside the column, because y + 8 never passes the row count.
      for (; y + 8 <= m_nRows; y += 8) {
        uint64_t v;
        std::memcpy(&v, bytes + y, sizeof(v));
        // Bytes of 0 or 1 to 8 bits, byte k to bit k.
        const uint64_t packed = (__builtin_bswap64(v) * 0x8040201008040201ull) >> 56;
        const uint32_t bit = static_cast<uint32_t>(y + 1);
        column[bit >> 6] |= packed << (bit & 63);
        // Eight bits that start past bit 56 spill into the next word. At bit 60, four go into this
        // word and four into the next.
        if ((bit & 63) > 56) column[(bit >> 6) + 1] |= packed >> (64 - (bit & 63));
      }
      for (; y < m_nRows; ++y)
        if (bytes[y]) column[(y + 1) >> 6] |= uint64_t{1} << ((y + 1) & 63);
    }
    // The row bitmaps are made by transposing the finished columns. The padding lines are included
    // in the line counts.
    TransposeBits(colBits + 1, static_cast<size_t>(m_nColumns) + 3, colWords, rowBits + 1,
                  static_cast<size_t>(m_nRows) + 3, rowWords);
  } else {
    // Without fit bytes, each tile is tested with Fits, and both bitmaps are written directly.
    for (int32_t x = 0; x < m_nColumns; ++x) {
      uint64_t* const column = colBits + 1 + static_cast<size_t>(x + 1) * colWords;
      const size_t rowBit = static_cast<size_t>(x) + 1;
      for (int32_t y = 0; y < m_nRows; ++y) {
        if (!Fits(shape, x, y)) continue;
        column[(y + 1) >> 6] |= uint64_t{1} << ((y + 1) & 63);
        uint64_t* const row = rowBits + 1 + static_cast<size_t>(y + 1) * rowWords;
        row[rowBit >> 6] |= uint64_t{1} << (rowBit & 63);
      }
    }
  }
  shape.m_pnRowBits = rowBits;
  shape.m_pnColBits = colBits;
  // The pointers are stored first because RedoStops derives every stop word from the shape's fit
  // bits now in place.
  RedoStops(shape, false, 0, m_nRows + 3, 0, RowWords());
  RedoStops(shape, true, 0, m_nColumns + 3, 0, ColWords());
  return true;
}

bool CPathWorld::GrowScratch(int64_t count) { return GrowBuffer(m_pnScratch, m_nScratchCapacity, count); }

bool CPathWorld::GrowEntries(CJumpEntry*& entries, int32_t& capacity, int64_t count) {
  return GrowBuffer(entries, capacity, count);
}

int32_t CPathWorld::SetSearchMode(int32_t unit, int32_t mode) {
  CPathUnit* u = GetUnit(unit);
  // Only the three known modes are accepted.
  if (!u || (mode != AI_SEARCH_SYSTEM && mode != AI_SEARCH_OPTIMAL && mode != AI_SEARCH_PRECOMPUTED)) return -1;
  const int32_t previous = u->m_nSearchMode;
  u->m_nSearchMode = mode;
  return previous;
}

bool CPathWorld::IsWalkable(int32_t x, int32_t y) const {
  // Unlike GetTile, the extra column and row count as not walkable here.
  return HasMap() && x >= 0 && y >= 0 && x < m_nColumns && y < m_nRows && m_walk.GetTable()[x][y] == 0;
}

namespace {

// Centre of a tile along one axis, truncated toward zero; clamped to 32 bits for paths left
// over from an earlier map with other tile sizes.
int32_t TileCentre(int32_t tileSize, int32_t index) {
  // Computing in double avoids 32-bit overflow. Tile size 32 at index 3 gives 96 + 16 = 112.
  const double c = static_cast<double>(tileSize) * index + static_cast<double>(tileSize) * 0.5;
  if (c >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (c <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(c);
}

// Strictly closer than radius, with the difference taken in 64 bits. A radius of 0 or less never
// matches.
bool Within(int32_t a, int32_t b, int32_t radius) { return std::llabs(static_cast<int64_t>(a) - b) < radius; }

}  // namespace

void CPathWorld::FollowStep(CPathUnit& u, int32_t x, int32_t y, int32_t radius) {
  // Without a found path, the waypoint is the unit's own position.
  if (u.m_nStatus != PATH_FOUND) {
    u.m_nNextX = x;
    u.m_nNextY = y;
    return;
  }
  if (u.m_nPathPosition < u.m_nPathLength) {
    // Position 0 advances to step 1 at once. Later steps advance only when the unit is within
    // radius of its current waypoint on both axes.
    if (u.m_nPathPosition == 0 || (Within(x, u.m_nNextX, radius) && Within(y, u.m_nNextY, radius))) ++u.m_nPathPosition;
  }
  // A found path always has a first step; guard the record anyway.
  if (u.m_nPathPosition < 1 || u.m_nPathPosition > u.m_nPathLength || !u.m_pnPathSteps) return;
  const int32_t* step = u.m_pnPathSteps + 2 * (u.m_nPathPosition - 1);
  u.m_nNextX = TileCentre(m_nTileWidth, step[0]);
  u.m_nNextY = TileCentre(m_nTileHeight, step[1]);
  // Reaching the last waypoint returns the unit to idle. With 3 steps, once position 3 is reached
  // and the unit comes within radius of step 3's centre, the status becomes PATH_IDLE.
  if (u.m_nPathPosition == u.m_nPathLength && Within(x, u.m_nNextX, radius) && Within(y, u.m_nNextY, radius))
    u.m_nStatus = PATH_IDLE;
}

void CPathWorld::FollowPath(int32_t unit, int32_t x, int32_t y, int32_t radius) {
  CPathUnit* u = GetUnit(unit);
  // Without a map there are no tile sizes to place waypoints with, so nothing changes.
  if (!u || !HasMap()) return;
  FollowStep(*u, x, y, radius);
}
