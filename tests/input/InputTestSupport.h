// Shared helpers of the input tests: a private working directory per test (the module log
// is written to the current directory) and reading the log back.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ScratchDir.h"

namespace input_test {

inline constexpr const char* kLogFile = "Log_OrvInputDevice.txt";
inline constexpr const char* kPrefix = "[OrvDIDevice]: ";

// The log's lines with the prefix removed; a line without the prefix fails the test.
inline std::vector<std::string> LogLines() {
  std::ifstream in(kLogFile, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    EXPECT_EQ(line.rfind(kPrefix, 0), 0u) << "line without prefix: " << line;
    lines.push_back(line.size() >= 15 ? line.substr(15) : line);
  }
  return lines;
}

// The lines after the first occurrence of `marker` (all lines if absent).
inline std::vector<std::string> LinesAfter(const std::vector<std::string>& lines,
                                           const std::string& marker) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == marker) return {lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end()};
  return lines;
}

}  // namespace input_test
