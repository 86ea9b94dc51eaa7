// IOrvAIDevice: the AI device of the engine module Orv_AI.dll. A tile map over a rectangular
// world, units that cover several tiles (footprints), an A* path search per unit and the step
// that moves a unit's next waypoint along its path.
//
// Binding: load "Orv_AI.dll" by file name, look up CreateAIDevice and ReleaseAIDevice (C
// linkage). The slot order of IOrvAIDevice below is the binary contract between separately
// built files: never reorder, insert or remove operations; new ones go after the last.
//
// Units: positions and sizes in world units; tiles addressed by column x and row y; a position
// (px, py) lies in tile (px / tileWidth, py / tileHeight), truncating. Unit indexes are slots of
// the device's unit list. Every operation is safe with any arguments: bad input is refused with
// a neutral answer (documented per operation) and changes nothing. Single-threaded: callers
// serialise all calls on one device.
#pragma once
#include <cstddef>
#include <cstdint>

#include "orv/OrvResults.h"
#include "orv/OrvWinTypes.h"

// Path status of a unit.
constexpr int32_t PATH_IDLE = 0;   // no path to follow: never searched, or arrived at the end
constexpr int32_t PATH_FOUND = 1;  // the last search found a path; the unit is following it
constexpr int32_t PATH_NONE = 2;   // the last search found no path or refused its arguments

// Search modes of a unit (SetSearchMode). All use the same step costs, walkable tiles, corner
// rule and footprint tests, and give paths that FollowPath follows alike.
constexpr int32_t AI_SEARCH_SYSTEM = 0;   // the A* documented at FindPath, with its path choices
constexpr int32_t AI_SEARCH_OPTIMAL = 1;  // a shortest path (jump point search where it applies)
// A shortest path of the same cost as AI_SEARCH_OPTIMAL, from jump distances precomputed per
// footprint shape on the shape's first search in this mode: 16 bytes per tile per shape, kept
// current by SetTile (which recomputes the rows and columns through a changed tile). On maps
// with more than 32767 columns or rows it searches like AI_SEARCH_OPTIMAL.
constexpr int32_t AI_SEARCH_PRECOMPUTED = 2;

// One footprint entry: a tile the unit covers, relative to its origin tile. 16 bytes.
struct AIFootprintTile {
  int32_t dx;         // column offset from the unit's origin tile
  int32_t dy;         // row offset
  int32_t reserved0;  // not read by the module
  int32_t reserved1;  // not read by the module
};
static_assert(sizeof(AIFootprintTile) == 16, "footprint entries are 16 bytes apart");

// What AddUnit is given. The footprint array is not copied: it stays the caller's and must
// remain valid while the unit exists. An empty footprint (count 0) makes a unit that cannot move.
struct AIUnitDesc {
  int32_t descA;                     // copied into the unit, never read by the module
  int32_t descB;                     // copied into the unit, never read by the module
  int32_t footprintCount;            // number of entries at footprint; < 0 counts as 0
  const AIFootprintTile* footprint;  // first entry; may be null only when footprintCount <= 0
};
// Natural 64-bit alignment: the pointer sits at offset 16 after four bytes of padding.
static_assert(sizeof(AIUnitDesc) == 24 && offsetof(AIUnitDesc, footprint) == 16, "AIUnitDesc layout");

