// The sweep's command line: what to sweep and where to write it. Parsing needs the mode table's
// rows only, not their passes.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "game/collision/Modes.h"

// The largest ball count a sweep takes (the game's pool).
constexpr int32_t kMaxSweepBalls = 100000;

// What a sweep runs; the defaults are the program's.
struct SSweepDef {
  std::vector<const SCollisionMode*> modes;  // empty: every mode of the table but "none"
  std::vector<int32_t> counts;               // empty: kSweepCounts
  int32_t nFrames = 30;                      // frames per case, at least 1
  double fStopUs = 1e6;                      // a mode's larger counts are left out above this median
};

// The default ball counts, and the counts that Up / Down step through in the game.
inline constexpr int32_t kSweepCounts[] = {100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 99999};

// The command line of a sweep: the output and the sweep's definition.
struct SSweepArgs {
  bool bSweep = false;  // --sweep given
  std::string strCsvPath;
  SSweepDef def;
};
// Parses argv[1 .. argc-1]: --sweep FILE.csv, --modes a,b (short names of the rows of modes),
// --balls 100,200, --frames K (each once at most). False with a one-line message naming the
// argument for an unknown option or mode, a missing value, a count outside 1 .. 100000 or
// frames below 1; *pArgs is then unchanged.
bool ParseSweepArgs(int argc, const char* const* argv, SSweepArgs* pArgs, std::string* pError,
                    std::span<const SCollisionMode> modes = CollisionModes());
// text in single quotes for a message of one line: control characters show as '?'.
std::string Quoted(const std::string& text);
// FILE.csv -> FILE.svg; any other name gets ".svg" appended.
std::string SvgPathOf(const std::string& strCsvPath);
