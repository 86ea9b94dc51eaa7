// Helpers of the audio tests: a private working directory per test (the module log lands
// in the current directory) and reading the log back.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace audiotest {

// Makes a fresh directory, enters it, and on destruction leaves and removes it.
class CScratchDir {
 public:
  CScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orv-audio-XXXXXX").string();
    m_path = mkdtemp(pattern.data());
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_path);
  }
  ~CScratchDir() {
    std::error_code ec;
    std::filesystem::current_path(m_previous, ec);
    std::filesystem::remove_all(m_path, ec);
  }
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
  std::filesystem::path m_previous;
};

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
