// The real program, copied alone into an empty directory so that no module file can be
// found, started without a display: every box goes to stderr as "caption: text".
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::StartsWith;

namespace {

namespace fs = std::filesystem;

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::vector<std::string> ReadLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs dir/Kugelsturm in dir without a display, its stderr into errors; the exit status, or
// -1 when it did not exit normally (a hang ends by SIGALRM after a minute).
int RunWithoutDisplay(const fs::path& dir, const fs::path& errors) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(90);
    alarm(60);  // kept across exec
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (!freopen(errors.c_str(), "w", stderr)) _exit(91);
    execl("./Kugelsturm", "Kugelsturm", static_cast<char*>(nullptr));
    _exit(92);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(ProgramTest, WithoutModulesShowsTheLoaderBoxesAndTheGermanBoxAndExitsZero) {
  const char* binDir = std::getenv("ORV_BIN_DIR");
  ASSERT_NE(binDir, nullptr);
  const fs::path program = fs::path(binDir) / "Kugelsturm";
  const fs::path dir = fs::path(::testing::TempDir()) / ("kugelsturm_nomodules_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(program, dir / "Kugelsturm");
  const fs::path errors = dir / "stderr.txt";

  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(RunWithoutDisplay(dir, errors), 0);

    std::vector<std::string> boxes;
    for (const std::string& line : ReadLines(errors))
      if (line.find(": ") != std::string::npos) boxes.push_back(line);
    EXPECT_THAT(boxes, ElementsAre("OrvEngine - error: Loading Orv_DX.dll from lib failed.",
                                   "OrvEngine - error: Loading Orv_DI.dll from lib failed.",
                                   "Kalvor - error: Loading KvDev.dll from lib failed.",
                                   "Brunsel: Orv-Engine konnte nicht initialisiert werden, Anwendung wird geschlossen.",
                                   StartsWith("ReleaseKVDevice(): "), StartsWith("ReleaseGFXDevice(): "),
                                   StartsWith("ReleaseGENDevice(): "), StartsWith("ReleaseAudioDevice(): "),
                                   StartsWith("ReleasePhysicsDevice(): "), StartsWith("ReleaseAIDevice(): "),
                                   StartsWith("ReleaseDIDevice(): "), StartsWith("ReleaseNetworkDevice(): ")));

    // Every run starts its log anew with the game's two construction entries.
    EXPECT_THAT(ReadLines(dir / "RDC Test.html"),
                ElementsAre("<li><font face=\"Arial\" size=\"2\" color=\"#00007f\"><i><u>CGame::CGame()</u></i>"
                            "</font></li>",
                            "<li><font face=\"Arial\" size=\"2\" color=\"#ff0000\"><b>CGame() created</b></font></li>"))
        << "run " << run;
  }
  fs::remove_all(dir);
}

// Where "RDC Test.html" cannot be created (here a directory holds its name) the program says
// so once on stderr, naming the directory and the reason, and runs on as before.
TEST(ProgramTest, AnEventLogThatCannotBeCreatedIsReportedOnceOnStderr) {
  const char* binDir = std::getenv("ORV_BIN_DIR");
  ASSERT_NE(binDir, nullptr);
  const fs::path dir = fs::path(::testing::TempDir()) / ("kugelsturm_nolog_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "RDC Test.html");
  fs::copy_file(fs::path(binDir) / "Kugelsturm", dir / "Kugelsturm");
  const fs::path errors = dir / "stderr.txt";

  EXPECT_EQ(RunWithoutDisplay(dir, errors), 0);

  const std::string expected = "Kugelsturm: the event log \"RDC Test.html\" cannot be created in " +
                               fs::canonical(dir).string() + ": Is a directory; the game runs without it";
  std::vector<std::string> reports;
  for (const std::string& line : ReadLines(errors))
    if (line.find("event log") != std::string::npos) reports.push_back(line);
  EXPECT_THAT(reports, ElementsAre(expected));
  // The boxes of the start and the shut-down still come, as without the log problem.
  EXPECT_GT(ReadLines(errors).size(), 10u);
  fs::remove_all(dir);
}

// A module file cut short (the linker would fault on it with SIGBUS) or a FIFO in its place
// (the linker's open would wait forever) fails as a missing file does: the input module with
// its load box, the AI module (bound without boxes) with its release box naming the file.
TEST(ProgramTest, ACutOrSpecialModuleFileFailsWithTheModulesOwnMessage) {
  const char* binDir = std::getenv("ORV_BIN_DIR");
  ASSERT_NE(binDir, nullptr);
  const fs::path base = fs::path(::testing::TempDir()) / ("kugelsturm_cutmodule_" + std::to_string(getpid()));
  constexpr size_t kHalf = 1, kFifo = 0;
  const struct Case {
    const char* file;
    size_t length;        // bytes kept; kHalf: half the file; kFifo: a FIFO
    const char* loadBox;  // "" when the module is bound without boxes
    const char* releaseBox;
  } cases[] = {
      {"Orv_DI.dll", 100, "OrvEngine - error: Loading Orv_DI.dll from lib failed.", "ReleaseDIDevice(): "},
      {"Orv_DI.dll", 8000, "OrvEngine - error: Loading Orv_DI.dll from lib failed.", "ReleaseDIDevice(): "},
      {"Orv_DI.dll", kHalf, "OrvEngine - error: Loading Orv_DI.dll from lib failed.", "ReleaseDIDevice(): "},
      {"Orv_DI.dll", kFifo, "OrvEngine - error: Loading Orv_DI.dll from lib failed.", "ReleaseDIDevice(): "},
      {"Orv_AI.dll", 8000, "", "ReleaseAIDevice(): "},
      {"Orv_AI.dll", kFifo, "", "ReleaseAIDevice(): "},
  };
  for (const Case& c : cases) {
    const std::string kept = c.length == kFifo ? "fifo" : c.length == kHalf ? "half" : std::to_string(c.length);
    SCOPED_TRACE(std::string(c.file) + " " + kept);
    const fs::path dir = base / (std::string(c.file) + "-" + kept);
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(binDir))
      if (entry.path().filename() == "Kugelsturm" || entry.path().extension() == ".dll")
        fs::copy_file(entry.path(), dir / entry.path().filename());
    const fs::path module = dir / c.file;
    if (c.length == kFifo) {
      fs::remove(module);
      ASSERT_EQ(mkfifo(module.c_str(), 0644), 0);
    } else {
      fs::resize_file(module, c.length == kHalf ? fs::file_size(module) / 2 : c.length);
    }
    const fs::path errors = dir / "stderr.txt";

    EXPECT_EQ(RunWithoutDisplay(dir, errors), 0);  // exited, by no signal

    const std::vector<std::string> lines = ReadLines(errors);
    const auto has = [&](const std::string& line) {
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    if (*c.loadBox) {
      EXPECT_TRUE(has(c.loadBox)) << JoinLines(lines);
    }
    const auto release =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(c.releaseBox, 0) == 0; });
    ASSERT_NE(release, lines.end()) << JoinLines(lines);
    EXPECT_NE(release->find(c.file), std::string::npos) << *release;
  }
  fs::remove_all(base);
}

}  // namespace
