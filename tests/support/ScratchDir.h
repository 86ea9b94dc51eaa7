// A private working directory for a test: made fresh under the temporary directory, made the
// current directory, and left and removed again at the end. Module logs, which modules write
// to the current directory, land there.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

// A new, empty directory <temporary directory>/<prefix>XXXXXX (the Xs made unique); empty when
// it cannot be made. The caller removes it.
inline std::filesystem::path MakeTempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// For the life of the object.
class CScratchDir {
 public:
  CScratchDir() {
    m_path = MakeTempDir("orv_test_");
    if (m_path.empty())
      throw std::runtime_error("mkdtemp failed under " + std::filesystem::temp_directory_path().string());
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_path);
  }
  ~CScratchDir() {
    std::error_code ec;
    std::filesystem::current_path(m_previous, ec);
    std::filesystem::remove_all(m_path, ec);
  }
  CScratchDir(const CScratchDir&) = delete;
  CScratchDir& operator=(const CScratchDir&) = delete;
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
  std::filesystem::path m_previous;
};

// Test fixture base: each test runs in a scratch directory of its own.
class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pDir = std::make_unique<CScratchDir>();
    dir_ = m_pDir->Path();
  }
  void TearDown() override { m_pDir.reset(); }
  // The whole file; by default after flushing every open C stream of the process.
  static std::string Read(const std::filesystem::path& p, bool flushStreams = true) {
    if (flushStreams) std::fflush(nullptr);
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;

 private:
  std::unique_ptr<CScratchDir> m_pDir;
};
