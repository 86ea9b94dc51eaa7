// The real program's headless sweep: started without a display, it writes the CSV and the SVG
// and exits 0; bad arguments end it with exit 2 and one line naming the argument.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ScratchDir.h"
#include "tests/support/XSession.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh fixture, so m_Dir is a new scratch directory per test, and every CSV, SVG
// or probe path is resolved inside it through Path.
class SweepE2E : public ::testing::Test {
 protected:
  // The test stops here if ORV_BIN_DIR is unset or the binary is missing, so Run is never asked to
  // start a nonexistent path.
  void SetUp() override {
    const char* bin = std::getenv("ORV_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    m_Program = std::string(bin) + "/Kugelsturm";
    ASSERT_TRUE(fs::exists(m_Program));
  }
  // Runs the program without a display in the scratch directory -> its exit status.
  int Run(const std::vector<std::string>& args) {
    xtest::Program program;
    EXPECT_TRUE(program.Start(m_Program, m_Dir.Path().string(), false, "", args));
    // If WaitForExit yields no status, the program is killed so it cannot outlive the test, and
    // Run returns -1, which matches neither 0 nor 2, so the test fails.
    const std::optional<int> status = program.WaitForExit(300.0);
    if (!status) program.Kill();
    // Output is collected after a possible Kill, so a hung run still leaves whatever it printed
    // for the failure message.
    m_Stdout = program.Stdout();
    m_Stderr = program.Stderr();
    return status.value_or(-1);
  }
  std::string Path(const std::string& name) const { return (m_Dir.Path() / name).string(); }

  CScratchDir m_Dir;
  std::string m_Program, m_Stdout, m_Stderr;
};

// Splits on newlines with getline, so a trailing newline adds no empty last entry and empty text
// gives zero lines; "a\n\nb" gives three entries, one of them empty.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(SweepE2E, TwoModesAndTwoCountsGiveTheCsvAndTheChart) {
  ASSERT_EQ(Run({"--sweep", "out.csv", "--modes", "grid,brute", "--balls", "300,1500", "--frames", "4"}), 0)
      << m_Stderr;
  const std::vector<std::string> lines = Lines(xtest::ReadFile(Path("out.csv")));
  // Nine lines are four comment lines, the header and four data rows (2 modes × 2 ball counts).
  ASSERT_EQ(lines.size(), 9u) << xtest::ReadFile(Path("out.csv"));
  const char* const comments[] = {"# cpu: ", "# cores: ", "# date: ", "# commit: "};
  for (int i = 0; i < 4; ++i) {
    // rfind(prefix, 0) == 0 is a starts-with test, and the size check below requires some value
    // after the prefix.
    EXPECT_EQ(lines[static_cast<size_t>(i)].rfind(comments[i], 0), 0u) << lines[static_cast<size_t>(i)];
    EXPECT_GT(lines[static_cast<size_t>(i)].size(), std::string(comments[i]).size());
  }
  EXPECT_EQ(lines[4], "mode,balls,frames,median_us,p95_us,max_us,calls,collisions");
  // Rows are expected with the modes in the order given and the ball counts varying fastest within
  // each mode.
  const char* const cases[][2] = {{"grid", "300"}, {"grid", "1500"}, {"brute", "300"}, {"brute", "1500"}};
  for (size_t r = 0; r < 4; ++r) {
    std::vector<std::string> cells;
    std::istringstream in(lines[5 + r]);
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    // Eight cells match the eight header columns, so an empty or extra field shows up as a wrong
    // count.
    ASSERT_EQ(cells.size(), 8u) << lines[5 + r];
    EXPECT_EQ(cells[0], cases[r][0]);
    EXPECT_EQ(cells[1], cases[r][1]);
    EXPECT_EQ(cells[2], "4");
    const double median = std::stod(cells[3]), p95 = std::stod(cells[4]), max = std::stod(cells[5]);
    EXPECT_GT(median, 0.0);
    EXPECT_LE(median, p95);
    EXPECT_LE(p95, max);
    // Brute force tests every ordered pair it counts: n * n calls per frame.
    if (cells[0] == "brute") {
      // Only n*n is compared, not n*n*frames, so with 300 balls the calls cell must read 90000
      // even though 4 frames ran.
      EXPECT_EQ(std::stoll(cells[6]), std::stoll(cells[1]) * std::stoll(cells[1]));
    }
    EXPECT_GT(std::stoll(cells[6]), 0);
  }
  // The chart sits beside the CSV with the extension swapped: out.csv gives out.svg.
  const std::string svg = xtest::ReadFile(Path("out.svg"));
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  // Exactly one polyline per mode, each tagged with its mode exactly once.
  EXPECT_EQ(xtest::CountOf(svg, "<polyline class=\"mode\""), 2u);
  EXPECT_EQ(xtest::CountOf(svg, "data-mode=\"grid\""), 1u);
  EXPECT_EQ(xtest::CountOf(svg, "data-mode=\"brute\""), 1u);
  EXPECT_NE(svg.find(">grid</text>"), std::string::npos);  // the legend
  EXPECT_NE(svg.find(">brute</text>"), std::string::npos);
  EXPECT_NE(m_Stdout.find("out.csv"), std::string::npos);
  EXPECT_NE(m_Stdout.find("out.svg"), std::string::npos);
}

TEST_F(SweepE2E, BadArgumentsExitTwoWithOneLineNamingTheArgument) {
  // A directory named dir.csv makes "--sweep dir.csv" name something that exists but cannot be
  // written as a file.
  fs::create_directory(Path("dir.csv"));
  // Each case pairs the arguments with the fragment its single stderr line must contain; most name
  // the offending value in quotes, and the empty mode list must appear as "mode ''".
  const struct {
    std::vector<std::string> args;
    const char* named;
  } cases[] = {
      {{"--sweep", "a.csv", "--speed", "3"}, "'--speed'"},
      {{"--sweep", "a.csv", "--modes", "grid,sweeep"}, "'sweeep'"},
      {{"--sweep", "a.csv", "--modes", ""}, "mode ''"},
      {{"--sweep", "a.csv", "--balls", "0"}, "'0'"},
      {{"--sweep", "a.csv", "--balls", "100,100001"}, "'100001'"},
      {{"--sweep", "a.csv", "--balls", "12x"}, "'12x'"},
      {{"--sweep", "a.csv", "--frames", "0"}, "'0'"},
      {{"--sweep", "a.csv", "--frames", "-3"}, "'-3'"},
      {{"--sweep", "a.csv", "--frames"}, "'--frames'"},
      {{"--sweep", "no/such/dir/a.csv"}, "'no/such/dir/a.csv'"},
      {{"--sweep", "dir.csv"}, "'dir.csv'"},
      {{"--modes", "grid", "--frames", "nine"}, "'nine'"},
  };
  for (const auto& c : cases) {
    std::string command;
    // The joined command labels any failure through SCOPED_TRACE, so the failing case is visible.
    for (const std::string& a : c.args) command += a + " ";
    SCOPED_TRACE(command);
    EXPECT_EQ(Run(c.args), 2);
    const std::vector<std::string> lines = Lines(m_Stderr);
    ASSERT_EQ(lines.size(), 1u) << m_Stderr;
    EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
    // No rejected run may leave a.csv behind, so arguments must be checked before the output is
    // created.
    EXPECT_FALSE(fs::exists(Path("a.csv")));
  }
}

}  // namespace
