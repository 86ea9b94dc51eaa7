// OrvDA::Init and LoadSound with each of their allocations failing in turn, over the
// recording fake and over the real OpenAL Soft back end (null output): each answers a code
// of its contract with the step's log entry, nothing leaks (the sanitizer build checks at
// exit; the fake counts its objects), and a later call on the same device succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/audio/OrvDA.h"
#include "platform/dmusic/DirectMusicFake.h"
#include "tests/audio/AudioTestUtil.h"
#include "tests/audio/SoundFiles.h"
#include "tests/platform/FailingNew.h"

namespace {

class NullOutput : public ::testing::Environment {
 public:
  void SetUp() override { setenv("ALSOFT_DRIVERS", "null", 1); }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new NullOutput);

struct CInitRun {
  CScratchDir dir;
  std::optional<CFakeDirectMusic> fake;
  OrvDA da{nullptr};
  int32_t result = -1;

  int32_t Init() { return da.Init(nullptr, dir.Path().c_str(), true, false); }
};

// Makes a run over the fake or over OpenAL Soft.
std::unique_ptr<CInitRun> NewRun(bool real) {
  auto run = std::make_unique<CInitRun>();
  if (!real) run->fake.emplace();
  return run;
}

const bool kServices[] = {false, true};  // the fake, OpenAL Soft
const char* ServiceName(bool real) { return real ? "OpenAL Soft, null output" : "recording fake"; }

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
  EXPECT_NE(std::find(kFailureEntries.begin(), kFailureEntries.end(), log.back()), kFailureEntries.end()) << log.back();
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
  for (const bool real : kServices) {
    SCOPED_TRACE(ServiceName(real));
    const int allocations = failing_new::EachAllocationFailing(
        [real] { return NewRun(real); }, [](CInitRun& run) { run.result = run.Init(); },
        [](CInitRun& run, int failAt) { CheckRun(run, failAt); });
    // Loader, performance, search directory, output, listener, default path at least.
    EXPECT_GE(allocations, 6);
  }
}

struct CLoadRun {
  std::unique_ptr<CInitRun> run;
  uint32_t number = 77;
  int32_t result = -1;
};

void CheckLoad(CLoadRun& load, int failAt) {
  SCOPED_TRACE(testing::Message() << "failing allocation " << failAt);
  OrvDA& da = load.run->da;
  const std::vector<std::string> log = audiotest::ReadLog();
  ASSERT_FALSE(log.empty());
  switch (load.result) {
    case 0:  // only the sound's own 3D path or buffer could not be made: it plays unpositioned
      EXPECT_EQ(load.number, 0u);
      EXPECT_EQ(da.SoundCount(), 1u);
      EXPECT_EQ(log.back(), "Sound tone.wav Number: 0 included");
      break;
    case 2:  // the name's conversion (no entry) or the download
      EXPECT_TRUE(log.back() == "initialized (online and ready)" || log.back() == "error: Download() failed")
          << log.back();
      break;
    case 12: EXPECT_EQ(log.back(), "error: LoadObjFromFile(tone.wav) out of memory"); break;
    default: ADD_FAILURE() << "result " << load.result;
  }
  if (load.result != 0) {
    EXPECT_EQ(load.number, 77u);  // untouched, and no number used up
    EXPECT_EQ(da.SoundCount(), 0u);
  }
  uint32_t number = 77;
  EXPECT_EQ(da.LoadSound("tone.wav", &number), 0);
  EXPECT_EQ(number, 0u);
  da.Play(number, false);
  da.Release();
  if (load.run->fake) {
    EXPECT_EQ(load.run->fake->liveObjects, 0);
  }
}

TEST(OrvDAOutOfMemory, EveryFailedAllocationOfLoadSoundIsAnsweredAndLeavesNothing) {
  for (const bool real : kServices) {
    SCOPED_TRACE(ServiceName(real));
    const int allocations = failing_new::EachAllocationFailing(
        [real] {
          auto load = std::make_unique<CLoadRun>();
          load->run = NewRun(real);
          EXPECT_TRUE(audiotest::WriteTone("tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.1));
          EXPECT_EQ(load->run->Init(), 0);
          return load;
        },
        [](CLoadRun& load) { load.result = load.run->da.LoadSound("tone.wav", &load.number); }, CheckLoad);
    // Name, segment, decoded samples, 3D buffer, audio path at least.
    EXPECT_GE(allocations, 5);
  }
}

}  // namespace
