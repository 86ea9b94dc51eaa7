// CPathWorld: the state behind the AI device. A tile grid over a rectangular world (world
// units), the cell value of every tile, the unit list, and the work arrays of the searches.
//
// Grids are addressed [column][row]. Every grid keeps the cells 0 <= x <= columns and
// 0 <= y <= rows (one column and one row beyond the map, where a start or target position on
// the world's right or bottom edge falls); the map proper is 0 <= x < columns, 0 <= y < rows.
//
// Limits: a map's grids hold at most kMaxMapCells cells, and its step costs must keep every path cost
// within 32 bits; CreateMap treats a larger map like an allocation failure (no map).
#pragma once
#include <cstdint>

#include "foundation/memorymanager.h"
#include "orv/IOrvAIDevice.h"

struct CFitBits;

// Two-dimensional array of (width + 1) x (height + 1) elements in one block, column by column:
// element (x, y) is GetTable()[x][y] and GetData()[x * GetStride() + y]. Checks nothing.
template <typename T>
class CGrid2D {
 public:
  CGrid2D() = default;
  ~CGrid2D() { Destroy(); }
  CGrid2D(const CGrid2D&) = delete;
  CGrid2D& operator=(const CGrid2D&) = delete;

  // Allocates the grid for valid cells 0..w, 0..h (contents undefined). False, with nothing
  // allocated, when the heap refuses.
  bool Create(int32_t w, int32_t h);
  void Destroy();
  bool IsCreated() const { return m_ppTable != nullptr; }

  T** GetTable() const { return m_ppTable; }
  T* GetData() const { return m_pData; }
  int32_t GetStride() const { return m_nHeight + 1; }
  int32_t GetWidth() const { return m_nWidth; }
  int32_t GetHeight() const { return m_nHeight; }
  size_t GetCount() const { return static_cast<size_t>(m_nWidth + 1) * static_cast<size_t>(m_nHeight + 1); }

 private:
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  T** m_ppTable = nullptr;  // m_nWidth + 1 column pointers into m_pData
  T* m_pData = nullptr;
};

// Division by a fixed positive divisor through one multiply and a correction: quotient and
// remainder of any 32-bit unsigned dividend.
class CDivider {
 public:
  CDivider() : CDivider(1) {}
  explicit CDivider(uint32_t divisor) : m_nMagic(~uint64_t{0} / divisor), m_nDivisor(divisor) {}
  int32_t Quotient(uint32_t n) const {
    int32_t quotient, remainder;
    Split(n, quotient, remainder);
    return quotient;
  }
  void Split(uint32_t n, int32_t& quotient, int32_t& remainder) const {
    // The estimate is the quotient or one below it.
    uint64_t q = static_cast<uint64_t>((static_cast<unsigned __int128>(n) * m_nMagic) >> 64);
    uint64_t r = n - q * m_nDivisor;
    if (r >= m_nDivisor) {
      ++q;
      r -= m_nDivisor;
    }
    quotient = static_cast<int32_t>(q);
    remainder = static_cast<int32_t>(r);
  }

 private:
  uint64_t m_nMagic;
  uint64_t m_nDivisor;
};

// One unit. Owned by the world; the footprint array is the caller's.
struct CPathUnit {
  int32_t m_nPathLength;    // steps of the last found path (start tile not counted)
  int32_t m_nPathPosition;  // step the unit heads for, from 1; 0 before the first
  int32_t* m_pnPathSteps;   // 2 * m_nPathLength values: column, row of each step; owned; may be null
  int32_t m_nStatus;        // PATH_IDLE, PATH_FOUND or PATH_NONE
  int32_t m_nNextX;         // next waypoint, world units
  int32_t m_nNextY;
  int32_t m_nDescA;  // copied from AIUnitDesc, not read
  int32_t m_nDescB;
  int32_t m_nFootprintCount;            // 0 or more
  const AIFootprintTile* m_pFootprint;  // not owned
  int32_t m_nPathCapacity;              // values m_pnPathSteps can hold; it is reallocated only to grow
  int32_t m_nSearchMode;                // AI_SEARCH_SYSTEM (at creation), AI_SEARCH_OPTIMAL or AI_SEARCH_PRECOMPUTED
  int32_t m_nExpansions;                // tiles (system) or jump points (optimal, precomputed) the last search expanded
};

