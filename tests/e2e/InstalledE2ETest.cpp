// The installed game (cmake --install into a temporary prefix): started from an unrelated
// directory it finds its modules and media in the installed tree, and writes its logs into the
// per-user state directory ($XDG_STATE_HOME/kugelsturm, else ~/.local/state/kugelsturm), never
// into the directory it was started from.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "tests/e2e/E2ESupport.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;
using e2e::Image;
using e2e::kLogName;
using e2e::kMainTitle;
using e2e::Rgb;
using e2e::XWindow;

namespace {

const char* const kLogs[] = {kLogName, "IOrvAIDevice.log", "IOrvDADevice.log", "Log_OrvInputDevice.txt"};

using e2e::IsBall;
using e2e::IsGreen;

std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

unsigned Mode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// An environment variable set (or removed, for null) for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

class InstalledGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_root = MakeTempDir("orv-installed-");
    if (s_root.empty()) return;
    const std::string command = std::string("'") + ORV_TEST_CMAKE + "' --install '" + ORV_TEST_BUILD_DIR +
                                "' --prefix '" + (s_root / "prefix").string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    s_installed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!s_root.empty()) fs::remove_all(s_root, ec);
  }

  void SetUp() override {
    ASSERT_TRUE(s_installed) << "cmake --install into a temporary prefix failed";
    m_case = s_root / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    m_cwd = m_case / "cwd";
    m_out = m_case / "out";
    m_home = m_case / "home";
    fs::create_directories(m_cwd);
    fs::create_directories(m_out);
    fs::create_directories(m_home);
  }
  void TearDown() override { m_Game.Kill(); }

  static std::string Program() { return (s_root / "prefix/bin/kugelsturm").string(); }

  static inline fs::path s_root;
  static inline bool s_installed = false;
  fs::path m_case, m_cwd, m_out, m_home;
  e2e::Program m_Game;
};

// In a window: balls, the tree and the dialog's skin come from the installed media; the logs of
// the game and of every engine module land in $XDG_STATE_HOME/kugelsturm, created with mode
// 0700 where it did not exist; the directory the game was started from stays empty.
TEST_F(InstalledGame, RunsFromAnotherDirectoryAndWritesItsLogsToTheStateDirectory) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  ASSERT_TRUE(e2e::HoldDisplay(10.0)) << "cannot connect to the X display";
  ASSERT_TRUE(e2e::WaitForNoWindow(kMainTitle, 10.0)) << "a game window is still open";
  const fs::path stateHome = m_case / "state";  // does not exist yet
  ScopedEnv xdg("XDG_STATE_HOME", stateHome.c_str());
  ScopedEnv home("HOME", m_home.c_str());

  ASSERT_TRUE(m_Game.Start(Program(), m_cwd.string(), true, m_out.string()));
  const std::optional<XWindow> main = e2e::WaitForWindow(kMainTitle, 20.0);
  ASSERT_TRUE(main.has_value()) << "no window; stderr:\n" << m_Game.Stderr();
  Image shot;
  const bool drawn = e2e::WaitForShot(
      *main, &shot,
      [](const Image& s) {
        return s.Count(0, 60, s.width, s.height, IsBall) > 500 && s.Count(450, 380, 550, 470, IsGreen) > 800 &&
               s.Count(10, 30, 28, 50, [](Rgb p) { return p.b > p.r + 80; }) > 4;  // skin's radio mark
      },
      20.0);
  if (!drawn) e2e::SavePpm(shot, (fs::current_path() / "e2e_failed_installed.ppm").string());
  EXPECT_TRUE(drawn) << "balls, tree or dialog missing; stderr:\n" << m_Game.Stderr();

  const std::optional<XWindow> prompt = e2e::OpenQuitPrompt(*main);
  ASSERT_TRUE(prompt.has_value()) << "Escape opened no prompt";
  e2e::Answer(*prompt, "Return");
  ASSERT_EQ(m_Game.WaitForExit(20.0), std::optional<int>(0)) << m_Game.Stderr();

  EXPECT_TRUE(Entries(m_cwd).empty()) << ::testing::PrintToString(Entries(m_cwd));
  const fs::path state = stateHome / "kugelsturm";
  for (const char* log : kLogs) EXPECT_TRUE(fs::is_regular_file(state / log)) << log;
  EXPECT_EQ(Mode(stateHome), 0700u);
  EXPECT_EQ(Mode(state), 0700u);
  EXPECT_FALSE(fs::exists(m_home / ".local")) << "XDG_STATE_HOME was set; HOME is not used";
  const std::string log = e2e::ReadFile((state / kLogName).string());
  EXPECT_NE(log.find("CGame() created"), std::string::npos) << log;
  EXPECT_EQ(log.find("#7f0000"), std::string::npos) << "a failure entry (media not found?):\n" << log;
}

