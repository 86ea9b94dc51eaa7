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

// The program's exit code, or -1 when it could not run or did not exit normally, and everything it
// printed.
struct BenchRun {
  int status = -1;
  std::string output;
};

// Runs the built program through the shell with stderr merged into the output; without ORV_BIN_DIR
// nothing runs and the status stays -1, which fails the callers' status checks.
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
  // Only a normal exit gives a code; a death by signal counts as -1.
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
  // The summary row for all problems must read 461, 461 and 0 for this scenario.
  EXPECT_NE(run.output.find("\nall         461    461       0 "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("invalid paths: 0\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("mode 0 paths differing from the first search: 0, mode 1 and 2 paths not optimal: 0\n"),
            std::string::npos)
      << run.output;
}

// A 2 x 2 unit on a generated map, drawn: three panels of 8 pixels per tile side by side, a
// title band above them and a legend below.
TEST(PathBenchCli, FootprintRunAndPicture) {
  // An empty path means the directory could not be made.
  const std::filesystem::path dir = MakeTempDir("orv_pathbench_");
  ASSERT_FALSE(dir.empty());
  const std::string png = (dir / "p.png").string();
  // A generated 48 x 48 map with 30 random problems, drawn to a PNG file.
  const BenchRun run = Bench("gen:48:2 random:30:4 --footprint 2x2 --draw " + png);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("footprint 2x2"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("mode 1 and 2 paths not optimal: 0\n"), std::string::npos) << run.output;
  std::ifstream in(png, std::ios::binary);
  std::vector<unsigned char> head(24);
  ASSERT_TRUE(in.read(reinterpret_cast<char*>(head.data()), 24)) << run.output;
  // A PNG starts with a signature whose bytes 1 to 3 read PNG; the header chunk then holds width
  // and height as big-endian numbers at offsets 16 and 20.
  EXPECT_EQ(std::string(head.begin() + 1, head.begin() + 4), "PNG");
  const auto be32 = [&](size_t at) {
    return (uint32_t{head[at]} << 24) | (uint32_t{head[at + 1]} << 16) | (uint32_t{head[at + 2]} << 8) | head[at + 3];
  };
  // 3 panels of 48 tiles at 8 pixels give 1152, plus 16 gives 1168.
  EXPECT_EQ(be32(16), 3u * 48 * 8 + 2 * 8);  // width
  // 48 tiles of 8 pixels give 384, plus 44 and 24 for the bands gives 452.
  EXPECT_EQ(be32(20), 48u * 8 + 44 + 24);    // height
  std::remove(png.c_str());
  // The picture and then the emptied directory are removed.
  rmdir(dir.c_str());
}

// --csv: the header, then one row per problem and chosen mode, in problem order, each with the
// problem's ends, the mode, the path's cost (the same optimum in modes 1 and 2), the work and the
// time; --modes picks the modes, and the summary gives the queries per second of each.
TEST(PathBenchCli, CsvHasOneRowPerProblemAndMode) {
  // mkdtemp replaces the six X's in place and creates the directory.
  char dir[] = "/tmp/orv_pathbench_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string csv = std::string(dir) + "/runs.csv";
  // 12 problems in 3 modes give 36 rows; the modes are listed out of order to show the rows still
  // come in rising mode.
  const BenchRun run = Bench(Maps() + "maze-32-32-2.map random:12:9 --modes 0,2,1 --csv " + csv);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("queries per second by mode: mode 0 "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" mode 2 "), std::string::npos) << run.output;
  std::ifstream in(csv);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "map,problem,sx,sy,tx,ty,mode,cost,expansions,us");
  std::vector<std::vector<std::string>> rows;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    size_t at = 0;
    // Splits at each comma; the text after the last comma becomes the tenth field.
    for (size_t comma; (comma = line.find(',', at)) != std::string::npos; at = comma + 1)
      fields.push_back(line.substr(at, comma - at));
    fields.push_back(line.substr(at));
    ASSERT_EQ(fields.size(), 10u) << line;
    rows.push_back(fields);
  }
  ASSERT_EQ(rows.size(), 36u);
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::vector<std::string>& r = rows[i];
    EXPECT_EQ(r[0], "maze-32-32-2.map");
    EXPECT_EQ(r[6], std::to_string(i % 3)) << "modes in rising order";
    // The three rows of a problem name the same problem and ends.
    for (size_t f = 1; f < 6; ++f) EXPECT_EQ(r[f], rows[i - i % 3][f]) << i;
    EXPECT_GT(std::stol(r[7]), 0) << i;
    EXPECT_GT(std::stol(r[8]), 0) << i;
    EXPECT_GE(std::stod(r[9]), 0.0) << i;
    // The third row of a problem is mode 2, so the row before is mode 1 and the one two back mode
    // 0.
    if (i % 3 == 2) {
      EXPECT_EQ(r[7], rows[i - 1][7]) << "modes 1 and 2 cost alike, problem " << r[1];
      EXPECT_LE(std::stol(r[7]), std::stol(rows[i - 2][7])) << "mode 0 is never cheaper, problem " << r[1];
    }
  }
  std::remove(csv.c_str());
  rmdir(dir);
}

TEST(PathBenchCli, GeneratedMapWithRandomProblems) {
  const BenchRun run = Bench("gen:16:3 random:20:5");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("(16x16), 20 problems"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("invalid paths: 0\n"), std::string::npos) << run.output;
}

// Usage errors exit with 2; missing or unwritable files and failed loads exit with 1.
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
      {"gen:16 random:5 --modes 3", 2, "usage:"},
      {"gen:16 random:5 --modes 1,1", 2, "usage:"},
      {"gen:16 random:5 --modes 0,", 2, "usage:"},
      {"gen:16 random:5 --csv /nonexistent/dir/x.csv", 1, "cannot write /nonexistent/dir/x.csv"},
      {"gen:16 random:5 --baseline /nonexistent/Orv_AI.dll", 1, "loading /nonexistent/Orv_AI.dll failed"},
      {"gen:16 random:5 --problem 99 --draw /tmp/never.png", 1, "no problem 99 to draw"},
  };
  for (const Case& c : cases) {
    const BenchRun run = Bench(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
    EXPECT_NE(run.output.find(c.text), std::string::npos) << c.args << "\n" << run.output;
  }
}

}  // namespace