// The empty slots of the unit list. Insert, Erase and Highest each touch one word per level
// (kLevels levels of 64-bit words, enough for every 32-bit index): constant time.
class CFreeSlots {
 public:
  static constexpr int32_t kLevels = 6;
  CFreeSlots() = default;
  ~CFreeSlots();
  CFreeSlots(const CFreeSlots&) = delete;
  CFreeSlots& operator=(const CFreeSlots&) = delete;

  // Room for the indexes 0 .. slots - 1, growing by doubling. False when out of memory; the
  // set is unchanged then.
  bool Reserve(int32_t slots);
  // i must lie below the reserved count.
  void Insert(int32_t i);
  void Erase(int32_t i);
  // The highest index in the set, or -1 when it is empty.
  int32_t Highest() const;

 private:
  uint64_t* m_pnWords[kLevels] = {};
  int64_t m_nCapacity[kLevels] = {};  // words allocated per level
};

// Work record of one cell, indexed like m_listState (x * (rows + 1) + y).
struct CSearchNode {
  int32_t m_nG;        // cost from the start
  int32_t m_nParent;   // cell index the best way came from
  int32_t m_nHeapPos;  // position of the cell in the open heap of the running search while open
  uint32_t m_nMark;    // optimal and precomputed searches: open or closed mark of the current search
};

// Entry of an open heap, used from position 1.
struct CHeapEntry {
  int32_t m_nF;
  int32_t m_nIndex;  // cell index; the system search adds the direction the tile was reached in << 28
};

// Entry of the jump searches' open heap: the order key, the tile and the direction it was reached
// in, so that expanding it needs no division.
struct CJumpEntry {
  uint64_t m_nKey;   // F in the high 32 bits, 0xFFFFFFFF - G in the low ones: of equal F the deeper first
  uint32_t m_nCell;  // cell index (x * (rows + 1) + y) | direction << 27 (see JumpSearch.cpp)
  int32_t m_nX;      // column of the cell
};

// Where one footprint shape fits: the origin tile and every footprint tile on the map with cell
// value 0. Each form is built when a search first needs it, kept until the shape is dropped or
// the map replaced, and kept current by SetTile.
// - m_pcClear: a byte per cell laid out like CPathWorld::m_pcFree (the one-tile shape uses
//   m_pcFree itself); read by the system search and the tile-by-tile optimal search.
// - m_pnRowBits, m_pnColBits: bit-packed copies read by the jump searches, one row (column) per
//   line of 64-bit words; see JumpSearch.cpp for the layout. Each block holds three bitmaps of
//   RowBitsCount (ColBitsCount) words: the fit, then where a straight jump towards higher
//   positions stops, then towards lower ones. 6 bits per tile.
// - m_pJump: the precomputed search's jump distances, 8 x 16 bits = 16 bytes per tile.
struct CFootprintShape {
  int32_t m_nCount;  // offset pairs (dx, dy) in m_pnOffsets; 0 for an unused slot
  int32_t* m_pnOffsets;
  uint8_t* m_pcClear;
  uint64_t* m_pnRowBits;
  uint64_t* m_pnColBits;
  int16_t* m_pJump;
  uint32_t m_nLastUse;
};

class CPathWorld {
 public:
  // Largest grid ((columns + 1) * (rows + 1) cells) that CreateMap sets up.
  static constexpr int64_t kMaxMapCells = int64_t{1} << 26;
  // Footprint shapes whose fit grids are kept at once; the least recently used goes first.
  static constexpr int32_t kMaxShapes = 8;
  // Largest side (columns or rows) for which the precomputed search builds its table; on a
  // larger map it runs the optimal search.
  static constexpr int32_t kMaxJumpSide = 32767;

  CPathWorld();
  ~CPathWorld();
  CPathWorld(const CPathWorld&) = delete;
  CPathWorld& operator=(const CPathWorld&) = delete;

