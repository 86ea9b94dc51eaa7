// The installed package as its users meet it: the build is installed into a fresh prefix and
// the tree is then moved elsewhere (nothing in it may remember where it was installed); programs
// are built against the moved tree with CMake (the examples) and with pkg-config, and run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

const std::string kSourceDir = ORV_TEST_SOURCE_DIR;

struct RunResult {
  int status = -1;     // exit status, or 128 + signal
  std::string output;  // standard output and standard error, interleaved
};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

RunResult RunShell(const std::string& command) {
  RunResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return result;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Every regular file under root, as paths relative to it.
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
  return files;
}

class InstalledPackage : public ::testing::Test {
 protected:
  // Installs once per test program run: cmake --install into <root>/staged, then the tree is
  // renamed to <root>/prefix.
  static void SetUpTestSuite() {
    s_root = MakeTempDir("orv-install-");
    if (s_root.empty()) {
      s_error = "no temporary directory";
      return;
    }
    const fs::path staged = s_root / "staged";
    const RunResult install = RunShell(Quote(ORV_TEST_CMAKE) + " --install " + Quote(ORV_TEST_BUILD_DIR) +
                                       " --prefix " + Quote(staged.string()));
    if (install.status != 0) {
      s_error = "cmake --install failed:\n" + install.output;
      return;
    }
    s_prefix = s_root / "prefix";
    fs::rename(staged, s_prefix);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!s_root.empty()) fs::remove_all(s_root, ec);
  }

  void SetUp() override {
    ASSERT_TRUE(s_error.empty()) << s_error;
    m_work = s_root / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(m_work);
  }

  // Configures and builds examples/<name> against the installed package, as its README says;
  // the program's path, or "" after a failure was recorded.
  std::string BuildExample(const std::string& name) {
    const fs::path build = m_work / ("build-" + name);
    const RunResult configure =
        RunShell(Quote(ORV_TEST_CMAKE) + " -S " + Quote(kSourceDir + "/examples/" + name) + " -B " +
                 Quote(build.string()) + " -G " + Quote(ORV_TEST_GENERATOR) +
                 " -DCMAKE_CXX_COMPILER=" + Quote(ORV_TEST_CXX) + " -DCMAKE_PREFIX_PATH=" + Quote(s_prefix.string()));
    EXPECT_EQ(configure.status, 0) << configure.output;
    if (configure.status != 0) return "";
    const RunResult compile = RunShell(Quote(ORV_TEST_CMAKE) + " --build " + Quote(build.string()));
    EXPECT_EQ(compile.status, 0) << compile.output;
    if (compile.status != 0) return "";
    return (build / name).string();
  }

  // Runs a command with the test's work directory as the current directory.
  RunResult RunInWork(const std::string& command) const {
    return RunShell("cd " + Quote(m_work.string()) + " && " + command);
  }

  static inline fs::path s_root, s_prefix;
  static inline std::string s_error;
  fs::path m_work;
};

