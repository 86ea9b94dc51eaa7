/*
 * Holds the single table of collision modes and looks rows up in it. Each lookup scans the rows in
 * table order and returns the first match, so if a key appears in two rows the earlier one wins.
 * Each row's factory builds its pass with nothrow new.
 */
#include "game/collision/Modes.h"

#include <cstring>
#include <new>

#include "game/collision/AabbTreePass.h"
#include "game/collision/BruteForcePass.h"
#include "game/collision/NoCollisionPass.h"
#include "game/collision/RDC.h"
#include "game/collision/SortAndSweepPass.h"
#include "game/collision/UniformGrid.h"

namespace {

template <typename TPass>
std::unique_ptr<IBroadPhasePass> MakePass() {
  // If allocation fails, nothrow new gives null and the unique_ptr comes out empty, which is the
  // null pass the header describes for an exhausted heap.
  return std::unique_ptr<IBroadPhasePass>(new (std::nothrow) TPass());
}

// Rows are in the dialog's button order. Each y is 20 below the one before, the radio height, so
// the buttons stack without overlapping.
const SCollisionMode kModes[] = {
    {COLLISION_BRUTE_FORCE, IDC_BRUTE_FORCE, u" brute force", 10, 10, "brute", &MakePass<CBruteForcePass>, true,
     "brute force checked"},
    {COLLISION_RDC, IDC_RDC, u" recursive dimensional clustering", 10, 30, "rdc", &MakePass<CRDC>, true, nullptr},
    {COLLISION_NONE, IDC_NO_COLLISION, u" no collision check", 10, 50, "none", &MakePass<CNoCollisionPass>, false,
     nullptr},
    {COLLISION_GRID, IDC_UNIFORM_GRID, u" uniform grid", 10, 70, "grid", &MakePass<CUniformGrid>, true, nullptr},
    {COLLISION_SWEEP, IDC_SORT_AND_SWEEP, u" sort and sweep", 10, 90, "sweep", &MakePass<CSortAndSweepPass>, true,
     nullptr},
    {COLLISION_TREE, IDC_AABB_TREE, u" dynamic AABB tree", 10, 110, "tree", &MakePass<CAabbTreePass>, true, nullptr},
};

// Linear search over six rows; returns null when no row matches.
template <typename FMatch>
const SCollisionMode* Find(FMatch bMatch) {
  for (const SCollisionMode& mode : kModes)
    if (bMatch(mode)) return &mode;
  return nullptr;
}

}  // namespace

std::span<const SCollisionMode> CollisionModes() { return kModes; }

const SCollisionMode* FindModeByValue(int32_t nMode) {
  return Find([&](const SCollisionMode& mode) { return mode.nMode == nMode; });
}

const SCollisionMode* FindModeByControl(int32_t nControlId) {
  return Find([&](const SCollisionMode& mode) { return mode.nControlId == nControlId; });
}

const SCollisionMode* FindModeByShortName(const char* pszShortName) {
  // A null name returns null before strcmp, which must not be given a null pointer.
  if (!pszShortName) return nullptr;
  return Find([&](const SCollisionMode& mode) { return std::strcmp(mode.pszShortName, pszShortName) == 0; });
}
