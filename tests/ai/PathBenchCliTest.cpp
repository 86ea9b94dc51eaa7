// orv-pathbench as its users run it: the real program, the real Orv_AI.dll beside it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ScratchDir.h"

namespace {

struct BenchRun {
  int status = -1;
  std::string output;
};

BenchRun Bench(const std::string& args) {
  const char* bin = std::getenv("ORV_BIN_DIR");
  BenchRun run;
  if (!bin) return run;
  const std::string command = std::string(bin) + "/orv-pathbench " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) run.output.append(buffer, n);
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

std::string Maps() {
  const char* src = std::getenv("ORV_SOURCE_DIR");
  return std::string(src ? src : ".") + "/tests/data/gridmaps/";
}

TEST(PathBenchCli, SolvesAndChecksEveryScenarioProblem) {
  const BenchRun run = Bench(Maps() + "random-32-32-10.map " + Maps() + "random-32-32-10-random-1.scen");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("\nall         461    461       0 "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("invalid paths: 0\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("mode 0 paths differing from the first search: 0, mode 1 paths not optimal: 0\n"),
            std::string::npos)
      << run.output;
}

// A 2 x 2 unit on a generated map, drawn: three panels of 8 pixels per tile side by side.
TEST(PathBenchCli, FootprintRunAndPicture) {
  const std::filesystem::path dir = MakeTempDir("orv_pathbench_");
  ASSERT_FALSE(dir.empty());
  const std::string png = (dir / "p.png").string();
  const BenchRun run = Bench("gen:48:2 random:30:4 --footprint 2x2 --draw " + png);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("footprint 2x2"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("mode 1 paths not optimal: 0\n"), std::string::npos) << run.output;
  std::ifstream in(png, std::ios::binary);
  std::vector<unsigned char> head(24);
  ASSERT_TRUE(in.read(reinterpret_cast<char*>(head.data()), 24)) << run.output;
  EXPECT_EQ(std::string(head.begin() + 1, head.begin() + 4), "PNG");
  const auto be32 = [&](size_t at) {
    return (uint32_t{head[at]} << 24) | (uint32_t{head[at + 1]} << 16) | (uint32_t{head[at + 2]} << 8) | head[at + 3];
  };
  EXPECT_EQ(be32(16), 3u * 48 * 8 + 2 * 8);  // width
  EXPECT_EQ(be32(20), 48u * 8);             // height
  std::remove(png.c_str());
  rmdir(dir.c_str());
}

TEST(PathBenchCli, GeneratedMapWithRandomProblems) {
  const BenchRun run = Bench("gen:16:3 random:20:5");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("(16x16), 20 problems"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("invalid paths: 0\n"), std::string::npos) << run.output;
}

TEST(PathBenchCli, BadArgumentsAndFilesAreReported) {
  struct Case {
    std::string args;
    int status;
    const char* text;
  };
  const Case cases[] = {
      {"", 2, "usage: orv-pathbench MAP SCEN"},
      {"gen:1 random:5", 2, "usage:"},
      {"gen:64 random:0", 2, "usage:"},
      {"/nonexistent.map random:5", 1, "cannot open /nonexistent.map"},
      {Maps() + "arena.map /nonexistent.scen", 1, "cannot open /nonexistent.scen"},
      // Scenario rows of another map: starts and goals fall on blocked or missing cells.
      {Maps() + "maze-32-32-2.map " + Maps() + "arena.map.scen", 1, "not a free cell of the map"},
      {"gen:16 random:5 --footprint 0x2", 2, "usage:"},
      {"gen:16 random:5 --footprint 9x1", 2, "usage:"},
      {"gen:16 random:5 --problem -1", 2, "usage:"},
      {"gen:16 random:5 --draw", 2, "usage:"},
      {"gen:16 random:5 --speed 2", 2, "usage:"},
      {"gen:16 random:5 --problem 99 --draw /tmp/never.png", 1, "no problem 99 to draw"},
  };
  for (const Case& c : cases) {
    const BenchRun run = Bench(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
    EXPECT_NE(run.output.find(c.text), std::string::npos) << c.args << "\n" << run.output;
  }
}

}  // namespace
