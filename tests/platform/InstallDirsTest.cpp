// Where the installed game keeps its files: the XDG state directory rules, directory creation
// with private modes, the data directory beside the program, and paths inside it.
#include "platform/InstallDirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// Permission bits only, since 07777 drops the file-type bits. A failing stat gives 0, which
// matches none of the expected modes.
unsigned Mode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// XDG_STATE_HOME counts only when it is non-empty and absolute; otherwise HOME/.local/state is
// used, and kugelsturm is appended to either. HOME must also be absolute: with both relative, or
// both null, the result is "".
TEST(StateDirectory, AbsoluteXdgStateHomeElseHomesLocalState) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  } const cases[] = {
      {"/x/state", "/home/u", "/x/state/kugelsturm"},
      {nullptr, "/home/u", "/home/u/.local/state/kugelsturm"},
      {"", "/home/u", "/home/u/.local/state/kugelsturm"},         // empty: ignored
      {"x/state", "/home/u", "/home/u/.local/state/kugelsturm"},  // relative: ignored
      {"/x/state", nullptr, "/x/state/kugelsturm"},
      {nullptr, nullptr, ""},
      {"x/state", "home/u", ""},  // neither absolute
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::StateDirectory(c.xdg, c.home), c.expected)
        << (c.xdg ? c.xdg : "(null)") << " / " << (c.home ? c.home : "(null)");
}

class MakeDirectories : public ScratchDirTest {};

TEST_F(MakeDirectories, CreatesMissingLevelsPrivateAndLeavesExistingOnesAlone) {
  // Giving old 0750 beforehand shows that an existing level keeps its mode, while each level
  // created here gets 0700.
  fs::create_directory(dir_ / "old");
  fs::permissions(dir_ / "old", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  std::string error;
  ASSERT_TRUE(platform::MakeDirectories((dir_ / "old/new/newer").string(), &error)) << error;
  EXPECT_EQ(Mode(dir_ / "old"), 0750u);
  EXPECT_EQ(Mode(dir_ / "old/new"), 0700u);
  EXPECT_EQ(Mode(dir_ / "old/new/newer"), 0700u);
  // Again, and with a trailing slash: nothing to do, still a success.
  EXPECT_TRUE(platform::MakeDirectories((dir_ / "old/new/newer").string(), &error)) << error;
  EXPECT_TRUE(platform::MakeDirectories((dir_ / "old/new/newer/").string(), &error)) << error;
}

TEST_F(MakeDirectories, FailsWithTheReasonWhereAFileStandsInTheWay) {
  std::fclose(std::fopen((dir_ / "file").c_str(), "w"));
  struct Case {
    std::string path;
    std::string named;  // the directory the reason names
  } const cases[] = {
      {(dir_ / "file").string(), (dir_ / "file").string()},
      {(dir_ / "file/sub/leaf").string(), (dir_ / "file/sub").string()},
  };
  // For file/sub/leaf the step that fails is creating file/sub, whose parent is a file, so the
  // reason names file/sub rather than file.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(platform::MakeDirectories(c.path, &error)) << c.path;
    EXPECT_EQ(error, c.named + ": Not a directory") << c.path;
  }
  std::string error;
  // An empty path is a failure with a reason, not a success with nothing to do.
  EXPECT_FALSE(platform::MakeDirectories("", &error));
  EXPECT_FALSE(error.empty());
}

class InstalledDataDirectory : public ScratchDirTest {};

TEST_F(InstalledDataDirectory, OnlyWhenShareKugelsturmLiesBesideTheProgramsDirectory) {
  fs::create_directories(dir_ / "bin");
  // bin alone gives "": share/kugelsturm beside it must exist on disk, not merely be composed.
  EXPECT_EQ(platform::InstalledDataDirectory((dir_ / "bin").string()), "");
  fs::create_directories(dir_ / "share/kugelsturm");
  // equivalent compares the directories on disk, so any spelling of the returned path passes.
  EXPECT_TRUE(fs::equivalent(platform::InstalledDataDirectory((dir_ / "bin").string()), dir_ / "share/kugelsturm"));
  EXPECT_EQ(platform::InstalledDataDirectory(""), "");
}

TEST(ExecutableDirectory, IsTheTestProgramsDirectory) {
  const std::string dir = platform::ExecutableDirectory();
  ASSERT_FALSE(dir.empty());
  // canonical resolves the /proc/self/exe link to the test program's real location.
  EXPECT_TRUE(fs::equivalent(dir, fs::canonical("/proc/self/exe").parent_path()));
}

// KUGELSTURM_DATA_DIR for the life of the object (null: unset).
class DataDirEnv {
 public:
  // Saves the old value before changing it, so the destructor can restore it; a variable that was
  // unset is unset again.
  explicit DataDirEnv(const char* value) {
    if (const char* old = std::getenv(platform::kDataDirVariable)) m_old = old;
    value ? ::setenv(platform::kDataDirVariable, value, 1) : ::unsetenv(platform::kDataDirVariable);
  }
  ~DataDirEnv() {
    m_old ? ::setenv(platform::kDataDirVariable, m_old->c_str(), 1) : ::unsetenv(platform::kDataDirVariable);
  }

 private:
  std::optional<std::string> m_old;
};

// The name's leading slashes are dropped, and a trailing slash on the directory is not doubled.
// Any ".." component gives "", while ".." inside a longer component such as "media..x" is kept. An
// empty or slash-only name gives "", and so does a relative, empty or unset directory.
TEST(DataDirectoryPath, NamesInsideAnAbsoluteDataDirectoryOnly) {
  struct Case {
    const char* dataDir;
    const char* name;
    const char* expected;
  } const cases[] = {
      {"/opt/k/share/kugelsturm", "/media/BallMini.png", "/opt/k/share/kugelsturm/media/BallMini.png"},
      {"/opt/k/share/kugelsturm/", "media/BallMini.png", "/opt/k/share/kugelsturm/media/BallMini.png"},
      {"/opt/k/share/kugelsturm", "//media/UI/x.dds", "/opt/k/share/kugelsturm/media/UI/x.dds"},
      {"/opt/k/share/kugelsturm", "media..x/a..b", "/opt/k/share/kugelsturm/media..x/a..b"},
      {"/opt/k/share/kugelsturm", "../media/BallMini.png", ""},  // would climb out
      {"/opt/k/share/kugelsturm", "media/../../etc/passwd", ""},
      {"/opt/k/share/kugelsturm", "media/..", ""},
      {"/opt/k/share/kugelsturm", "", ""},
      {"/opt/k/share/kugelsturm", "/", ""},
      {"share/kugelsturm", "media/BallMini.png", ""},  // relative: ignored
      {"", "media/BallMini.png", ""},
      {nullptr, "media/BallMini.png", ""},
  };
  for (const Case& c : cases) {
    // env lives for one iteration only, so each case starts from the saved value, and that value
    // is back after the loop.
    DataDirEnv env(c.dataDir);
    EXPECT_EQ(platform::DataDirectoryPath(c.name), c.expected) << (c.dataDir ? c.dataDir : "(unset)") << " " << c.name;
  }
}

}  // namespace