// Without a display the game loads its modules, says why it cannot start and ends; where its
// logs went shows which state directory it chose. XDG_STATE_HOME counts only when absolute.
TEST_F(InstalledGame, ChoosesTheStateDirectoryAsXdgSays) {
  struct Case {
    const char* xdgStateHome;  // null: unset; relative to the case's root when not absolute
    const char* expected;      // the logs' directory, relative to the case's root
  } const cases[] = {
      {"/state", "state/kugelsturm"},  // made absolute below
      {nullptr, "home/.local/state/kugelsturm"},
      {"", "home/.local/state/kugelsturm"},
      {"relative/state", "home/.local/state/kugelsturm"},
  };
  int k = 0;
  for (const Case& c : cases) {
    const fs::path root = m_case / std::to_string(k++);
    const fs::path cwd = root / "cwd", home = root / "home";
    fs::create_directories(cwd);
    fs::create_directories(home);
    std::optional<std::string> xdg;
    if (c.xdgStateHome) xdg = c.xdgStateHome[0] == '/' ? (root.string() + c.xdgStateHome) : c.xdgStateHome;
    SCOPED_TRACE(xdg ? "XDG_STATE_HOME=\"" + *xdg + "\"" : std::string("XDG_STATE_HOME unset"));
    ScopedEnv xdgEnv("XDG_STATE_HOME", xdg ? xdg->c_str() : nullptr);
    ScopedEnv homeEnv("HOME", home.c_str());

    ASSERT_TRUE(m_Game.Start(Program(), cwd.string(), /*withDisplay=*/false, m_out.string()));
    ASSERT_EQ(m_Game.WaitForExit(30.0), std::optional<int>(0)) << m_Game.Stderr();
    for (const char* log : kLogs) EXPECT_TRUE(fs::is_regular_file(root / c.expected / log)) << log;
    EXPECT_TRUE(Entries(cwd).empty()) << ::testing::PrintToString(Entries(cwd));
    EXPECT_EQ(Mode(root / c.expected), 0700u);
  }
}

// The build tree's program (here a copy of it without media) is not installed: it keeps its
// logs in its current directory, makes no state directory, and ignores a data directory that
// its environment names.
TEST_F(InstalledGame, TheBuildTreesProgramKeepsToItsCurrentDirectory) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  ASSERT_TRUE(e2e::HoldDisplay(10.0)) << "cannot connect to the X display";
  ASSERT_TRUE(e2e::WaitForNoWindow(kMainTitle, 10.0)) << "a game window is still open";
  const fs::path bin = m_case / "bin";
  fs::create_directories(bin);
  for (const auto& e : fs::directory_iterator(ORV_TEST_BIN_DIR))
    if (e.path().filename() == "Kugelsturm" || e.path().extension() == ".dll")
      fs::copy_file(e.path(), bin / e.path().filename());
  const fs::path stateHome = m_case / "state";
  ScopedEnv xdg("XDG_STATE_HOME", stateHome.c_str());
  ScopedEnv data("KUGELSTURM_DATA_DIR", (s_root / "prefix/share/kugelsturm").c_str());

  ASSERT_TRUE(m_Game.Start((bin / "Kugelsturm").string(), bin.string(), true, m_out.string()));
  const std::optional<XWindow> main = e2e::WaitForWindow(kMainTitle, 20.0);
  ASSERT_TRUE(main.has_value()) << "no window; stderr:\n" << m_Game.Stderr();
  const char* const missing =
      "Missing or unreadable media: media/UI/Orv-CONTROL.dds (dialog skin), "
      "media/BallMini.png (balls), media/resources/Baum.kvo (tree)";
  for (int i = 0; i < 100 && m_Game.Stderr().find(missing) == std::string::npos; ++i) e2e::Sleep(0.2);
  EXPECT_NE(m_Game.Stderr().find(missing), std::string::npos) << m_Game.Stderr();

  const std::optional<XWindow> prompt = e2e::OpenQuitPrompt(*main);
  ASSERT_TRUE(prompt.has_value()) << "Escape opened no prompt";
  e2e::Answer(*prompt, "Return");
  ASSERT_EQ(m_Game.WaitForExit(20.0), std::optional<int>(0)) << m_Game.Stderr();
  for (const char* log : kLogs) EXPECT_TRUE(fs::is_regular_file(bin / log)) << log;
  EXPECT_FALSE(fs::exists(stateHome));
}

// A state directory that cannot be made: a clear message naming it, status 1, nothing written.
TEST_F(InstalledGame, WithoutARoomForItsLogsItSaysSoAndEnds) {
  const fs::path file = m_case / "a-file";
  {
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  ScopedEnv xdg("XDG_STATE_HOME", (file / "state").c_str());
  ScopedEnv home("HOME", m_home.c_str());

  ASSERT_TRUE(m_Game.Start(Program(), m_cwd.string(), /*withDisplay=*/false, m_out.string()));
  ASSERT_EQ(m_Game.WaitForExit(30.0), std::optional<int>(1)) << m_Game.Stderr();
  const std::string err = m_Game.Stderr();
  EXPECT_NE(err.find("cannot start: the directory for its logs cannot be created: " + file.string() + "/state"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("CGame"), std::string::npos) << "the game went on:\n" << err;
  EXPECT_TRUE(Entries(m_cwd).empty());
  EXPECT_TRUE(Entries(m_home).empty());
}

}  // namespace
