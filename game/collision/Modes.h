// The collision modes: one table row per mode. The dialog builds its radio buttons from it,
// the dialog's handler and the emergency switch find modes in it, the ball world makes one
// pass per row, and the benchmark and the tests run every row. Adding a mode is its pass file,
// one row here, one line in the collision core's CMakeLists and its tests.
#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "game/collision/Pass.h"

// Collision modes, the values the game keeps as its mode.
constexpr int32_t COLLISION_BRUTE_FORCE = 0;  // every pair of balls is tested
constexpr int32_t COLLISION_RDC = 1;          // recursive dimensional clustering (the default)
constexpr int32_t COLLISION_NONE = 2;         // no collision test
constexpr int32_t COLLISION_GRID = 3;         // uniform grid: only balls in neighbouring cells
constexpr int32_t COLLISION_SWEEP = 4;        // sort and sweep: only balls whose x or y intervals overlap
constexpr int32_t COLLISION_TREE = 5;         // dynamic AABB tree: only balls whose tree boxes overlap

// The modes' radio buttons, in the button group IDC_COLLISION_GROUP.
constexpr int32_t IDC_COLLISION_GROUP = 10000;
constexpr int32_t IDC_BRUTE_FORCE = 10010;
constexpr int32_t IDC_NO_COLLISION = 10015;
constexpr int32_t IDC_RDC = 10020;
constexpr int32_t IDC_UNIFORM_GRID = 10025;
constexpr int32_t IDC_SORT_AND_SWEEP = 10026;
constexpr int32_t IDC_AABB_TREE = 10027;

// Every radio button is this large (pixels of the dialog).
constexpr int32_t kModeRadioWidth = 200;
constexpr int32_t kModeRadioHeight = 20;

struct SCollisionMode {
  int32_t nMode;                 // COLLISION_* value
  int32_t nControlId;            // its radio button
  const char16_t* pszRadioText;  // the button's text, leading blank included
  int32_t nRadioX, nRadioY;      // the button's top left corner in the dialog
  const char* pszShortName;      // for benchmarks, tests and tools: lower case, no blanks
  // A new pass of this mode with its default definition; null when the heap is exhausted.
  std::unique_ptr<IBroadPhasePass> (*pfnMakePass)();
  // Whether the frame answers last frame's contacts and clears the marks (false: the mode
  // tests nothing, and marks stay as the last test left them).
  bool bAnswers;
  // A note printed with the statistics in every frame of the mode (blue, small font, at
  // (10, 140)), or null.
  const char* pszNote;
};

// The rows, in the order of the dialog's buttons.
std::span<const SCollisionMode> CollisionModes();
// The row of a mode value, of a radio button, of a short name; null if none.
const SCollisionMode* FindModeByValue(int32_t nMode);
const SCollisionMode* FindModeByControl(int32_t nControlId);
const SCollisionMode* FindModeByShortName(const char* pszShortName);