class IOrvAIDevice {
 public:
  // Destroys the object without shutting it down: call Release first.
  virtual ~IOrvAIDevice() = default;
  // Creates the path world if there is none (an existing one keeps its map and units). Logs
  // two lines. Always ORV_OK.
  virtual int32_t Init() = 0;
  // Destroys the path world (map, units, paths), logs two lines and closes the log. Safe to
  // call again: later calls change nothing and write nothing.
  virtual void Release() = 0;
  // Does nothing. Always ORV_OK.
  virtual int32_t Reserved(int32_t a, int32_t b, int32_t c) = 0;
  // Adds a unit described by desc (not null; the footprint array stays the caller's). Reuses the
  // last empty slot, else appends. Returns the unit index, or -1 (no world, null desc, out of
  // memory) with nothing changed.
  virtual int32_t AddUnit(int32_t unused, const AIUnitDesc* desc) = 0;
  // Empties the unit's slot (frees its record and path); other indexes stay valid. Returns
  // whether the slot is still occupied afterwards: false after a removal, false for an empty
  // or invalid slot.
  virtual bool RemoveUnit(int32_t unit) = 0;
  // Lays a grid of (worldWidth / tileWidth) x (worldHeight / tileHeight) free tiles over the
  // world, replacing any map (units and their paths stay). Step costs follow from the tile
  // size. Refused (existing map kept) for tile sizes <= 0 or negative world sizes; on an
  // allocation failure no map is left.
  virtual void CreateMap(int32_t worldWidth, int32_t worldHeight, int32_t tileWidth, int32_t tileHeight) = 0;
  // The unit reports its position (x, y); advances its next waypoint to the centre of the next
  // path tile once the unit is within radius of the current one on both axes (strictly). Does
  // nothing for an invalid unit.
  virtual void FollowPath(int32_t unit, int32_t x, int32_t y, int32_t radius) = 0;
  // A* search from (startX, startY) to (targetX, targetY) for the unit's footprint, in the
  // unit's search mode (SetSearchMode; the system search unless chosen otherwise). Returns
  // PATH_FOUND or PATH_NONE and stores it as the unit's status. PATH_NONE without any change
  // for an invalid unit, no world or no map.
  virtual int32_t FindPath(int32_t unit, int32_t startX, int32_t startY, int32_t targetX, int32_t targetY) = 0;
  // Number of tiles of the unit's last found path (start tile not counted); 0 for an invalid unit.
  virtual int32_t GetPathLength(int32_t unit) = 0;
  // Number (from 1) of the path tile the unit heads for, 0 before the first; 0 for an invalid unit.
  virtual int32_t GetPathPosition(int32_t unit) = 0;
  // PATH_IDLE, PATH_FOUND or PATH_NONE; -1 for an invalid unit.
  virtual int32_t GetPathStatus(int32_t unit) = 0;
  // Cell value of tile (x, y): 0 free, 1 blocked (also refused as a search target), other
  // values not walkable. Cells outside 0 <= x <= columns, 0 <= y <= rows, or with no map, read 1.
  virtual int8_t GetTile(int32_t x, int32_t y) = 0;
  // Stores value in tile (x, y); writes nothing outside 0 <= x <= columns, 0 <= y <= rows.
  virtual void SetTile(int32_t x, int32_t y, int8_t value) = 0;
  // x of the unit's next waypoint in world units; 0 for an invalid unit.
  virtual int32_t GetNextX(int32_t unit) = 0;
  // y of the unit's next waypoint in world units; 0 for an invalid unit.
  virtual int32_t GetNextY(int32_t unit) = 0;

  // Appended operations: callers built against the slots above keep working. They have bodies
  // (the neutral answers of a device without search modes) so that other implementations of
  // this interface built against the slots above still compile.

  // Chooses the search of the unit's later FindPath calls: AI_SEARCH_SYSTEM (every unit's mode
  // at creation), AI_SEARCH_OPTIMAL or AI_SEARCH_PRECOMPUTED, which find a path of least total
  // step cost, the cost of every step as in the system search. The current path, status and
  // waypoint stay. Returns the previous mode, or -1 with nothing changed for an invalid unit or
  // an unknown mode.
  virtual int32_t SetSearchMode(int32_t /*unit*/, int32_t /*mode*/) { return -1; }
  // The unit's search mode; -1 for an invalid unit.
  virtual int32_t GetSearchMode(int32_t /*unit*/) { return -1; }
  // Work of the unit's last search that got past the argument checks: tiles taken off the open
  // list (system mode) or jump points expanded (optimal and precomputed modes); 0 for an invalid
  // unit or a unit that never searched.
  virtual int32_t GetSearchExpansions(int32_t /*unit*/) { return 0; }
};

// Exports of Orv_AI.dll (C linkage).
// CreateAIDevice: *device must be null; then creates the device, opens IOrvAIDevice.log in the
// current directory, stores the device in *device and returns ORV_OK. Returns ORV_FAILED and
// does nothing when *device already holds a device (or device is null).
// ReleaseAIDevice: destroys *device and sets it to null, returns ORV_OK; ORV_FAILED for an
// empty slot.
using PFN_CreateAIDevice = int32_t (*)(HMODULE module, IOrvAIDevice** device);
using PFN_ReleaseAIDevice = int32_t (*)(IOrvAIDevice** device);
constexpr const char* kCreateAIDeviceName = "CreateAIDevice";
constexpr const char* kReleaseAIDeviceName = "ReleaseAIDevice";