  // Replaces the map by (worldWidth / tileWidth) x (worldHeight / tileHeight) free tiles; units
  // and stamp stay. Tile sizes <= 0 or negative world sizes: refused, existing map kept. Map too
  // large (see above) or out of memory: no map afterwards. Returns whether a map was set up.
  bool CreateMap(int32_t worldWidth, int32_t worldHeight, int32_t tileWidth, int32_t tileHeight);
  bool HasMap() const { return m_walk.IsCreated(); }

  // Unit index of the new record, or -1 (desc null, out of memory) with nothing changed. Takes
  // the highest empty slot, else appends. Constant time, amortised over the list's growth.
  int32_t AddUnit(int32_t unused, const AIUnitDesc* desc);
  // Whether the slot is still occupied afterwards (false after a removal or for a bad index).
  bool RemoveUnit(int32_t unit);
  // The record in slot `unit`, or null for an index outside the list or an empty slot.
  CPathUnit* GetUnit(int32_t unit);

  // Tile access for 0 <= x <= columns, 0 <= y <= rows. Elsewhere (or with no map) GetTile reads
  // 1 and SetTile writes nothing.
  int8_t GetTile(int32_t x, int32_t y) const;
  void SetTile(int32_t x, int32_t y, int8_t value);
  // True exactly when (x, y) lies on the map (x < columns, y < rows) and its cell is 0.
  bool IsWalkable(int32_t x, int32_t y) const;

  // Search in the unit's mode; see PathSearch.cpp. PATH_NONE without any change for an invalid
  // unit or no map.
  int32_t FindPath(int32_t unit, int32_t startX, int32_t startY, int32_t targetX, int32_t targetY);
  // Chooses the unit's search for later FindPath calls. Returns the previous mode, or -1
  // (invalid unit, unknown mode) with nothing changed.
  int32_t SetSearchMode(int32_t unit, int32_t mode);
  // Moves the unit's next waypoint along its path. Nothing for an invalid unit or no map.
  void FollowPath(int32_t unit, int32_t x, int32_t y, int32_t radius);

  int32_t m_nStamp;  // system search's list stamp: open = stamp - 1, closed = stamp; 10 after construction
  CDynamicArray<CPathUnit*> m_units;
  CFreeSlots m_freeSlots;  // empty slots of m_units
  CGrid2D<int8_t> m_walk;
  int32_t m_nWorldWidth;
  int32_t m_nWorldHeight;
  int32_t m_nTileWidth;
  int32_t m_nTileHeight;
  CDivider m_tileColumn;  // by m_nTileWidth
  CDivider m_tileRow;     // by m_nTileHeight
  int32_t m_nColumns;
  int32_t m_nRows;
  // Per-cell work storage comes zeroed from the system without being written, so that only the
  // pages a search touches become resident.
  CGrid2D<int32_t> m_listState;  // system search: list state of each cell
  int32_t m_nDiagonalCost;       // 14 after construction
  int32_t m_nStraightCost;       // 10 after construction
  CSearchNode* m_pNodes;         // one per cell of m_listState: the optimal and precomputed searches
  // System search, one per cell of m_listState: the tile's heap position while it is open, the
  // direction it was reached in (kDX/kDY index of PathSearch.cpp) once closed. Its cost from the
  // start is not kept: it is F - H of its heap entry, and closed tiles never need it.
  uint32_t* m_pnSystemLink;
  CHeapEntry* m_pHeap;          // open heap of the system and tile-by-tile searches, from position 1
  CJumpEntry* m_pJumpHeap;      // open heap of the jump searches, from position 1; grows as needed
  int32_t m_nJumpHeapCapacity;  // entries m_pJumpHeap holds
  CJumpEntry* m_pJumpStack;     // jump searches: tiles to expand before the next one off the heap
  int32_t m_nJumpStackCapacity;
  int32_t* m_pnScratch;  // SetTile's list of changed tiles for the table repair; grows as needed
  int32_t m_nScratchCapacity;
  // Walkable tiles (1) laid out like m_listState behind FreePad() leading zero cells and as
  // many trailing ones, so that every neighbour of a map tile, and the 8-cell words the optimal
  // search reads along a column, can be read without a check.
  uint8_t* m_pcFree;
  uint32_t m_nMark;  // optimal and precomputed searches: open = mark - 1, closed = mark
  CFootprintShape m_shapes[kMaxShapes];
  uint32_t m_nShapeClock;