TEST_F(InstalledPackage, HoldsTheSdkTheModulesTheGameAndItsMediaOnly) {
  std::set<std::string> expected = {
      "bin/kugelsturm",
      "lib/liborv_vector.a",
      "lib/liborv_broadphase.a",
      "lib/cmake/Kugelsturm/KugelsturmConfig.cmake",
      "lib/cmake/Kugelsturm/KugelsturmConfigVersion.cmake",
      "lib/pkgconfig/kugelsturm.pc",
      "lib/pkgconfig/kugelsturm-broadphase.pc",
      "share/doc/kugelsturm/README.md",
  };
  for (const char* module : {"Orv_AI", "Orv_DI", "Orv_DA", "Orv_DX", "Orv_GEN", "Orv_PH", "Orv_WSN", "KvDev"})
    expected.insert(std::string("lib/kugelsturm/") + module + ".dll");
  for (const std::string& header : FilesUnder(kSourceDir + "/include/orv"))
    if (fs::path(header).extension() == ".h") expected.insert("include/orv/" + header);
  for (const std::string& file : FilesUnder(kSourceDir + "/media")) expected.insert("share/kugelsturm/media/" + file);
  if (fs::exists(kSourceDir + "/docs/modules.md")) expected.insert("share/doc/kugelsturm/modules.md");

  const std::set<std::string> installed = FilesUnder(s_prefix);
  std::vector<std::string> missing, extra;
  std::set_difference(expected.begin(), expected.end(), installed.begin(), installed.end(),
                      std::back_inserter(missing));
  std::set_difference(installed.begin(), installed.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
  EXPECT_TRUE(extra.empty()) << "not to be installed: " << ::testing::PrintToString(extra);

  // The media are copies of the repository's, byte for byte.
  for (const std::string& file : FilesUnder(kSourceDir + "/media"))
    EXPECT_EQ(ReadText(s_prefix / "share/kugelsturm/media" / file), ReadText(kSourceDir + "/media/" + file)) << file;
  EXPECT_NE(fs::status(s_prefix / "bin/kugelsturm").permissions() & fs::perms::owner_exec, fs::perms::none);
}

// eval c++ ... $(pkg-config --cflags --libs kugelsturm): the program loads its module from the
// KUGELSTURM_MODULE_DIR that the Cflags define, which is pkg-config's moduledir.
TEST_F(InstalledPackage, PkgConfigBuildsAProgramThatLoadsAModuleFromModuledir) {
  const std::string pkgConfig = "PKG_CONFIG_PATH=" + Quote((s_prefix / "lib/pkgconfig").string()) + " pkg-config ";
  const RunResult moduledir = RunShell(pkgConfig + "--variable=moduledir kugelsturm");
  ASSERT_EQ(moduledir.status, 0) << moduledir.output;
  const fs::path moduleDir = Trim(moduledir.output);
  ASSERT_TRUE(fs::exists(moduleDir)) << moduleDir;
  EXPECT_TRUE(fs::equivalent(moduleDir, s_prefix / "lib/kugelsturm")) << moduleDir;

  const RunResult compile =
      RunInWork("eval " + Quote(ORV_TEST_CXX) + " -std=c++20 -Wall -Werror -o sdk_probe " +
                Quote(kSourceDir + "/tests/install/SdkProbe.cpp") + " $(" + pkgConfig + "--cflags --libs kugelsturm)");
  ASSERT_EQ(compile.status, 0) << compile.output;

  const RunResult probe = RunInWork("env -u LD_LIBRARY_PATH ./sdk_probe");
  ASSERT_EQ(probe.status, 0) << probe.output;
  EXPECT_NE(probe.output.find("modules " + moduleDir.string() + "\n"), std::string::npos) << probe.output;
  // Found (1) around the wall: longer than the two steps of the blocked straight line.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(probe.output, m, std::regex("path (-?\\d+) (-?\\d+)"))) << probe.output;
  EXPECT_EQ(m[1], "1") << probe.output;
  EXPECT_GE(std::stoi(m[2]), 4) << probe.output;
  EXPECT_NE(probe.output.find("vector 5 7 9 1"), std::string::npos) << probe.output;
  EXPECT_TRUE(fs::exists(m_work / "IOrvAIDevice.log"));
}

// The first shell block of the README's section on using the modules, run as it stands from a
// view of the repository (its build, examples and test data), with HOME and TMPDIR inside the
// test's directory: it installs into ~/.local, then builds the path-finding example once with
// pkg-config and once with CMake in a directory of its own, and runs both against the modules
// installed there. Both answer the same query with the same path.
TEST_F(InstalledPackage, ReadmesSdkCommandsBuildAndRunAsWritten) {
  std::istringstream readme(ReadText(kSourceDir + "/README.md"));
  std::string line, block;
  bool inSection = false, inBlock = false, done = false;
  while (!done && std::getline(readme, line)) {
    if (line.rfind("## ", 0) == 0) inSection = line.find("your own program") != std::string::npos;
    if (!inSection) continue;
    if (!inBlock && line == "```sh") {
      inBlock = true;
    } else if (inBlock && line == "```") {
      done = true;
    } else if (inBlock) {
      block += line + "\n";
    }
  }
  ASSERT_TRUE(done) << "README.md: no ```sh block in a section \"## ... your own program\"";

  const fs::path view = m_work / "repository", home = m_work / "home", tmp = m_work / "tmp";
  fs::create_directories(view);
  fs::create_directories(home);
  fs::create_directories(tmp);
  fs::create_directory_symlink(ORV_TEST_BUILD_DIR, view / "build");
  for (const char* dir : {"examples", "tests"}) fs::create_directory_symlink(kSourceDir + "/" + dir, view / dir);
  std::ofstream(m_work / "block.sh") << "set -euo pipefail\n" << block;

  const RunResult run =
      RunShell("cd " + Quote(view.string()) + " && env -u LD_LIBRARY_PATH -u PKG_CONFIG_PATH -u CMAKE_PREFIX_PATH" +
               " HOME=" + Quote(home.string()) + " TMPDIR=" + Quote(tmp.string()) + " bash " +
               Quote((m_work / "block.sh").string()));
  ASSERT_EQ(run.status, 0) << block << "\n" << run.output;
  EXPECT_TRUE(fs::exists(home / ".local/lib/kugelsturm/Orv_AI.dll"));

  // Two runs, each a map line and one answer; the same answer both times.
  std::vector<std::string> answers;
  std::istringstream lines(run.output);
  while (std::getline(lines, line))
    if (std::regex_match(line, std::regex("query 1 \\d+,\\d+ -> \\d+,\\d+: \\d+ steps .*"))) answers.push_back(line);
  ASSERT_EQ(answers.size(), 2u) << run.output;
  EXPECT_EQ(answers[0], answers[1]);
  // The programs ran in a directory under TMPDIR, where the module wrote its log.
  int logs = 0;
  for (const auto& entry : fs::recursive_directory_iterator(tmp))
    if (entry.path().filename() == "IOrvAIDevice.log") ++logs;
  EXPECT_GE(logs, 1);
}

// c++ $(pkg-config --cflags --libs [--static] kugelsturm-broadphase): the library's pairs on a
// small table from every method, and its error for disagreeing sizes.
TEST_F(InstalledPackage, PkgConfigBuildsAProgramWithTheBroadPhaseLibrary) {
  const std::string pkgConfig = "PKG_CONFIG_PATH=" + Quote((s_prefix / "lib/pkgconfig").string()) + " pkg-config ";
  const std::string expected =
      "0 0-1\n0 0-1 0-4 1-4 2-4\n1 0-1\n1 0-1 0-4 1-4 2-4\n2 0-1\n2 0-1 0-4 1-4 2-4\n3 0-1\n3 0-1 0-4 1-4 2-4\n"
      "4 0-1\n4 0-1 0-4 1-4 2-4\nerror 0 FindPairs: sizes disagree (x 5, y 4, r 0)\n";
  for (const std::string flags : {"--cflags --libs", "--static --cflags --libs"}) {
    SCOPED_TRACE(flags);
    const RunResult libs = RunShell(pkgConfig + flags + " kugelsturm-broadphase");
    ASSERT_EQ(libs.status, 0) << libs.output;
    EXPECT_NE(libs.output.find("-lorv_broadphase"), std::string::npos) << libs.output;
    const RunResult compile = RunInWork(Quote(ORV_TEST_CXX) + " -std=c++20 -o broadphase_probe " +
                                        Quote(kSourceDir + "/tests/install/BroadPhaseProbe.cpp") + " $(" + pkgConfig +
                                        flags + " kugelsturm-broadphase)");
    ASSERT_EQ(compile.status, 0) << compile.output;
    const RunResult probe = RunInWork("./broadphase_probe");
    EXPECT_EQ(probe.status, 0) << probe.output;
    EXPECT_EQ(probe.output, expected);
  }
}

// The broad-phase example, built with CMake against Kugelsturm::broadphase of the package: every
// method finds the same pairs in every frame of a moving field.
TEST_F(InstalledPackage, BroadPhaseExampleFindsTheSamePairsWithEveryMethod) {
  const std::string program = BuildExample("broadphase");
  ASSERT_FALSE(program.empty());
  const RunResult run = RunInWork(Quote(program) + " 3000 20");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::regex line(
      "(brute force|clustering|uniform grid|sort and sweep|dynamic AABB tree): (\\d+) pairs in the "
      "first frame, (\\d+) in the last, [0-9.]+ us per frame");
  std::istringstream lines(run.output);
  std::string text, counts;
  int methods = 0;
  for (std::smatch m; std::getline(lines, text) && std::regex_match(text, m, line); ++methods) {
    if (methods == 0) counts = m[2].str() + " " + m[3].str();
    EXPECT_EQ(m[2].str() + " " + m[3].str(), counts) << text;
    EXPECT_GT(std::stoi(m[2]), 0) << text;
  }
  EXPECT_EQ(methods, 5) << run.output;
  EXPECT_EQ(text, "all methods agree") << run.output;
  EXPECT_EQ(RunInWork(Quote(program) + " many").status, 1);
}

// Every example in examples/ configures and builds against the installed package alone.
TEST_F(InstalledPackage, EveryExampleBuildsAgainstThePackage) {
  int examples = 0;
  for (const auto& entry : fs::directory_iterator(kSourceDir + "/examples")) {
    if (!fs::exists(entry.path() / "CMakeLists.txt")) continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ++examples;
    const std::string program = BuildExample(name);
    EXPECT_TRUE(!program.empty() && fs::exists(program)) << "no program " << name << " in its build directory";
  }
  EXPECT_GE(examples, 2);
}

struct ScenarioRow {
  int sx, sy, gx, gy;
  double optimal;
};

std::vector<ScenarioRow> ReadScenario(const fs::path& path) {
  std::vector<ScenarioRow> rows;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // "version 1"
  while (std::getline(in, line)) {
    std::istringstream s(line);
    int bucket = 0, w = 0, h = 0;
    std::string map;
    ScenarioRow r{};
    if (s >> bucket >> map >> w >> h >> r.sx >> r.sy >> r.gx >> r.gy >> r.optimal) rows.push_back(r);
  }
  return rows;
}

// Every problem of a Moving AI scenario, answered in optimal mode by the example through the
// installed module (found by the module directory the package compiled in): each path leads
// step by step to its goal, and straight + sqrt(2) x diagonal steps is the scenario's optimum.
TEST_F(InstalledPackage, PathfindingExampleAnswersAScenarioWithItsOptimalLengths) {
  const std::string program = BuildExample("pathfinding");
  ASSERT_FALSE(program.empty());
  const std::string map = kSourceDir + "/tests/data/gridmaps/random-32-32-10.map";
  const std::vector<ScenarioRow> rows = ReadScenario(kSourceDir + "/tests/data/gridmaps/random-32-32-10-random-1.scen");
  ASSERT_GT(rows.size(), 400u);
  std::string command = Quote(program) + " --optimal " + Quote(map);
  for (const ScenarioRow& r : rows)
    command += " " + std::to_string(r.sx) + " " + std::to_string(r.sy) + " " + std::to_string(r.gx) + " " +
               std::to_string(r.gy);
  const RunResult run = RunInWork(command);
  ASSERT_EQ(run.status, 0) << run.output.substr(0, 2000);
  EXPECT_TRUE(fs::exists(m_work / "IOrvAIDevice.log"));

  std::istringstream lines(run.output);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "map " + map + " 32x32 tile 10 costs 10 14 search optimal");
  const std::regex query(
      "query (\\d+) (\\d+),(\\d+) -> (\\d+),(\\d+): (\\d+) steps \\((\\d+) straight, (\\d+) "
      "diagonal\\) cost (\\d+):((?: \\d+,\\d+)*)");
  size_t k = 0;
  for (; k < rows.size() && std::getline(lines, line); ++k) {
    const ScenarioRow& r = rows[k];
    SCOPED_TRACE(line);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, query));
    EXPECT_EQ(std::stoul(m[1]), k + 1);
    EXPECT_EQ(std::vector<int>({std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5])}),
              std::vector<int>({r.sx, r.sy, r.gx, r.gy}));
    const int steps = std::stoi(m[6]), straight = std::stoi(m[7]), diagonal = std::stoi(m[8]);
    EXPECT_NEAR(straight + std::sqrt(2.0) * diagonal, r.optimal, 1e-6);
    EXPECT_EQ(std::stoi(m[9]), 10 * straight + 14 * diagonal);
    // The tiles: each one step from the one before, the last the goal.
    std::istringstream tiles(m[10].str());
    int x = r.sx, y = r.sy, count = 0, tx = 0, ty = 0;
    char comma = 0;
    while (tiles >> tx >> comma >> ty) {
      EXPECT_LE(std::max(std::abs(tx - x), std::abs(ty - y)), 1) << "step " << count;
      EXPECT_FALSE(tx == x && ty == y) << "step " << count;
      x = tx, y = ty, ++count;
    }
    EXPECT_EQ(count, steps);
    EXPECT_EQ(straight + diagonal, steps);
    EXPECT_EQ(std::vector<int>({x, y}), std::vector<int>({r.gx, r.gy}));
  }
  EXPECT_EQ(k, rows.size()) << "answers for " << k << " of " << rows.size() << " problems";
}

