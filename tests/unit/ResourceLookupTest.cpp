// Resource names as the graphics device and the unit device resolve them, the same way: as
// given, a rooted name relative to the current directory, last inside the installed game's data
// directory (KUGELSTURM_DATA_DIR).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "modules/graphics/ResourcePath.h"
#include "modules/unit/KvTextureManager.h"
#include "platform/InstallDirs.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::fclose(std::fopen(path.c_str(), "w"));
}

class ResourceLookup : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    if (const char* old = std::getenv(platform::kDataDirVariable)) m_old = old;
    Touch("media/here.png");        // in the current directory
    Touch("data/media/here.png");   // shadowed by the one above
    Touch("data/media/there.png");  // only in the data directory
    Touch("data/media/resources/t.kvo");
    Touch("data/top.png");
    m_data = (dir_ / "data").string();
  }
  void TearDown() override {
    m_old ? ::setenv(platform::kDataDirVariable, m_old->c_str(), 1) : ::unsetenv(platform::kDataDirVariable);
    ScratchDirTest::TearDown();
  }
  // Both devices must give the same answer.
  static void ExpectBoth(const std::string& name, const std::string& expected) {
    EXPECT_EQ(modules::graphics::ResolveResourcePath(name), expected) << "graphics: " << name;
    EXPECT_EQ(modules::unit::ResolveResourcePath(name.c_str()), expected) << "unit: " << name;
  }
  std::optional<std::string> m_old;
  std::string m_data;
};

TEST_F(ResourceLookup, TheDataDirectoryIsTheLastPlaceTried) {
  ::setenv(platform::kDataDirVariable, m_data.c_str(), 1);
  const std::string absolute = (dir_ / "media/here.png").string();
  const std::pair<std::string, std::string> cases[] = {
      {"/media/here.png", "media/here.png"},  // the current directory comes first
      {"media/here.png", "media/here.png"},
      {absolute, absolute},
      {"/media/there.png", m_data + "/media/there.png"},
      {"//media/there.png", m_data + "/media/there.png"},
      {"media/there.png", m_data + "/media/there.png"},
      {"media/resources/t.kvo", m_data + "/media/resources/t.kvo"},
      {"/media/missing.png", "/media/missing.png"},  // nowhere: as given, for the error text
      {"media/missing.png", "media/missing.png"},
      {"media/../top.png", "media/../top.png"},  // climbs: not looked up in the data directory
      {"", ""},
  };
  for (const auto& [name, expected] : cases) ExpectBoth(name, expected);
}

TEST_F(ResourceLookup, WithoutAnAbsoluteDataDirectoryNothingChanges) {
  for (const char* value : {static_cast<const char*>(nullptr), "", "data"}) {
    SCOPED_TRACE(value ? value : "(unset)");
    value ? ::setenv(platform::kDataDirVariable, value, 1) : ::unsetenv(platform::kDataDirVariable);
    ExpectBoth("/media/there.png", "/media/there.png");
    ExpectBoth("media/there.png", "media/there.png");
    ExpectBoth("/media/here.png", "media/here.png");
  }
}

}  // namespace
