// OrvDA over OpenAL Soft without any configured output: on a machine without a sound card
// Init must fail cleanly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "modules/audio/OrvDA.h"
#include "tests/audio/AudioTestUtil.h"

using ::testing::ElementsAre;

namespace {

// Clears the OpenAL Soft driver and configuration variables before any test, so the library falls
// back to its default outputs, which find no device on a machine without a sound card.
class NoSettings : public ::testing::Environment {
 public:
  void SetUp() override {
    unsetenv("ALSOFT_DRIVERS");
    unsetenv("ALSOFT_CONF");
  }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new NoSettings);

TEST(OrvDANoDriver, InitFailsWithNoSoundcardFound) {
  CScratchDir dir;
  {
    OrvDA da(nullptr);
    const int32_t result = da.Init(nullptr, ".", true, false);
    // Init returns 0 whenever some output opens, so the test only runs its checks where Init
    // fails.
    if (result == 0) GTEST_SKIP() << "this machine has an audio output";
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(da.IsRunning());
    uint32_t n = 3;
    // A failed device answers LoadSound with 2 and leaves the sentinel 3 in n; the calls after it
    // must simply not crash.
    EXPECT_EQ(da.LoadSound("x.wav", &n), 2);
    EXPECT_EQ(n, 3u);
    da.Play(0, true);
    da.SetListener(OrvVector(1, 2, 3), OrvVector(0, 0, 1), OrvVector(0, 1, 0), OrvVector());
    da.StopAll();
  }
  // The log is read after da's scope closes, so its destructor's shutdown entries are included.
  EXPECT_THAT(audiotest::ReadLog(),
              ElementsAre("online (waiting for initialization call)", "calling initialization",
                          "error: no soundcard found", "shutting down DirectAudio", "offline (ok)"));
}

}  // namespace