// The sound example plays a sound of the repository at a point in space through OpenAL Soft's
// silent output, with Orv_DA.dll found by the module directory the package compiled in, and
// reports a missing file with the module's own result.
TEST_F(InstalledPackage, SoundExamplePlaysAFileAtAPositionAndReportsAMissingOne) {
  const std::string program = BuildExample("sound");
  ASSERT_FALSE(program.empty());
  const std::string sounds = kSourceDir + "/tests/fuzz/corpus/sound";
  struct Case {
    std::string file;
    int status;
    std::vector<std::string> lines;  // in this order, each a whole line of the output
  };
  const Case cases[] = {
      {"tone.wav",
       0,
       {"CreateAudioDevice: 0 ORV_OK", "Init: 0 ORV_OK (search directory " + sounds + ")",
        "LoadSound tone.wav: 0 ORV_OK (number *)", "SetListener: position 0 0 0, front 0 0 1, top 0 1 0",
        "SetSoundPosition *: 1.5 -2 3", "Play *", "StopAll after 0.2 s", "Release", "ReleaseAudioDevice: 0 ORV_OK"}},
      {"no-such-sound.wav",
       2,
       {"CreateAudioDevice: 0 ORV_OK", "LoadSound no-such-sound.wav: 13 ORV_NOT_FOUND", "Release",
        "ReleaseAudioDevice: 0 ORV_OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const RunResult run =
        RunInWork("ALSOFT_DRIVERS=null " + Quote(program) + " " + Quote(sounds + "/" + c.file) + " 1.5 -2 3 0.2");
    EXPECT_EQ(run.status, c.status) << run.output;
    // '*' stands for the sound's number, the same one on every line.
    std::istringstream lines(run.output);
    std::string line, number;
    for (const std::string& want : c.lines) {
      const size_t star = want.find('*');
      bool found = false;
      while (!found && std::getline(lines, line)) {
        if (star == std::string::npos) {
          found = line == want;
        } else if (line.compare(0, star, want, 0, star) == 0 && line.size() >= want.size() - 1 &&
                   line.compare(line.size() - (want.size() - star - 1), std::string::npos, want, star + 1) == 0) {
          const std::string n = line.substr(star, line.size() - (want.size() - 1));
          found = number.empty() || n == number;
          if (number.empty()) number = n;
        }
      }
      EXPECT_TRUE(found) << "no line \"" << want << "\" (in this order) in:\n" << run.output;
    }
    EXPECT_TRUE(fs::exists(m_work / "IOrvDADevice.log"));
  }
}

}  // namespace
