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

#include "orv/IOrvDIDevice.h"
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
inline std::vector<std::string> LinesAfter(const std::vector<std::string>& lines, const std::string& marker) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == marker) return {lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end()};
  return lines;
}

// The neutral answers of a device without a joystick: GetJoystick false with the name left
// as it was, axes 0.0, position (0, 0).
inline void ExpectNoJoystick(IOrvDIDevice* device) {
  char name[256] = "untouched";
  EXPECT_FALSE(device->GetJoystick(name));
  EXPECT_FALSE(device->GetJoystick(nullptr));
  EXPECT_STREQ(name, "untouched");
  float x = 9, y = 9;
  EXPECT_EQ(device->GetJoystickAxes(&x, &y), 0);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  POINT p{7, 7};
  EXPECT_EQ(device->GetPosition(1, &p), 0);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  EXPECT_FALSE(device->IsPressed(1, 0));
}

}  // namespace input_test
