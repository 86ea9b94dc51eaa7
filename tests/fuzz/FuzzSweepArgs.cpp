// The sweep's command line: NUL-separated arguments. Accepted arguments lie in range; refused
// ones leave the result as it was and give one line that names the problem.
#include <cstdlib>
#include <string>
#include <vector>

#include "game/SweepArgs.h"

namespace {
// Rows with names only: the parser reads nothing else of them.
const SCollisionMode kModes[] = {
    {0, 10010, u" a", 0, 0, "brute", nullptr, true, nullptr},
    {1, 10020, u" b", 0, 0, "rdc", nullptr, true, nullptr},
    {2, 10015, u" c", 0, 0, "none", nullptr, false, nullptr},
    {3, 10025, u" d", 0, 0, "grid", nullptr, true, nullptr},
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"Kugelsturm"};
  std::string current;
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  args.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  SSweepArgs parsed;
  parsed.strCsvPath = "unchanged";
  std::string error;
  if (!ParseSweepArgs(static_cast<int>(argv.size()), argv.data(), &parsed, &error, kModes)) {
    if (error.empty() || error.find('\n') != std::string::npos || parsed.strCsvPath != "unchanged" ||
        !parsed.def.modes.empty())
      std::abort();
    return 0;
  }
  if (parsed.def.nFrames < 1 || (parsed.bSweep && parsed.strCsvPath.empty())) std::abort();
  for (int32_t n : parsed.def.counts)
    if (n < 1 || n > kMaxSweepBalls) std::abort();
  for (const SCollisionMode* m : parsed.def.modes)
    if (m < kModes || m >= kModes + 4) std::abort();
  return 0;
}
