// OrvDA::Init with each of its allocations failing in turn, over the recording fake and over
// the real OpenAL Soft back end (null output): Init answers 2 with the step's log entry,
// nothing leaks (the sanitizer build checks at exit; the fake counts its objects), and a
// later Init on the same device succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/audio/OrvDA.h"
#include "platform/dmusic/fake.h"
#include "tests/audio/audio_test_util.h"
#include "tests/platform/failing_new.h"

namespace {

class NullOutput : public ::testing::Environment {
 public:
  void SetUp() override { setenv("ALSOFT_DRIVERS", "null", 1); }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new NullOutput);

struct CInitRun {
  audiotest::CScratchDir dir;
  std::optional<CFakeDirectMusic> fake;
  OrvDA da{nullptr};
  int32_t result = -1;

  int32_t Init() { return da.Init(nullptr, dir.Path().c_str(), true, false); }
};

// What a failed Init may have written last: the entry of the step that failed, or
// "calling initialization" when the search directory's conversion failed (no entry).
const std::vector<std::string> kFailureEntries = {
    "calling initialization",
    "error: CoCreateInst(DMLoader) failed",
    "error: CoCreateInst(DMPerformance) failed",
    "error: SetSearchDirectory() E_OUTOFMEMORY",
    "error: InitAudio() failed",
    "error: GetDefaultAudioPath() failed",
    "error: GetObjectInPath(listener) failed",
};

void CheckRun(CInitRun& run, int failAt) {
  SCOPED_TRACE(testing::Message() << "failing allocation " << failAt);
  ASSERT_EQ(run.result, 2);
  EXPECT_FALSE(run.da.IsRunning());
  const std::vector<std::string> log = audiotest::ReadLog();  // flushed after every entry
  ASSERT_FALSE(log.empty());
  EXPECT_NE(std::find(kFailureEntries.begin(), kFailureEntries.end(), log.back()),
            kFailureEntries.end())
      << log.back();
  run.da.Release();
  if (run.fake) {
    EXPECT_EQ(run.fake->liveObjects, 0);
  }
  // The device is whole: a later Init works.
  EXPECT_EQ(run.Init(), 0);
  EXPECT_TRUE(run.da.IsRunning());
  run.da.Release();
  if (run.fake) {
    EXPECT_EQ(run.fake->liveObjects, 0);
  }
}

TEST(OrvDAOutOfMemory, EveryFailedAllocationOfInitGivesTwoAndLeavesNothing) {
  for (const bool real : {false, true}) {
    SCOPED_TRACE(real ? "OpenAL Soft, null output" : "recording fake");
    const int allocations = failing_new::EachAllocationFailing(
        [real] {
          auto run = std::make_unique<CInitRun>();
          if (!real) run->fake.emplace();
          return run;
        },
        [](CInitRun& run) { run.result = run.Init(); },
        [](CInitRun& run, int failAt) { CheckRun(run, failAt); });
    // Loader, performance, search directory, output, listener, default path at least.
    EXPECT_GE(allocations, 6);
  }
}

}  // namespace
