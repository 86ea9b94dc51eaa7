// The sanitizer build's leak check really runs in a process that loaded Orv_DA.dll: a
// program that loads and drives the module exits cleanly, and the same program with a
// leak of its own is reported by LeakSanitizer at exit (not a crash of the check itself).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/audio/AudioTestUtil.h"

namespace {

struct Outcome {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string output;
};

[[maybe_unused]] Outcome RunProbe(const std::string& dir, const char* mode) {
  const std::string probe = std::string(ORV_TEST_BIN_DIR) + "/../tests/audio_leak_probe";
  std::string command = "'" + probe + "' '" + dir + "' " + mode + " 2>&1";
  Outcome o;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return o;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) o.output.append(buffer, n);
  const int status = pclose(pipe);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

TEST(LeakCheck, RunsAtExitOfAProcessThatLoadedTheAudioModule) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "leak checking is part of the sanitizer build";
#else
  // The test's own environment may carry other options; the probe runs with the leak check on
  // and LeakSanitizer's own exit code.
  const char* lsan = std::getenv("LSAN_OPTIONS");
  setenv("LSAN_OPTIONS", ((lsan ? std::string(lsan) + ":" : std::string()) + "exitcode=23").c_str(), 1);
  setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
  CScratchDir dir;

  const Outcome clean = RunProbe(dir.Path().string(), "clean");
  EXPECT_EQ(clean.status, 0) << clean.output;
  EXPECT_EQ(clean.output.find("LeakSanitizer"), std::string::npos) << clean.output;

  const Outcome leaky = RunProbe(dir.Path().string(), "leak");
  EXPECT_EQ(leaky.status, 23) << leaky.output;
  EXPECT_NE(leaky.output.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << leaky.output;
  EXPECT_NE(leaky.output.find("4242 byte(s)"), std::string::npos) << leaky.output;
  EXPECT_EQ(leaky.output.find("LeakSanitizer has encountered a fatal error"), std::string::npos) << leaky.output;
#endif
}

}  // namespace