  int32_t FreePad() const { return m_nRows + 2 + 16; }
  size_t FreeCount() const { return m_listState.GetCount() + 2 * static_cast<size_t>(FreePad()); }
  // 64-bit words per line of the row bitmaps (RowWords) and of the column bitmaps (ColWords),
  // and the words of each bitmap with its padding lines and words.
  int32_t RowWords() const { return (m_nColumns + 3 + 63) >> 6; }
  int32_t ColWords() const { return (m_nRows + 3 + 63) >> 6; }
  size_t RowBitsCount() const { return static_cast<size_t>(RowWords()) * (static_cast<size_t>(m_nRows) + 3) + 2; }
  size_t ColBitsCount() const { return static_cast<size_t>(ColWords()) * (static_cast<size_t>(m_nColumns) + 3) + 2; }

 private:
  void FreeMap();
  void FreeShape(CFootprintShape& shape);
  void FreeShapes();
  void FollowStep(CPathUnit& u, int32_t x, int32_t y, int32_t radius);
  // Whether the shape fits with its origin at tile (x, y), read from the cells.
  bool Fits(const CFootprintShape& shape, int64_t x, int64_t y) const;
  // The kept shape of the unit's footprint (made on first use, offsets only), or null when out
  // of memory.
  CFootprintShape* ShapeOf(const CPathUnit& u);
  // The forms of a shape, built on first use; null (or false) when out of memory.
  const uint8_t* ClearBytes(CFootprintShape& shape);
  bool EnsureBits(CFootprintShape& shape);
  // Read access to the built bitmaps of a shape (JumpSearch.cpp).
  CFitBits BitsOf(const CFootprintShape& shape) const;
  // Recomputes the stop words [firstWord, endWord) of the lines [firstLine, endLine) (line l holds
  // row (column) l - 1) of a shape's row bitmaps, or with column set its column bitmaps, from its
  // fit bits; indexes outside the bitmaps are skipped.
  void RedoStops(CFootprintShape& shape, bool column, int32_t firstLine, int32_t endLine, int32_t firstWord,
                 int32_t endWord);
  bool EnsureJumpTable(CFootprintShape& shape);
  // Recomputes the jump table of the shape after the fit of `count` tiles changed, listed as
  // x, y pairs at the start of m_pnScratch. False when out of memory: the caller drops the table
  // then (it is rebuilt on use).
  bool RepairJumpTable(CFootprintShape& shape, int32_t count);
  bool GrowScratch(int64_t count);
  // Makes room for `count` entries in `entries` (capacity in `capacity`), doubling.
  static bool GrowEntries(CJumpEntry*& entries, int32_t& capacity, int64_t count);
  // The searches proper, from tile (sx, sy) to tile (tx, ty), start != target, target cell not 1.
  // They leave the way back from the target in m_pNodes[].m_nParent. PATH_FOUND or PATH_NONE.
  int32_t SearchSystem(CPathUnit& u, const uint8_t* clear, int32_t sx, int32_t sy, int32_t tx, int32_t ty);
  int32_t SearchTiles(CPathUnit& u, const uint8_t* clear, int32_t sx, int32_t sy, int32_t tx, int32_t ty);
  template <bool kTable>
  int32_t SearchJump(CPathUnit& u, const CFootprintShape& shape, int32_t sx, int32_t sy, int32_t tx, int32_t ty);
  // The open and closed marks of a new optimal or precomputed search: returns closed, open is one
  // below.
  uint32_t NextMarks();
  // Writes the path from the parents (m_pnSystemLink for the system search, else m_pNodes) into
  // the unit; false when out of memory (unit unchanged).
  bool StorePath(CPathUnit& u, bool system, int32_t sx, int32_t sy, int32_t tx, int32_t ty);
};
