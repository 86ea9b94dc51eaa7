// Helpers of the audio tests: a private working directory per test (the module log lands
// in the current directory) and reading the log back.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ScratchDir.h"

namespace audiotest {

constexpr const char* kPrefix = "[OrvDADevice]: ";

// The lines of "IOrvDADevice.log" in the current directory, each without its prefix; a
// line that lacks the prefix is returned whole, marked with "NO PREFIX: ".
inline std::vector<std::string> ReadLog() {
  std::ifstream in("IOrvDADevice.log");
  std::vector<std::string> lines;
  std::string line;
  const std::string prefix = kPrefix;
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0)
      lines.push_back(line.substr(prefix.size()));
    else
      lines.push_back("NO PREFIX: " + line);
  }
  return lines;
}

}  // namespace audiotest
